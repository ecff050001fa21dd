// xmsavail run as a real process on the stand-in driver, whose machine the
// XMS_STANDIN environment variable sets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "run_program.h"

namespace {

// The machine text becomes the whole value of XMS_STANDIN, so a test that needs several settings
// joins them in one string, as the log test does with memory and log.
ProgramResult Avail(const std::string& machine, const std::vector<std::string>& args = {})
{
    return RunProgram(XMSAVAIL_PATH, args, {"XMS_STANDIN=" + machine});
}

TEST(Xmsavail, PrintsTheLargestFreeBlock)
{
    // A missing driver, no handles and a refused 09h must all print 0 and still exit with 0. The
    // figure is KB times 1024 and stops at 65535 KB: 65535 * 1024 = 67107840, which a machine of
    // 200000 KB prints too.
    const struct {
        const char* machine;
        const char* line;
    } cases[] = {
        {"driver=off", "XMS available: 0 bytes (0.0 Kbytes)\n"},
        {"handles=0", "XMS available: 0 bytes (0.0 Kbytes)\n"},
        {"fail=09:1:A1", "XMS available: 0 bytes (0.0 Kbytes)\n"},
        {"memory=1", "XMS available: 1024 bytes (1.0 Kbytes)\n"},
        {"memory=640", "XMS available: 655360 bytes (640.0 Kbytes)\n"},
        {"memory=65535", "XMS available: 67107840 bytes (65535.0 Kbytes)\n"},
        {"memory=200000", "XMS available: 67107840 bytes (65535.0 Kbytes)\n"},
        {"", "XMS available: 16777216 bytes (16384.0 Kbytes)\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Avail(c.machine);
        EXPECT_EQ(result.output, c.line) << c.machine;
        EXPECT_EQ(result.exitStatus, 0) << c.machine;
    }
}

TEST(Xmsavail, IgnoresItsCommandLine)
{
    const ProgramResult result = Avail("memory=640", {"/?", "--help", "12"});
    EXPECT_EQ(result.output, "XMS available: 655360 bytes (640.0 Kbytes)\n");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(Xmsavail, FreesItsBlockAtExit)
{
    // The process id keeps test processes that run at the same time from sharing a log.
    const std::string log = testing::TempDir() + "xmsavail-" + std::to_string(getpid()) + ".log";
    const ProgramResult result = Avail("memory=640 log=" + log);
    EXPECT_EQ(result.exitStatus, 0);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    // The handle 4D01 that 09h returns in dx must come back as the dx of the closing 0Ah; 0280h is
    // the machine's 640 KB.
    EXPECT_EQ(text.str(),
              "multiplex 4300 ax=4380\n"
              "multiplex 4310 ax=4310\n"
              "call 09 dx=0000 bx=0000 ax=0001 bl=00 dx=4D01\n"
              "exit-hook\n"
              "call 08 dx=0000 bx=0000 ax=0280 bl=00 dx=0280\n"
              "call 0A dx=4D01 bx=0000 ax=0001 bl=00 dx=4D01\n");
    // Reached even after a mismatch, since EXPECT_EQ does not end the test.
    std::remove(log.c_str());
}

}  // namespace
