// xmsbench run as a real process on the stand-in driver, with its standard
// input scripted. XMS_TICKS fixes the tick source: START:STEP advances STEP
// ticks per reading, so every phase takes STEP ticks.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

const std::string kMenu =
    "Choose size of array items:\n  1) 10 bytes\n  2) 100 bytes\n  3) 1000 bytes\n"
    "  4) 10000 bytes\n  X) Exit program\nEnter your choice: ";
const std::string kPrompts = "Enter number of array elements: Enter number of iterations:     "
                             "Enter size of internal buffer:  ";
const std::string kHeader =
    "             Elapsed (ms)  Time per item (\xC2\xB5s)  Time per byte (\xC2\xB5s)\n";
const std::string kOpening = "XMS array speed test: 16777216 bytes of XMS free initially\n\n";

ProgramResult Bench(const std::string& input, const std::string& ticks = "0:2",
                    const std::string& machine = "")
{
    return RunProgram(XMSBENCH_PATH, {}, {"XMS_TICKS=" + ticks, "XMS_STANDIN=" + machine}, input);
}

std::string Report(const std::string& count, const std::string& size, const char* outcome,
                   const std::string& freeBytes, const std::string& buffer)
{
    return "\nAllocation of " + count + " items of " + size + " bytes each ...\b\b\b" + outcome +
           "\n" + freeBytes + " bytes of XMS free, buffer size = " + buffer + " bytes\n\n" + kHeader;
}

std::string Rows(const std::string& row)
{
    return "Writing:     " + row + "Reading:     " + row + "Copying (1): " + row +
           "Copying (2): " + row;
}

std::string Status(const std::string& code)
{
    return "XMS status = " + code + "\n\n";
}

TEST(Xmsbench, ATimedRunByteForByte)
{
    // Two ticks over one pass of 1000 ten-byte items: 110 ms, 110.00 us, 11.00 us.
    const ProgramResult result = Bench("1\n1000\n1\n1024\nx\n");
    const std::string row = "    110            110.00               11.00\n";
    EXPECT_EQ(result.output, kOpening + kMenu + kPrompts +
                                 Report("1000", "10", "succeeded", "16765952", "1024") + Rows(row) +
                                 Status("0") + kMenu);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(row.size(), 58u - 13u + 1u) << "rows end in column 58";
}

