// The whole sort on the stand-in driver against the reference, with memory
// and tables small enough that the inputs need many runs, merges before the
// last one and compactions of the table of runs; and every way it fails.
// Each test runs in a fresh process, since the XMS layer binds once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include <unistd.h>

#include "external_sort.h"
#include "fresh_process.h"
#include "memory_spill.h"
#include "sort_reference.h"
#include "standin_view.h"
#include "xms.h"

namespace {

class TextInput final : public SortInput {
public:
    explicit TextInput(std::string bytes, size_t pieceBytes = 1000, int failingRead = 0)
        : text(std::move(bytes)), piece(pieceBytes), failAt(failingRead)
    {
    }
    uint16_t read(uint8_t* bytes, uint16_t capacity, uint16_t& got) override
    {
        got = 0;
        if (++reads == failAt)
            return kReadFault;
        const size_t n = std::min({static_cast<size_t>(capacity), piece, text.size() - at});
        std::copy(text.begin() + at, text.begin() + at + n, bytes);
        at += n;
        got = static_cast<uint16_t>(n);
        return 0;
    }
    static constexpr uint16_t kReadFault = 0x1E;

private:
    std::string text;
    size_t piece;
    int failAt;
    size_t at = 0;
    int reads = 0;
};

class TextOutput final : public SortOutput {
public:
    explicit TextOutput(int failingWrite = 0) : failAt(failingWrite) {}
    uint16_t write(const uint8_t* bytes, uint16_t length) override
    {
        EXPECT_GT(length, 0);
        if (++writes == failAt)
            return kDiskFull;
        if (!text.empty() && text.back() == '\r' && bytes[0] == '\n')
            ++splitLineEnds;
        text.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    }
    static constexpr uint16_t kDiskFull = 0x27;
    std::string text;
    int splitLineEnds = 0;   // writes that began with the LF of a CR LF

private:
    int failAt;
    int writes = 0;
};

// A file in the test's temporary folder for this process alone.
std::string ScratchName(const std::string& stem)
{
    return testing::TempDir() + stem + "_" + std::to_string(getpid());
}

// Settings that make a few hundred KB of input behave like tens of MB on DOS.
SortSettings Small()
{
    SortSettings settings;
    settings.maxLine = 300;
    settings.maxRuns = 24;
    settings.inputBytes = 512;
    settings.outputBytes = 512;
    settings.minReadBytes = 64;
    settings.space = {256, 64, 100};
    return settings;
}

struct Sorted {
    SortResult result;
    SortStats stats;
    std::string output;
};

Sorted Sort(const std::string& input, const SortSettings& settings, uint16_t memoryBytes,
            size_t piece = 1000)
{
    std::vector<uint32_t> memory(memoryBytes / 4 + 1);
    TextInput in(input, piece);
    TextOutput out;
    Sorted sorted;
    sorted.result = ExternalSort(settings, reinterpret_cast<uint8_t*>(memory.data()), memoryBytes,
                                 in, out, sorted.stats);
    sorted.output = out.text;
    return sorted;
}

// Lines with many duplicate keys, empty lines, long lines, every byte value
// but the line ends and Ctrl-Z.
std::string Generate(std::mt19937& random, size_t lines, size_t longest)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        const unsigned kind = random() % 10;
        std::string line;
        if (kind == 0) {
            line = "";
        } else if (kind < 4) {
            line = std::string("dup") + "aAbB"[random() % 4] + std::to_string(random() % 3);
        } else if (kind == 4) {
            line.assign(random() % (longest + 1), 'q');
        } else {
            for (size_t n = random() % 40; n > 0; --n) {
                char c = static_cast<char>(random());
                if (c == '\n' || c == '\x1a')
                    c = 'x';
                line += c;
            }
        }
        // A CR at the end of a line's bytes would join its line end.
        if (!line.empty() && line.back() == '\r')
            line.back() = 'r';
        text += line + (random() % 2 ? "\r\n" : "\n");
    }
    return text;
}

void ExpectSorted(const std::string& input, const SortSettings& settings, const Sorted& sorted)
{
    ASSERT_EQ(sorted.result.error, SortError::none);
    const std::vector<std::string> lines = ReferenceLines(input);
    const std::string expected =
        JoinLines(ReferenceSort(lines, settings.column, settings.reverse));
    ASSERT_EQ(sorted.output.size(), expected.size());
    EXPECT_TRUE(sorted.output == expected) << "the output differs from the reference";
    EXPECT_EQ(sorted.stats.lines, lines.size());
    EXPECT_EQ(sorted.stats.inputBytes, input.size());
}

