// Gathering lines in conventional memory and sorting them there.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "line_chunk.h"
#include "sort_reference.h"

namespace {

struct Area {
    explicit Area(size_t size) : bytes(size / 2 + 1) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes.data()); }
    std::vector<uint16_t> bytes;   // 2-byte aligned
};

void Add(LineChunk& chunk, const std::string& line)
{
    ASSERT_TRUE(chunk.fits(static_cast<uint16_t>(line.size())));
    chunk.append(reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint16_t>(line.size()));
    chunk.endLine();
}

std::vector<std::string> Sorted(LineChunk& chunk, const LineOrder& order)
{
    const uint16_t* sorted = chunk.sort(order);
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < chunk.lines(); ++i) {
        const uint8_t* record = chunk.record(sorted[i]);
        lines.emplace_back(reinterpret_cast<const char*>(record) + 2,
                           chunk.recordBytes(sorted[i]) - 2u);
    }
    return lines;
}

TEST(LineChunk, SortsStablyAsTheReferenceDoes)
{
    std::mt19937 random(3);
    for (const uint16_t column : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
        for (const bool reverse : {false, true}) {
            for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17},
                                       size_t{64}, size_t{1000}, size_t{2500}}) {
                Area area(60000);
                LineChunk chunk(area.data(), 60000);
                std::vector<std::string> lines;
                for (size_t i = 0; i < count; ++i) {
                    // Few distinct keys: many ties, whose order must hold.
                    std::string line(1 + random() % 4, "aAbB"[random() % 4]);
                    line += "#" + std::to_string(i);
                    lines.push_back(line);
                    Add(chunk, line);
                }
                const LineOrder order(column, reverse);
                EXPECT_EQ(Sorted(chunk, order), ReferenceSort(lines, column, reverse))
                    << count << " lines /+" << column << (reverse ? " /R" : "");
                // A merge sort: at most n ceil(log2 n) comparisons and one more per merge.
                const double n = static_cast<double>(count);
                if (count > 1) {
                    EXPECT_LE(order.comparisons, n * std::ceil(std::log2(n)) + n)
                        << count << " lines";
                }
            }
        }
    }
}

TEST(LineChunk, SortedInputTakesAboutOneComparisonALine)
{
    Area area(60000);
    LineChunk chunk(area.data(), 60000);
    for (int i = 0; i < 4096; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%05d", i);
        Add(chunk, line);
    }
    const LineOrder order(1, false);
    chunk.sort(order);
    EXPECT_LT(order.comparisons, 4096u);
}

TEST(LineChunk, FitsExactlyWhatItsSizeHolds)
{
    // A line of `size` - 6 bytes (header and two index entries) fits; one more does not.
    Area area(1000);
    LineChunk chunk(area.data(), 1000);
    EXPECT_TRUE(chunk.fits(994));
    EXPECT_FALSE(chunk.fits(995));
    Add(chunk, std::string(10, 'a'));   // 12 bytes of record and 4 of index
    EXPECT_TRUE(chunk.fits(994 - 16));
    EXPECT_FALSE(chunk.fits(995 - 16));
    // Empty lines cost their header and index too.
    Area small(60);
    LineChunk empties(small.data(), 60);
    int added = 0;
    while (empties.fits(0)) {
        empties.endLine();
        ++added;
    }
    EXPECT_EQ(added, 10);
}

TEST(LineChunk, RestartKeepsTheOpenLine)
{
    Area area(200);
    LineChunk chunk(area.data(), 200);
    Add(chunk, "zulu");
    Add(chunk, "alpha");
    chunk.append(reinterpret_cast<const uint8_t*>("part"), 4);
    EXPECT_EQ(chunk.maxRecord(), 7);
    const LineOrder order(1, false);
    EXPECT_EQ(Sorted(chunk, order), (std::vector<std::string>{"alpha", "zulu"}));
    chunk.restart();
    EXPECT_EQ(chunk.lines(), 0);
    EXPECT_EQ(chunk.openLength(), 4);
    EXPECT_EQ(chunk.bytesUsed(), 6);
    chunk.append(reinterpret_cast<const uint8_t*>("ial"), 3);
    chunk.endLine();
    EXPECT_EQ(Sorted(chunk, order), (std::vector<std::string>{"partial"}));
}

}  // namespace
