// big_array (BIGARRAY.EXE on DOS) on stand-in machines of each kind: past
// 64 MB it is usable and every window comes back; a truncating driver, one of
// version 2.00 and a machine too small refuse it, with the small array and
// the free memory as they were.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(BigArray, PastSixtyFourMegabytesOrRefusedWithNothingLost)
{
    const std::string small = "small array: 4096 items written\n";
    const std::string big70 = "big array: 73408 items of 1000 bytes in 2294 windows of 32000 bytes: ";
    const struct {
        const char* machine;
        std::string output;
    } cases[] = {
        {"memory=80000",
         small + big70 + "usable\nwindows checked: 2294, wrong: 0\nsmall array: intact\n"
                         "XMS status: 0\nfree before the big array: 79983 KB, after: 8296 KB\n"},
        {"memory=63424 truncate=on",
         small + big70 + "unusable\nsmall array: intact\n"
                         "XMS status: 0\nfree before the big array: 63407 KB, after: 63407 KB\n"},
        {"memory=80000 version=2.00",
         small + big70 + "unusable\nsmall array: intact\n"
                         "XMS status: 0\nfree before the big array: 65535 KB, after: 65535 KB\n"},
        {"memory=60000",
         small + big70 + "unusable\nsmall array: intact\n"
                         "XMS status: A0\nfree before the big array: 59983 KB, after: 59983 KB\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunProgram(BIG_ARRAY_PATH, {"70"}, {std::string("XMS_STANDIN=") + c.machine});
        EXPECT_EQ(result.output, c.output) << c.machine;
        EXPECT_EQ(result.exitStatus, c.output.find("A0") == std::string::npos ? 0 : 1) << c.machine;
    }
}

}  // namespace