TEST(ExternalSort, MatchesTheReferenceWithManyRunsMergesAndCompactions)
{
    InFreshProcess([] {
        std::mt19937 random(5);
        for (const uint16_t column : {uint16_t{1}, uint16_t{3}}) {
            for (const bool reverse : {false, true}) {
                const std::string input = Generate(random, 20000, 300);
                SortSettings settings = Small();
                settings.column = column;
                settings.reverse = reverse;
                const Sorted sorted = Sort(input, settings, 6000, 333);
                ExpectSorted(input, settings, sorted);
                EXPECT_GT(sorted.stats.runs, 100u);
                EXPECT_GT(sorted.stats.compactions, 0u) << "the table of runs never filled";
                EXPECT_GT(sorted.stats.merges, sorted.stats.compactions)
                    << "no merge before the last";
                EXPECT_LE(sorted.stats.finalRuns, settings.maxRuns);
                // O(n log n) comparisons.
                const double n = static_cast<double>(sorted.stats.lines);
                EXPECT_LE(sorted.stats.comparisons, 2.0 * n * std::log2(n));
                // Moves: whole blocks written, and reads of at least the floor's
                // size, except at the ends of blocks and runs.
                const double recordBytes = n * 2 + static_cast<double>(input.size());
                const double passes = 2.0 + 2.0 * sorted.stats.mergedBytes / recordBytes;
                EXPECT_LE(sorted.stats.bytesMoved, recordBytes * passes * 1.02 + 1000);
            }
        }
    });
}

// Lines that tie in every way (sort_reference.h's TiedLine): the merges tell
// them apart by their codes against the line out last, in every merge
// before the last and in the last, and keep equal ones in input order.
TEST(ExternalSort, LinesThatTieInEveryWayKeepTheReferenceOrderThroughEveryMerge)
{
    InFreshProcess([] {
        std::mt19937 random(43);
        for (const uint16_t column : {uint16_t{1}, uint16_t{3}, uint16_t{12}}) {
            for (const bool reverse : {false, true}) {
                std::string input;
                for (int i = 0; i < 20000; ++i)
                    input += TiedLine(random) + (random() % 2 ? "\r\n" : "\n");
                SortSettings settings = Small();
                settings.column = column;
                settings.reverse = reverse;
                const Sorted sorted = Sort(input, settings, 6000, 333);
                ExpectSorted(input, settings, sorted);
                EXPECT_GT(sorted.stats.runs, 50u);
                EXPECT_GT(sorted.stats.merges, 0u) << "no merge before the last";
            }
        }
    });
}

// A compaction merges in the memory past the line being read: every byte of
// that open line, and its record header, must stay where they are. Lines of
// one length, swept across the reads' boundaries, put the compactions at
// every place of a line, as with long lines on DOS.
TEST(ExternalSort, ACompactionWhileALineIsHalfReadKeepsThatLine)
{
    InFreshProcess([] {
        std::mt19937 random(12);
        const SortSettings settings = Small();
        uint32_t compactions = 0;
        for (size_t length = 200; length <= settings.maxLine; ++length) {
            std::string input;
            for (int i = 0; i < 700; ++i) {
                std::string line(length, ' ');
                for (char& c : line)
                    c = static_cast<char>('a' + random() % 26);
                input += line + "\n";
            }
            const Sorted sorted = Sort(input, settings, 6000);
            ExpectSorted(input, settings, sorted);
            compactions += sorted.stats.compactions;
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "lines of " << length << " bytes";
                return;
            }
        }
        EXPECT_GT(compactions, 200u) << "too few compactions to show anything";
    });
}