TEST(Xmsbench, LeavesOnXOrAtEndOfInput)
{
    // x ends at once, after the user's own line end; end of input closes the
    // prompt's line first.
    const struct {
        const char* input;
        std::string output;
    } cases[] = {
        {"x", kOpening + kMenu},
        {"X\n1 10 1 10\n", kOpening + kMenu},
        {"", kOpening + kMenu + "\n"},
        {"  \n\n", kOpening + kMenu + "\n"},
        {"1", kOpening + kMenu + "Enter number of array elements: \n"},
        {"1 5", kOpening + kMenu + "Enter number of array elements: Enter number of iterations:     \n"},
        {"1 5 1 ", kOpening + kMenu + kPrompts + "\n"},
        {"1 -", kOpening + kMenu + "Enter number of array elements: \n"},
        {"1 5 1 16\n", kOpening + kMenu + kPrompts + Report("5", "10", "succeeded", "16776192", "16") +
                           Rows("    110          22000.00             2200.00\n") + Status("0") +
                           kMenu + "\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Bench(c.input);
        EXPECT_EQ(result.output, c.output) << '"' << c.input << '"';
        EXPECT_EQ(result.exitStatus, 0) << '"' << c.input << '"';
    }
}

TEST(Xmsbench, InvalidChoicesRingAndShowTheMenuAgain)
{
    const std::string invalid = "Invalid choice!\a\n\n" + kMenu;
    const ProgramResult result = Bench("0\n5\na\n\xE6\n\n \t x");
    EXPECT_EQ(result.output, kOpening + kMenu + invalid + invalid + invalid + invalid);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(Xmsbench, ChoiceAndNumbersShareLines)
{
    // "2 500 3 1024": Item100, 500 elements, 3 iterations, a 1024-byte buffer.
    // One tick per phase: 55 ms over 1500 items.
    const ProgramResult a = Bench("2 500 3 1024\nx", "7:1");
    EXPECT_EQ(a.output, kOpening + kMenu + kPrompts +
                            Report("500", "100", "succeeded", "16726016", "1024") +
                            Rows("     55             36.67                0.37\n") + Status("0") +
                            kMenu);
    // "12": Item10 with 2 elements; iterations and buffer size follow.
    const ProgramResult b = Bench("12\n4 64\nx");
    EXPECT_EQ(b.output, kOpening + kMenu + kPrompts +
                            Report("2", "10", "succeeded", "16776192", "64") +
                            Rows("    110          13750.00             1375.00\n") + Status("0") +
                            kMenu);
}

TEST(Xmsbench, NumberSyntax)
{
    const struct {
        const char* typed;
        const char* count;
    } cases[] = {{"0x20", "32"}, {"0X1f", "31"}, {"010", "8"}, {"-5", "-5"}, {"+7", "7"},
                 {"65540", "4"}, {"-65535", "1"}, {"4294967297", "1"}, {"09", "0"}};
    for (const auto& c : cases) {
        const ProgramResult result = Bench(std::string("1 ") + c.typed + "\n1\n16\nx");
        EXPECT_NE(result.output.find(std::string("\nAllocation of ") + c.count + " items of 10"),
                  std::string::npos)
            << c.typed << "\n" << result.output;
        EXPECT_EQ(result.exitStatus, 0) << c.typed;
    }
    // "09" stops at the 9, which becomes the iteration count.
    EXPECT_NE(Bench("1 09\n16\nx").output.find("buffer size = 16 bytes"), std::string::npos);
}

TEST(Xmsbench, ZeroXWithoutAHexDigitIsTheNumberZero)
{
    // "0x" not followed by a hexadecimal digit is a 0 with no more octal
    // digits: the count is 0, and the x stays in the input, where the
    // iteration count cannot be read from it.
    const std::string asked = kOpening + kMenu +
                              "Enter number of array elements: Enter number of iterations:     "
                              "Invalid number!\n\n" + kMenu;
    // In "0x0x" the first 0x has its digit, and "x" is left just the same.
    for (const char* typed : {"0x 3 16", "0xg 3 16", "0X 3 16", "-0x- 3 16", "0x0x 3 16"})
        EXPECT_EQ(Bench(std::string("1 ") + typed + "\nx").output, asked) << typed;
    // Also when the input ends right after the x.
    EXPECT_EQ(Bench("1 0x").output, asked + "\n");
}

TEST(Xmsbench, UnreadableNumberDropsTheLine)
{
    const ProgramResult result = Bench("1 12 abc 5 5\n1 abc\nx");
    EXPECT_EQ(result.output, kOpening + kMenu +
                                 "Enter number of array elements: Enter number of iterations:     "
                                 "Invalid number!\n\n" +
                                 kMenu + "Enter number of array elements: Invalid number!\n\n" +
                                 kMenu);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(Xmsbench, ALoneCrEndsALineAsLfAndCrLfDo)
{
    // After an unreadable number only the rest of its line is dropped,
    // whatever ends the line; the run on the next line is made.
    const std::string expected =
        kOpening + kMenu + "Enter number of array elements: Invalid number!\n\n" + kMenu +
        kPrompts + Report("5", "10", "succeeded", "16776192", "16") +
        Rows("    110          22000.00             2200.00\n") + Status("0") + kMenu;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string input = std::string("1 abc 9 9") + end + "1 5 1 16" + end + "x" + end;
        const ProgramResult result = Bench(input);
        EXPECT_EQ(result.output, expected) << "line end " << (end[0] == '\r' ? "CR" : "LF")
                                           << (end[1] == '\n' ? " LF" : "");
        EXPECT_EQ(result.exitStatus, 0);
    }
}

TEST(Xmsbench, FailedAllocationStillWritesEveryRowAndTheDriverStatus)
{
    // 6000 items of 10000 bytes do not fit 1 MB: the EMB cannot grow (A0h).
    // 32767 of them would pass the 65535 KB that function 0Fh can give an EMB:
    // a 3.0 driver is asked through 8Fh and has no room (A0h), a 2.0 driver
    // is not asked, so no code. Then a run that fits.
    for (const auto& [version, pastLimit] : {std::pair{"3.00", "A0"}, std::pair{"2.00", "0"}}) {
        const ProgramResult result = Bench("4 6000 1 16\n4 32767 1 16\n1 10 1 16\nx", "0:0",
                                           std::string("memory=1024 version=") + version);
        const std::string rows = Rows("      0              0.00                0.00\n");
        EXPECT_EQ(result.output, "XMS array speed test: 1048576 bytes of XMS free initially\n\n" +
                                     kMenu + kPrompts +
                                     Report("6000", "10000", "failed", "1048576", "16") + rows +
                                     Status("A0") + kMenu + kPrompts +
                                     Report("32767", "10000", "failed", "1048576", "16") + rows +
                                     Status(pastLimit) + kMenu + kPrompts +
                                     Report("10", "10", "succeeded", "1047552", "16") + rows +
                                     Status("0") + kMenu)
            << "version " << version;
    }
}

TEST(Xmsbench, WithoutADriverEveryRunFailsWithStatusZero)
{
    const ProgramResult result = Bench("3 10 1 1000\nx", "0:2", "driver=off");
    EXPECT_EQ(result.output, "XMS array speed test: 0 bytes of XMS free initially\n\n" + kMenu +
                                 kPrompts + Report("10", "1000", "failed", "0", "1000") +
                                 Rows("    110          11000.00               11.00\n") +
                                 Status("0") + kMenu);
}

TEST(Xmsbench, FiguresNeverShowNegativeZeroInfOrNan)
{
    const struct {
        const char* input;
        const char* row;
    } cases[] = {
        {"1 0 5 16", "    110              0.00                0.00\n"},
        {"1 5 0 16", "    110              0.00                0.00\n"},
        {"1 -5 1 16", "    110         -22000.00            -2200.00\n"},
        {"1 -32768 32767 16", "    110              0.00                0.00\n"},
        {"1 -1 -1 16", "    110         110000.00            11000.00\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Bench(std::string(c.input) + "\nx");
        EXPECT_NE(result.output.find(Rows(c.row)), std::string::npos) << c.input << "\n"
                                                                       << result.output;
        EXPECT_EQ(result.output.find("-0.00"), std::string::npos) << c.input;
    }
}

TEST(Xmsbench, PhaseAcrossMidnightCountsForward)
{
    // The readings are 1573039 then 1: two ticks, as the BIOS count wraps.
    const ProgramResult result = Bench("1 1000 1 1024\nx", "1573039:2");
    EXPECT_NE(result.output.find("Writing:         110            110.00               11.00\n"),
              std::string::npos)
        << result.output;
}

TEST(Xmsbench, NothingIsWrittenBetweenTheTwoReadingsOfAPhase)
{
    // With :trace every reading writes {tick} to standard error, merged into
    // the same pipe as the output.
    const ProgramResult result = RunProgram(XMSBENCH_PATH, {}, {"XMS_TICKS=0:1:trace"},
                                            "1 100 2 64\nx", 60, true);
    EXPECT_NE(result.output.find("Writing:     {0}{1}     55"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Reading:     {2}{3}     55"), std::string::npos);
    EXPECT_NE(result.output.find("Copying (1): {4}{5}     55"), std::string::npos);
    EXPECT_NE(result.output.find("Copying (2): {6}{7}     55"), std::string::npos);
}

}  // namespace
