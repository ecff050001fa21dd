// Choosing which neighbouring runs to merge.
#include <gtest/gtest.h>

#include "merge_plan.h"

namespace {

constexpr uint16_t kPerRun = 40;
constexpr uint16_t kFloor = 256;
constexpr uint16_t kLine = 50;   // the runs' longest record, and a merge's scratch for one

RunInfo MakeRun(uint32_t length, uint16_t maxRecord = kLine)
{
    return RunInfo{length, 0, maxRecord};
}

TEST(MergePlan, ABufferHoldsTheLongestRecordAndOneByteMoreAndNotLessThanTheFloor)
{
    const MergePlan plan(kPerRun, kFloor);
    // Runs of records shorter than 16 bytes hold 16 of them in less (and
    // a merge takes more runs): the floor is 16 records, half of it at least.
    EXPECT_EQ(plan.buffer(2), kFloor / 2);
    EXPECT_EQ(plan.buffer(8), kFloor / 2);
    EXPECT_EQ(plan.buffer(11), 176);
    EXPECT_EQ(plan.buffer(16), kFloor);
    EXPECT_EQ(plan.buffer(255), kFloor);
    EXPECT_EQ(plan.buffer(256), 258);   // 257 made even
    EXPECT_EQ(plan.buffer(4098), 4100);
    EXPECT_EQ(plan.buffer(4097), 4098);
    EXPECT_EQ(plan.need(4098), 4140u);
    const RunInfo runs[] = {MakeRun(1), MakeRun(1, 4098), MakeRun(1)};
    // A merge of whole lines keeps the line that went out last: a scratch of
    // the longest record.
    EXPECT_EQ(plan.scratchFor(4098), 4098u);
    EXPECT_EQ(plan.scratchFor(51), 52u);
    EXPECT_EQ(plan.need(runs, 3), 2u * (kPerRun + kFloor) + 4140u + 4098u);
}

TEST(MergePlan, TowardFinalTakesTheWindowWithTheFewestBytesThatIsEnough)
{
    const MergePlan plan(kPerRun, kFloor);
    const uint32_t each = kPerRun + kFloor;   // 296 bytes a run
    // Six runs, room for four at the end: merging three neighbours is enough.
    const RunInfo runs[] = {MakeRun(900), MakeRun(100), MakeRun(500),
                            MakeRun(80),  MakeRun(90),  MakeRun(700)};
    const MergeWindow window = plan.towardFinal(runs, 6, 100 * each, 4 * each + kLine);
    EXPECT_EQ(window.first, 2u);   // 500 + 80 + 90 has fewer bytes than any other three
    EXPECT_EQ(window.count, 3u);
    // Room for five: two neighbours are enough; 80 + 90 are the fewest bytes.
    const MergeWindow pair = plan.towardFinal(runs, 6, 100 * each, 5 * each + kLine);
    EXPECT_EQ(pair.first, 3u);
    EXPECT_EQ(pair.count, 2u);
}

TEST(MergePlan, TowardFinalReducesAsMuchAsItsBudgetAllowsWhenOneMergeIsNotEnough)
{
    const MergePlan plan(kPerRun, kFloor);
    const uint32_t each = kPerRun + kFloor;
    RunInfo runs[10];
    for (uint32_t i = 0; i < 10; ++i)
        runs[i] = MakeRun(1000 + i);
    // The merge holds three runs, the end two: the best now is a window of three.
    const MergeWindow window = plan.towardFinal(runs, 10, 3 * each + kLine, 2 * each + kLine);
    EXPECT_EQ(window.count, 3u);
    EXPECT_EQ(window.first, 0u);   // the fewest bytes
}

TEST(MergePlan, LongRecordsNeedBiggerBuffers)
{
    const MergePlan plan(kPerRun, kFloor);
    const uint32_t each = kPerRun + kFloor;
    // Run 1 has a 4098-byte record: a window with it costs far more memory.
    const RunInfo runs[] = {MakeRun(10), MakeRun(10, 4098), MakeRun(10), MakeRun(10)};
    const MergeWindow window = plan.towardFinal(runs, 4, 3 * each + kLine, 3 * each + kLine);
    EXPECT_EQ(window.first, 2u);
    EXPECT_EQ(window.count, 2u);
    // Merging with it: the output's need is as big as its own.
    EXPECT_EQ(plan.towardFinal(runs, 2, plan.need(runs, 2), 0).count, 2u);
}

TEST(MergePlan, NothingFitsGivesAnEmptyWindow)
{
    const MergePlan plan(kPerRun, kFloor);
    const RunInfo runs[] = {MakeRun(10), MakeRun(10)};
    EXPECT_EQ(plan.towardFinal(runs, 2, 2 * (kPerRun + kFloor) + kLine - 1, 0).count, 0u);
    EXPECT_EQ(plan.mostRuns(runs, 2, 2 * (kPerRun + kFloor) + kLine - 1, 10).count, 0u);
    EXPECT_EQ(plan.mostRuns(runs, 1, 100000, 10).count, 0u);
}

TEST(MergePlan, MostRunsTakesTheLongestWindowThenTheFewestBytes)
{
    const MergePlan plan(kPerRun, kFloor);
    const uint32_t each = kPerRun + kFloor;
    const RunInfo runs[] = {MakeRun(5000), MakeRun(10), MakeRun(10),
                            MakeRun(10),   MakeRun(9),  MakeRun(4000)};
    const MergeWindow window = plan.mostRuns(runs, 6, 4 * each + kLine, 10);
    EXPECT_EQ(window.count, 4u);
    EXPECT_EQ(window.first, 1u);
    // At most `limit` runs, however many would fit.
    const MergeWindow limited = plan.mostRuns(runs, 6, 100 * each, 3);
    EXPECT_EQ(limited.count, 3u);
    EXPECT_EQ(limited.first, 2u);   // 10 + 10 + 9
}

TEST(MergePlan, LeadingTakesTheRunsFromTheFirstOnAsFarAsTheyFit)
{
    const MergePlan plan(kPerRun, kFloor);
    const uint32_t each = kPerRun + kFloor;
    const RunInfo runs[] = {MakeRun(10), MakeRun(10), MakeRun(10, 4098), MakeRun(10)};
    EXPECT_EQ(plan.leading(runs, 4, 100000, 10).count, 4u);
    EXPECT_EQ(plan.leading(runs, 4, 100000, 3).count, 3u);      // the limit
    EXPECT_EQ(plan.leading(runs, 4, 3 * each, 10).count, 2u);   // the long record does not fit
    EXPECT_EQ(plan.leading(runs, 2, 100000, 10).count, 2u);     // the count
    EXPECT_EQ(plan.leading(runs, 4, each + kLine - 1, 10).count, 0u);
    EXPECT_EQ(plan.leading(runs, 4, 100000, 10).first, 0u);
}

TEST(MergePlan, RecordsPastTheWholeLengthComeInPiecesAndTheMergeTakesAScratchOnce)
{
    constexpr uint16_t kWhole = 512;
    constexpr uint16_t kScratch = 528;
    const MergePlan plan(kPerRun, kFloor, kWhole, kScratch);
    EXPECT_EQ(plan.buffer(300), 302);
    EXPECT_EQ(plan.buffer(512), 514);
    EXPECT_EQ(plan.buffer(513), 514) << "a record past the whole length: its first bytes";
    EXPECT_EQ(plan.buffer(4098), 514);
    EXPECT_FALSE(plan.inPieces(512));
    EXPECT_TRUE(plan.inPieces(513));
    EXPECT_EQ(plan.scratchFor(512), 512);   // whole lines: the one that went out last
    EXPECT_EQ(plan.scratchFor(4098), kScratch);
    const uint32_t longRun = kPerRun + 514u;
    const RunInfo whole[] = {MakeRun(1), MakeRun(1, 400)};
    EXPECT_EQ(plan.need(whole, 2), kPerRun + kFloor + kPerRun + 402u + 400u);
    const RunInfo runs[] = {MakeRun(1, 4098), MakeRun(1), MakeRun(1, 4098)};
    EXPECT_EQ(plan.need(runs, 3), 2 * longRun + kPerRun + kFloor + kScratch);
    // The windows count the scratch: two long runs fit exactly, three do not.
    const RunInfo longRuns[] = {MakeRun(10, 4098), MakeRun(10, 4098), MakeRun(10, 4098)};
    const uint32_t two = 2 * longRun + kScratch;
    EXPECT_EQ(plan.leading(longRuns, 3, two, 10).count, 2u);
    EXPECT_EQ(plan.leading(longRuns, 3, two - 1, 10).count, 1u);
    EXPECT_EQ(plan.mostRuns(longRuns, 3, two - 1, 10).count, 0u);
    EXPECT_EQ(plan.mostRuns(longRuns, 3, two, 10).count, 2u);
    EXPECT_EQ(plan.towardFinal(longRuns, 3, two - 1, 0).count, 0u);
    EXPECT_EQ(plan.towardFinal(longRuns, 3, two, 0).count, 2u);
}

}  // namespace