TEST(ExternalSort, GivesEveryBlockAndSegmentBackToTheHeap)
{
    InFreshProcess([] {
        std::mt19937 random(9);
        const std::string input = Generate(random, 5000, 300);
        const Sorted sorted = Sort(input, Small(), 6000);
        ExpectSorted(input, Small(), sorted);
        EXPECT_GT(sorted.stats.segments, 1u);
        for (const HeaderView& header : WalkHeap())
            EXPECT_EQ(header.isFree, 1) << "a payload at " << header.offset << " is still in use";
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(ExternalSort, TheDefaultSettingsInTheProgramsMemory)
{
    InFreshProcess([] {
        // As XMSSORT runs on the host: 64 KB less a little, 4096-byte lines.
        std::mt19937 random(1);
        std::string input = Generate(random, 60000, 200);
        input += std::string(4096, 'L') + "\n" + std::string(4095, 'L') + "k\r\n";
        const SortSettings settings;
        const Sorted sorted = Sort(input, settings, 65520, 4096);
        ExpectSorted(input, settings, sorted);
        EXPECT_GT(sorted.stats.runs, 10u);
        EXPECT_EQ(sorted.stats.merges, 0u) << "one merge should do for this input";
        // Blocks written whole, reads of a few hundred bytes or more.
        EXPECT_LT(static_cast<double>(sorted.stats.moves) / sorted.stats.lines, 0.3);
    });
}

TEST(ExternalSort, EachLineEndsWithTheLineEndGiven)
{
    InFreshProcess([] {
        // CR LF, as on DOS, also where a line end falls across two writes.
        std::mt19937 random(10);
        const std::string input = Generate(random, 20000, 300);
        SortSettings settings = Small();
        settings.lineEnd = "\r\n";
        std::vector<uint32_t> memory(6000 / 4 + 1);
        TextInput in(input, 333);
        TextOutput out;
        SortStats stats;
        const SortResult result = ExternalSort(
            settings, reinterpret_cast<uint8_t*>(memory.data()), 6000, in, out, stats);
        ASSERT_EQ(result.error, SortError::none);
        const std::string expected = JoinLines(ReferenceSort(ReferenceLines(input), 1, false), "\r\n");
        EXPECT_TRUE(out.text == expected) << "the output differs from the reference";
        EXPECT_GT(out.splitLineEnds, 0) << "no line end fell across two writes";
    });
}

TEST(ExternalSort, EmptyInputsAndInputsOfOneLine)
{
    InFreshProcess([] {
        const SortSettings settings;
        const std::string inputs[] = {"", "\x1a" "abc\n", "only", "\r\n", "\n\n"};
        for (const std::string& input : inputs) {
            const Sorted sorted = Sort(input, settings, 65520);
            ExpectSorted(input, settings, sorted);
        }
    });
}

// Long lines that share long beginnings (in a/A case mixes) and often equal
// each other: their order is decided far past the first bytes.
std::string GenerateLong(std::mt19937& random, size_t lines, size_t longest)
{
    std::vector<std::string> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::string(random() % (longest / 2), "kK"[i % 2]));
    std::string text;
    std::string last;
    for (size_t i = 0; i < lines; ++i) {
        std::string line = starts[random() % starts.size()];
        for (size_t n = random() % (longest - line.size() + 1); n > 0; --n)
            line += "aAbB"[random() % 4];
        if (random() % 5 == 0)
            line = last;
        last = line;
        text += line + "\n";
    }
    return text;
}

// Settings under which lines past 40 bytes come into the merges in pieces.
SortSettings InPieces()
{
    SortSettings settings = Small();
    settings.wholeRecord8 = 5;
    settings.minReadBytes = 16;
    return settings;
}

TEST(ExternalSort, LongLinesComeInPiecesAndNarrowTheMergesNoMore)
{
    InFreshProcess([] {
        std::mt19937 random(31);
        for (const uint16_t column : {uint16_t{1}, uint16_t{2}, uint16_t{120}}) {
            for (const bool reverse : {false, true}) {
                const std::string input = GenerateLong(random, 3000, 300);
                SortSettings settings = InPieces();
                settings.maxRuns = 120;   // the merges' memory decides how many runs they take
                settings.column = column;
                settings.reverse = reverse;
                const Sorted pieces = Sort(input, settings, 8000, 333);
                ExpectSorted(input, settings, pieces);
                EXPECT_GT(pieces.stats.tieComparisons, 1000u) << "too few ties to show anything";
                // Read whole, each run's buffer holds a line of 300 bytes, and
                // the merges take fewer runs at a time.
                settings.wholeRecord8 = 0xFF;
                const Sorted whole = Sort(input, settings, 8000, 333);
                ExpectSorted(input, settings, whole);
                EXPECT_LT(pieces.stats.mergedBytes, whole.stats.mergedBytes * 3 / 4)
                    << "column " << column << (reverse ? " reversed" : "");
                EXPECT_LT(pieces.stats.merges, whole.stats.merges);
                if (testing::Test::HasFailure())
                    return;
            }
        }
    });
}

TEST(ExternalSort, ALineOfTheMaximumLengthSortsAndOneByteMoreFailsBeforeAnyOutput)
{
    InFreshProcess([] {
        SortSettings settings = Small();
        std::mt19937 random(4);
        const std::string before = Generate(random, 3000, 200);
        const size_t lines = ReferenceLines(before).size();
        const std::string longest(settings.maxLine, 'z');
        const std::string endsInCrLf = before + longest + "\r\n";
        ExpectSorted(endsInCrLf, settings, Sort(endsInCrLf, settings, 6000, 7));
        // The CR of a CR LF is not part of the line (above), but a CR alone is.
        const Sorted crIsData = Sort(before + longest + "\rx\n", settings, 6000, 7);
        EXPECT_EQ(crIsData.result.error, SortError::lineTooLong);
        const Sorted failed = Sort(before + longest + "z\nafter\n", settings, 6000, 7);
        EXPECT_EQ(failed.result.error, SortError::lineTooLong);
        EXPECT_EQ(failed.result.line, lines + 1);
        EXPECT_EQ(failed.output, "") << "output was written before the fault was known";
        // The last line without a line end counts as well.
        EXPECT_EQ(Sort(before + longest + "z", settings, 6000).result.error,
                  SortError::lineTooLong);
    });
}

TEST(ExternalSort, TooLittleConventionalMemoryIsRefusedAtOnce)
{
    InFreshProcess([] {
        const SortSettings settings;
        const uint32_t least = ExternalSortMinimumMemory(settings);
        EXPECT_GT(least, 16000u);
        EXPECT_LT(least, 32000u) << "XMSSORT must work in the DOS heap of about 40 KB";
        const Sorted refused = Sort("b\na\n", settings, static_cast<uint16_t>(least - 1));
        EXPECT_EQ(refused.result.error, SortError::noConventionalMemory);
        EXPECT_EQ(refused.output, "");
        const Sorted enough = Sort("b\na\n", settings, static_cast<uint16_t>(least));
        EXPECT_EQ(enough.output, "a\nb\n");
        // In the least memory, long lines still sort.
        std::mt19937 random(8);
        const std::string input = Generate(random, 3000, 4096);
        ExpectSorted(input, settings, Sort(input, settings, static_cast<uint16_t>(least)));
    });
}

TEST(ExternalSort, NotEnoughExtendedMemoryFailsBeforeAnyOutput)
{
    InFreshProcess([] {
        ConfigureMachine(200);   // 200 KB for an input of about 400 KB
        std::mt19937 random(2);
        const std::string input = Generate(random, 20000, 60);
        const Sorted sorted = Sort(input, SortSettings(), 65520);
        EXPECT_EQ(sorted.result.error, SortError::noExtendedMemory);
        EXPECT_EQ(sorted.output, "");
        for (const HeaderView& header : WalkHeap())
            EXPECT_EQ(header.isFree, 1) << "a payload is still in use after the failure";
    });
}

// The most extended memory docs/xmssort.md says a sort takes: its records R
// (the input's bytes less the line ends, plus 2 bytes a line) in blocks of
// 4094 bytes, and a 4-KB block twice for each run and once more, at most 386
// of them, where a run holds about 36 KB of records and 10 bytes a line on
// DOS and 52 KB on the host (in their conventional memory). Sorts with just that
// much, in either memory, of every kind of line: with no merge before the
// last, with merges and a compaction of the table of runs, of lines of one
// byte and of long lines.
TEST(ExternalSort, TheExtendedMemoryTheGuideGivesIsEnough)
{
    std::mt19937 random(15);
    auto lines = [&](size_t bytes, size_t shortest, size_t longest) {
        std::string text;
        while (text.size() < bytes) {
            text.append(shortest + random() % (longest - shortest + 1),
                        static_cast<char>('a' + random() % 26));
            text += random() % 2 ? "\r\n" : "\n";
        }
        return text;
    };
    const std::string inputs[] = {lines(1 << 20, 2, 11), lines(1 << 20, 1, 1),
                                  lines(6 << 20, 0, 140), lines(3 << 20, 3000, 4096),
                                  lines(10 << 20, 2, 11)};
    for (const std::string& input : inputs) {
        const uint32_t lineCount = static_cast<uint32_t>(std::count(input.begin(), input.end(), '\n'));
        const uint32_t crs = static_cast<uint32_t>(std::count(input.begin(), input.end(), '\r'));
        const uint32_t records = static_cast<uint32_t>(input.size()) - lineCount - crs + 2 * lineCount;
        for (const uint16_t memory : {uint16_t{47076}, uint16_t{65520}}) {
            const uint32_t perRun = (memory == 47076 ? 36 : 52) * 1024;
            const uint32_t runs = (records + 10 * lineCount + perRun - 1) / perRun;
            const uint32_t kb = ((records + 4093) / 4094 * 4096 + 1023) / 1024 +
                                4 * std::min<uint32_t>(2 * runs + 1, 386);
            InFreshProcess([&] {
                ConfigureMachine(kb);
                const Sorted sorted = Sort(input, SortSettings(), memory, 2048);
                ExpectSorted(input, SortSettings(), sorted);
                if (testing::Test::HasFailure())
                    ADD_FAILURE() << input.size() << " bytes of lines, " << memory
                                  << " bytes of memory, " << kb << " KB of extended memory, "
                                  << sorted.stats.runs << " runs";
            });
        }
    }
}

TEST(ExternalSort, AMergeBeforeTheLastNeedsOnlyAFewBlocksMoreThanTheInput)
{
    InFreshProcess([] {
        // 600 KB of records in 1 MB of extended memory, with merges before the
        // last: each merge writes into the blocks its inputs give back.
        ConfigureMachine(1024);
        std::mt19937 random(6);
        std::string input;
        while (input.size() < 560000)
            input += Generate(random, 1000, 60);
        SortSettings settings;
        settings.maxRuns = 8;
        const Sorted sorted = Sort(input, settings, 30000, 4096);
        ExpectSorted(input, settings, sorted);
        EXPECT_GT(sorted.stats.merges, 2u);
        const double blocksOfInput = (input.size() + 2.0 * sorted.stats.lines) / 4094;
        EXPECT_LT(sorted.stats.peakBlocks, blocksOfInput + 3 * settings.maxRuns + 10);
    });
}

TEST(ExternalSort, NoDriverAndARefusedBlock)
{
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        const Sorted sorted = Sort("b\na\n", SortSettings(), 65520);
        EXPECT_EQ(sorted.result.error, SortError::noDriver);
        EXPECT_EQ(sorted.result.xmsError, 0);
        EXPECT_EQ(sorted.output, "");
    });
    InFreshProcess([] {
        ConfigureMachine();
        TheStandIn().failCall(0x09, 1, 0xA1);
        const Sorted sorted = Sort("b\na\n", SortSettings(), 65520);
        EXPECT_EQ(sorted.result.error, SortError::noDriver);
        EXPECT_EQ(sorted.result.xmsError, 0xA1);
    });
}

