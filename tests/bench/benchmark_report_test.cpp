// The arithmetic of a phase's figures.
#include <gtest/gtest.h>

#include <cmath>

#include "benchmark_report.h"

namespace {

TEST(BenchmarkReport, ElapsedCountsTicksOf55Ms)
{
    const struct {
        uint32_t first;
        uint32_t second;
        int32_t ms;
    } cases[] = {{100, 100, 0}, {100, 102, 110}, {0, 1573039, 1573039 * 55},
                 {1573039, 1, 110}, {1573030, 0, 550}};
    for (const auto& c : cases)
        EXPECT_EQ(PhaseElapsedMs(c.first, c.second), c.ms) << c.first << " to " << c.second;
}

TEST(BenchmarkReport, PerItemDividesInOrderAndGuardsZero)
{
    EXPECT_DOUBLE_EQ(TimePerItemUs(110, 1, 1000), 110.0);
    EXPECT_DOUBLE_EQ(TimePerByteUs(110.0, 10), 11.0);
    EXPECT_DOUBLE_EQ(TimePerItemUs(55, 3, 500), 55000.0 / 3 / 500);
    EXPECT_EQ(TimePerItemUs(110, 0, 10), 0.0);
    EXPECT_EQ(TimePerItemUs(110, 10, 0), 0.0);
    EXPECT_FALSE(std::signbit(TimePerItemUs(0, 1, -5))) << "no negative zero";
    EXPECT_FALSE(std::signbit(TimePerItemUs(55, 32767, -32768)));
    EXPECT_FALSE(std::signbit(TimePerByteUs(-0.04, 10)));
    EXPECT_DOUBLE_EQ(TimePerItemUs(55, 1, -5), -11000.0);
    EXPECT_DOUBLE_EQ(TimePerItemUs(2147483645, 1, 1), 2147483645000.0) << "no 32-bit overflow";
}

}  // namespace
