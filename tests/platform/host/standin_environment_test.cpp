// The stand-in's machine as a host program's XMS_STANDIN environment sets it:
// the words that xmsavail cannot show.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(StandInEnvironment, FreshSetsWhatNewMemoryHolds)
{
    const struct {
        const char* machine;
        const char* output;
        int status;
    } cases[] = {
        {"", "A5 A5 A5 A5\n", 0},
        {"fresh=00", "00 00 00 00\n", 0},
        {"memory=64,fresh=3c", "3C 3C 3C 3C\n", 0},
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

}  // namespace