TEST(ExternalSort, ReadAndWriteFailuresAreReported)
{
    InFreshProcess([] {
        std::mt19937 random(3);
        const std::string input = Generate(random, 2000, 100);
        std::vector<uint32_t> memory(65520 / 4);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(memory.data());
        SortStats stats;
        TextInput failingIn(input, 100, 5);
        TextOutput out;
        SortResult result = ExternalSort(SortSettings(), bytes, 65520, failingIn, out, stats);
        EXPECT_EQ(result.error, SortError::readFailed);
        EXPECT_EQ(result.dosError, TextInput::kReadFault);
        EXPECT_EQ(out.text, "");

        TextInput in(input);
        TextOutput failingOut(2);
        result = ExternalSort(SortSettings(), bytes, 65520, in, failingOut, stats);
        EXPECT_EQ(result.error, SortError::writeFailed);
        EXPECT_EQ(result.dosError, TextOutput::kDiskFull);
        for (const HeaderView& header : WalkHeap())
            EXPECT_EQ(header.isFree, 1) << "a payload is still in use after the failure";
    });
}

// Each run fails one move, the n-th (every step-th below last). A move of the sort's own
// blocks ends the sort with the driver's code; a move of the heap's headers
// while a segment is sought counts as a refusal, and a smaller segment is
// tried. Returns what each run did: r reported, m made good.
std::string FailEachMove(const std::string& input, const SortSettings& settings, uint32_t last,
                         uint32_t step)
{
    const std::string expected = JoinLines(ReferenceSort(ReferenceLines(input), 1, false));
    // The children tell which way each run went through a file, one a test
    // and a process (other builds and checkouts may run the same test at once).
    const std::string outcomes = ScratchName(
        std::string("sort_move_outcomes_") +
        testing::UnitTest::GetInstance()->current_test_info()->name());
    std::remove(outcomes.c_str());
    for (uint32_t nth = 1; nth < last; nth += step) {
        InFreshProcess([&] {
            ConfigureMachine();
            TheStandIn().failCall(0x0B, nth, 0xA9);
            const Sorted sorted = Sort(input, settings, 6000);
            std::FILE* file = std::fopen(outcomes.c_str(), "a");
            std::fputc(sorted.result.error == SortError::none ? 'm' : 'r', file);
            std::fclose(file);
            if (sorted.result.error == SortError::none) {
                EXPECT_TRUE(sorted.output == expected) << "move " << nth << ": a wrong output";
            } else {
                EXPECT_EQ(sorted.result.error, SortError::transferFailed) << "move " << nth;
                EXPECT_EQ(sorted.result.xmsError, 0xA9);
                EXPECT_EQ(expected.compare(0, sorted.output.size(), sorted.output), 0)
                    << "move " << nth << ": what went out is not the sorted lines' beginning";
            }
            EXPECT_EQ(XmsTakeStatus(), 0);
            const std::vector<StandInCall> moves = TheStandIn().callsOf(0x0B);
            ASSERT_GE(moves.size(), nth);
            int failed = 0;
            for (const StandInCall& call : moves)
                failed += call.ax == 0;
            EXPECT_EQ(failed, 1) << "move " << nth;
        });
    }
    std::FILE* file = std::fopen(outcomes.c_str(), "r");
    if (file == nullptr)
        return "";
    std::string seen;
    for (int c; (c = std::fgetc(file)) != EOF;)
        seen += static_cast<char>(c);
    std::fclose(file);
    return seen;
}

