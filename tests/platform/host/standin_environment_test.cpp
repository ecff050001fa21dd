// The stand-in's machine as a host program's XMS_STANDIN environment sets it:
// the words that xmsavail cannot show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run_program.h"

namespace {

TEST(StandInEnvironment, FreshSetsWhatNewMemoryHolds)
{
    const struct {
        const char* machine;
        const char* output;
        int status;
    } cases[] = {
        {"", "A5 A5 A5 A5\nlog 0\n", 0},
        {"fresh=00", "00 00 00 00\nlog 0\n", 0},
        {"memory=64,fresh=3c", "3C 3C 3C 3C\nlog 0\n", 0},
        {"fresh=100", "", 2},
        {"fresh=", "", 2},
    };
    for (const auto& c : cases) {
        const ProgramResult result =
            RunProgram(FRESHPROBE_PATH, {}, {std::string("XMS_STANDIN=") + c.machine});
        EXPECT_EQ(result.output, c.output) << c.machine;
        EXPECT_EQ(result.exitStatus, c.status) << c.machine;
    }
}

// A program's calls are kept only when log=PATH asks for them.
TEST(StandInEnvironment, LogsOnlyForALogFile)
{
    const std::string path = testing::TempDir() + "freshprobe.log";
    const ProgramResult result =
        RunProgram(FRESHPROBE_PATH, {}, {"XMS_STANDIN=log=" + path});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("\nlog "), std::string::npos);
    EXPECT_EQ(result.output.find("\nlog 0\n"), std::string::npos) << result.output;
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[160] = {};
    EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_EQ(std::string(line).rfind("multiplex 4300", 0), 0u) << line;
    std::fclose(file);
    std::remove(path.c_str());
}

}  // namespace