TEST(ExternalSort, AFailedMoveIsReportedOrMadeGoodButNeverYieldsAWrongOutput)
{
    std::mt19937 random(3);
    const std::string seen = FailEachMove(Generate(random, 3000, 100), Small(), 400, 7);
    EXPECT_EQ(seen.size(), 57u);
    EXPECT_NE(seen.find('r'), std::string::npos) << "no failed move was reported";
    EXPECT_NE(seen.find('m'), std::string::npos) << "no failed header move was made good";
}

// The same where the merges read lines in pieces and read them ahead to
// compare them: a failed read ahead ends the sort too, before a line goes
// out in a wrong place.
TEST(ExternalSort, AFailedMoveOfALineInPiecesIsReportedAndNeverYieldsAWrongOutput)
{
    std::mt19937 random(33);
    const std::string seen = FailEachMove(GenerateLong(random, 700, 300), InPieces(), 3000, 53);
    EXPECT_EQ(seen.size(), 57u);
    EXPECT_NE(seen.find('r'), std::string::npos) << "no failed move was reported";
}

// Beyond extended memory: the runs go on in the spill file, and the runs on
// disk and those in extended memory merge into the one stable order. Lines
// of equal keys (in different cases) from runs on both sides must keep their
// input order. At 4 times extended memory the table's runs on disk stay few;
// at 30 times they crowd the table and merge among themselves while the
// input is read, and again before the last merge.
TEST(ExternalSort, BeyondExtendedMemoryTheRunsOnDiskAndInMemoryMergeInTheirOrder)
{
    for (const int times : {4, 30}) {
        for (const bool reverse : {false, true}) {
            InFreshProcess([&] {
                ConfigureMachine(48);   // 48 KB: two 16-KB segments beside the heap's headers
                std::mt19937 random(static_cast<unsigned>(times + reverse));
                std::string input;
                while (input.size() < static_cast<size_t>(times) * 48 * 1024)
                    input += Generate(random, 500, 300);
                MemorySpill file;
                SortSettings settings = Small();
                settings.reverse = reverse;
                settings.column = reverse ? 2 : 1;
                settings.space.maxSegments = 255;   // 4 MB of blocks: records and merges
                settings.spill = &file;
                const Sorted sorted = Sort(input, settings, 6000, 333);
                ExpectSorted(input, settings, sorted);
                EXPECT_EQ(file.creates, 1);
                EXPECT_EQ(file.unwrittenReads, 0);
                EXPECT_GE(sorted.stats.spills, static_cast<uint32_t>(times / 2))
                    << times << " times extended memory";
                EXPECT_GT(sorted.stats.diskMoves, 0u);
                EXPECT_GT(sorted.stats.moves, 0u);
                // Blocks of the file given back are taken again before it grows.
                EXPECT_LE(file.bytesOf.size(), sorted.stats.peakDiskBlocks * 256u);
                for (const HeaderView& header : WalkHeap())
                    EXPECT_EQ(header.isFree, 1) << "a payload is still in use";
                EXPECT_EQ(XmsTakeStatus(), 0);
                if (testing::Test::HasFailure())
                    ADD_FAILURE() << times << " times extended memory, reverse " << reverse;
            });
        }
    }
}

// A sort with the program's settings in 1 MB of extended memory, through the
// file; the input's size told the sort or not (-1).
Sorted SortThroughFile(const std::string& input, uint16_t memory, MemorySpill& file,
                       int32_t inputSize = -1)
{
    ConfigureMachine(1024);
    SortSettings settings;
    settings.spill = &file;
    settings.inputSize = inputSize;
    Sorted sorted = Sort(input, settings, memory, 4096);
    ExpectSorted(input, settings, sorted);
    return sorted;
}

// With the program's settings and memory, a file 4 times the free extended
// memory: what lies on disk is written once and read once (the runs in
// extended memory become one run on disk at each spill, and the last merge
// reads them all), and a file that fits makes no file at all.
TEST(ExternalSort, ASpillWritesEachByteOnDiskOnceAndReadsItOnce)
{
    std::mt19937 random(16);
    std::string input;
    while (input.size() < 4u << 20)
        input += Generate(random, 1000, 120);
    for (const uint16_t memory : {uint16_t{47076}, uint16_t{65520}}) {
        InFreshProcess([&] {
            MemorySpill file;
            const Sorted sorted = SortThroughFile(input, memory, file);
            EXPECT_GE(sorted.stats.spills, 3u);
            const double onDisk = static_cast<double>(file.bytesOf.size());
            EXPECT_LT(onDisk, input.size() * 1.05) << "the file grew past the input's size";
            EXPECT_GT(onDisk, input.size() * 0.6);
            EXPECT_LT(sorted.stats.diskBytesMoved, 2.1 * onDisk) << memory << " bytes of memory";
            if (testing::Test::HasFailure())
                ADD_FAILURE() << memory << " bytes of memory";
        });
    }
    InFreshProcess([&] {
        ConfigureMachine(8192);
        MemorySpill file;
        SortSettings settings;
        settings.spill = &file;
        ExpectSorted(input, settings, Sort(input, settings, 47076, 4096));
        EXPECT_EQ(file.creates, 0) << "a file made for an input that fits extended memory";
    });
}

// What the guide (docs/xmssort.md, Memory) gives as the most blocks a sort
// takes, in bytes: R * 4096/4094 + 4 KB * min(2n + 1, 386), n the runs of
// about 34 KB of records and 4 bytes a line (52 KB in the host's memory).
uint32_t GuideBound(const std::string& input, uint16_t memory)
{
    const uint32_t lineCount = static_cast<uint32_t>(std::count(input.begin(), input.end(), '\n'));
    const uint32_t crs = static_cast<uint32_t>(std::count(input.begin(), input.end(), '\r'));
    const uint32_t records = static_cast<uint32_t>(input.size()) - lineCount - crs + 2 * lineCount;
    const uint32_t perRun = (memory == 47076 ? 34 : 52) * 1024;
    const uint32_t runs = (records + 4 * lineCount + perRun - 1) / perRun;
    return (records + 4093) / 4094 * 4096 + 4096 * std::min<uint32_t>(2 * runs + 1, 386);
}

// Where the input's size is known, a spill writes to the file only what
// extended memory cannot hold: while the file holds blocks, extended memory
// is full, so the file grows to what the sort's blocks take beyond extended
// memory at their peak (and a few blocks more), within the guide's bound
// less extended memory; and no further than that: blocks it gives back are
// taken again first. So for the lines of a text, words, and short lines
// whose records take more than their bytes; the file's bytes are written
// once and read once all the same.
TEST(ExternalSort, AnInputOfKnownSizeSpillsOnlyWhatExtendedMemoryCannotHold)
{
    std::mt19937 random(18);
    std::string text;
    while (text.size() < 2u << 20)
        text += Generate(random, 1000, 120);
    std::string words;
    while (words.size() < 2u << 20)
        words += std::string(2 + random() % 9, static_cast<char>('a' + random() % 26)) + "\n";
    std::string shortLines;
    while (shortLines.size() < 1200000)
        shortLines += std::string(1 + random() % 6, static_cast<char>('a' + random() % 26)) + "\n";
    for (const std::string* input : {&text, &words, &shortLines}) {
        for (const uint16_t memory : {uint16_t{47076}, uint16_t{65520}}) {
            InFreshProcess([&] {
                MemorySpill file;
                const Sorted sorted =
                    SortThroughFile(*input, memory, file, static_cast<int32_t>(input->size()));
                const SortStats& stats = sorted.stats;
                const double onDisk = static_cast<double>(file.bytesOf.size());
                EXPECT_GT(stats.spills, 0u);
                EXPECT_GE(stats.memoryBlocks, 250) << "1 MB of extended memory left unused";
                EXPECT_LE(stats.peakDiskBlocks, stats.peakBlocks - stats.memoryBlocks + 16)
                    << "blocks in the file while extended memory had room";
                EXPECT_LE(onDisk, stats.peakDiskBlocks * 4096.0) << "the file grew past its blocks";
                EXPECT_LE(onDisk, GuideBound(*input, memory) - (1024.0 - 64) * 1024)
                    << "the file grew past what the guide says";
                EXPECT_LT(stats.diskBytesMoved, 2.1 * onDisk);
                if (testing::Test::HasFailure())
                    ADD_FAILURE() << input->size() << " bytes of input, " << memory << " of memory";
            });
        }
    }
}

// A failed write of the file ends the sort before any output with DOS's
// code; a failed read (the last merge reads the file) ends it with its code;
// a file that cannot be made is reported as such. Every way, extended
// memory is given back.
TEST(ExternalSort, TheSpillFilesFailuresEndTheSortWithTheirCodes)
{
    std::mt19937 random(17);
    std::string input;
    while (input.size() < 200000)
        input += Generate(random, 500, 300);
    int writes = 0;
    int reads = 0;
    const std::string countsName = ScratchName("spill_counts");   // the parent's, for the child
    InFreshProcess([&] {
        ConfigureMachine(48);
        MemorySpill file;
        SortSettings settings = Small();
        settings.spill = &file;
        ExpectSorted(input, settings, Sort(input, settings, 6000, 333));
        std::FILE* counts = std::fopen(countsName.c_str(), "w");
        std::fprintf(counts, "%d %d\n", file.writes, file.reads);
        std::fclose(counts);
    });
    std::FILE* counts = std::fopen(countsName.c_str(), "r");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(std::fscanf(counts, "%d %d", &writes, &reads), 2);
    std::fclose(counts);
    ASSERT_GT(writes, 50);
    ASSERT_GT(reads, 50);
    for (int nth = 1; nth <= writes + reads; nth += 23) {
        InFreshProcess([&] {
            ConfigureMachine(48);
            MemorySpill file;
            const bool failWrite = nth <= writes;
            (failWrite ? file.failWrite : file.failRead) = failWrite ? nth : nth - writes;
            SortSettings settings = Small();
            settings.spill = &file;
            const Sorted sorted = Sort(input, settings, 6000, 333);
            EXPECT_EQ(sorted.result.error,
                      failWrite ? SortError::tempWriteFailed : SortError::tempReadFailed) << nth;
            EXPECT_EQ(sorted.result.dosError,
                      failWrite ? MemorySpill::kDiskFull : MemorySpill::kReadFault);
            if (failWrite) {
                EXPECT_EQ(sorted.output, "") << "output before the failed write " << nth;
            }
            for (const HeaderView& header : WalkHeap())
                EXPECT_EQ(header.isFree, 1) << "a payload is still in use";
        });
    }
    InFreshProcess([&] {
        ConfigureMachine(48);
        MemorySpill file;
        file.createError = MemorySpill::kAccessDenied;
        SortSettings settings = Small();
        settings.spill = &file;
        const Sorted sorted = Sort(input, settings, 6000, 333);
        EXPECT_EQ(sorted.result.error, SortError::tempCreateFailed);
        EXPECT_EQ(sorted.result.dosError, MemorySpill::kAccessDenied);
        EXPECT_EQ(sorted.output, "");
        EXPECT_EQ(file.creates, 1);
    });
}

}  // namespace
