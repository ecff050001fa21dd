// Reading lines into conventional memory, splitting them and sorting them
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "line_chunk.h"
#include "sort_reference.h"

namespace {

struct Area {
    explicit Area(size_t size) : words(size / 4 + 1) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    std::vector<uint32_t> words;   // 4-byte aligned
};

struct Shape {
    uint16_t size = 20000;
    uint16_t maxLine = 6000;
    uint16_t maxPending = 10000;
    size_t piece = 4096;   // the most one read brings
};

struct Chunked {
    std::vector<std::string> lines;   // in input order
    std::vector<std::string> sorted;  // each run sorted, the runs one after another
    int runs = 0;
    bool tooLong = false;
    uint32_t tooLongLine = 0;         // counted from 1
};

// Feeds `input` through a chunk in reads of at most shape.piece bytes, as the
// sort does: sorts and restarts whenever the chunk fills.
Chunked Feed(const std::string& input, const Shape& shape, const LineOrder& order)
{
    Area area(shape.size);
    LineChunk chunk(area.data(), shape.size, shape.maxLine, shape.maxPending, order);
    Chunked result;
    size_t at = 0;
    const auto take = [&] {
        const uint16_t* sorted = chunk.sort();
        std::vector<std::pair<const uint8_t*, std::string>> run;
        for (uint16_t i = 0; i < chunk.lines(); ++i) {
            const std::string line(reinterpret_cast<const char*>(chunk.line(sorted[i])),
                                   chunk.length(sorted[i]));
            result.sorted.push_back(line);
            run.emplace_back(chunk.line(sorted[i]), line);
        }
        // The lines lie in the area in input order.
        std::sort(run.begin(), run.end());
        for (const auto& entry : run)
            result.lines.push_back(entry.second);
        ++result.runs;
        chunk.restart();
        EXPECT_LE(chunk.bytesUsed(), shape.maxPending) << "more pending than allowed";
    };
    for (int guard = 0; guard < 1000000; ++guard) {
        switch (chunk.split()) {
        case LineChunk::Step::needInput: {
            const uint16_t room = chunk.readRoom(static_cast<uint16_t>(shape.piece));
            EXPECT_LE(room, shape.piece);
            if (room == 0) {
                EXPECT_GT(chunk.lines(), 0) << "no room, and no line to make room with";
                if (chunk.lines() == 0)
                    return result;
                take();
                break;
            }
            const size_t n = std::min<size_t>(room, input.size() - at);
            if (n == 0) {
                chunk.endInput();
            } else {
                std::copy(input.begin() + at, input.begin() + at + n, chunk.readPlace());
                at += n;
                chunk.received(static_cast<uint16_t>(n));
            }
            break;
        }
        case LineChunk::Step::full:
            EXPECT_GT(chunk.lines(), 0);
            take();
            break;
        case LineChunk::Step::tooLong:
            result.tooLong = true;
            result.tooLongLine = static_cast<uint32_t>(result.lines.size()) + chunk.lines() + 1;
            return result;
        case LineChunk::Step::done:
            take();
            // Nothing comes after the end.
            EXPECT_EQ(chunk.split(), LineChunk::Step::done);
            return result;
        }
    }
    ADD_FAILURE() << "the chunk never ended";
    return result;
}

Chunked Feed(const std::string& input, const Shape& shape)
{
    const LineOrder order(1, false);
    return Feed(input, shape, order);
}

TEST(LineChunk, SplitsEveryInputInEveryChunkingAsTheReferenceDoes)
{
    const std::string inputs[] = {
        "",
        "\n",
        "\n\n",
        "a",
        "a\n",
        "a\r\n",
        "a\r",                      // a CR at the end, without LF, is data
        "a\rb\n",                   // a CR inside a line is data
        "a\r\r\n",                  // CR CR LF: one CR of data, then the line end
        "\r\n\r\n",
        "\r",
        "\r\r",
        "one\r\ntwo\nthree",        // CR LF and LF mixed, the last line without an end
        "a\x1a",                    // Ctrl-Z ends the input
        "a\n\x1a" "b\n",
        "\x1a" "a\n",
        "a\r\x1a",                  // the CR before Ctrl-Z is data
        "a\r\n\x1a\r\n",
        std::string("\0\n\0\0\n", 5),
        "\x80\xFF\xE9\r\n\xFE",
        std::string(5000, 'x') + "\r\n" + std::string(3, 'y'),
    };
    for (const std::string& input : inputs) {
        const std::vector<std::string> expected = ReferenceLines(input);
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
            Shape shape;
            shape.piece = piece;
            const Chunked chunked = Feed(input, shape);
            EXPECT_FALSE(chunked.tooLong);
            EXPECT_EQ(chunked.lines, expected)
                << testing::PrintToString(input.substr(0, 40)) << " in pieces of " << piece;
        }
    }
}

TEST(LineChunk, LinesSurviveRestartsInASmallArea)
{
    // Many runs in a small area: the open line, a CR LF cut between reads and
    // bytes read ahead move down at every restart.
    std::mt19937 random(12);
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        std::string line(random() % 21, 'a');
        for (char& c : line)
            c = "ab\r\x80 "[random() % 5];
        if (!line.empty() && line.back() == '\r')
            line.back() = 'r';
        input += line + (random() % 3 == 0 ? "\n" : "\r\n");
    }
    const std::vector<std::string> expected = ReferenceLines(input);
    for (const size_t piece : {size_t{1}, size_t{5}, size_t{64}, size_t{1000}}) {
        for (const uint16_t size : {uint16_t{200}, uint16_t{1000}}) {
            Shape shape;
            shape.size = size;
            shape.maxLine = 20;
            shape.maxPending = static_cast<uint16_t>(size / 2);
            shape.piece = piece;
            const Chunked chunked = Feed(input, shape);
            EXPECT_FALSE(chunked.tooLong);
            EXPECT_TRUE(chunked.lines == expected) << "pieces of " << piece << ", area " << size;
            EXPECT_GT(chunked.runs, 20);
        }
    }
}

TEST(LineChunk, ALineLongerThanTheLimitIsFoundInAnyChunking)
{
    const std::string ten = "0123456789";
    const struct {
        std::string input;
        bool tooLong;
    } cases[] = {
        {"a\n" + ten + "\r\n", false},          // the CR of a CR LF is not counted
        {"a\n" + ten + "\n", false},
        {"a\n" + ten, false},                   // the last line, at the limit
        {"a\n" + ten + "x\nb\n", true},
        {"a\n" + ten + "\rx\n", true},          // a CR alone is a byte of the line
        {"a\n" + ten + "\r", true},             // the last line ends in a CR: data
        {"a\n" + ten + "x", true},
        {"a\n" + ten + "xyz" + std::string(30, 'q'), true},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{3}, size_t{100}}) {
            Shape shape;
            shape.size = 400;
            shape.maxLine = 10;
            shape.maxPending = 200;
            shape.piece = piece;
            const Chunked chunked = Feed(c.input, shape);
            EXPECT_EQ(chunked.tooLong, c.tooLong)
                << testing::PrintToString(c.input) << " in pieces of " << piece;
            if (c.tooLong) {
                EXPECT_EQ(chunked.tooLongLine, 2u);
            }
        }
    }
}

TEST(LineChunk, ReadsStopWhereThePendingBytesWouldPassTheirLimit)
{
    // One open line of 300 bytes: reads stop at maxPending until its line end
    // comes, whatever the reads may bring.
    Area area(4000);
    const LineOrder order(1, false);
    LineChunk chunk(area.data(), 4000, 1000, 512, order);
    EXPECT_EQ(chunk.split(), LineChunk::Step::needInput);
    uint16_t room = chunk.readRoom(60000);
    EXPECT_LE(room, 512);
    std::fill(chunk.readPlace(), chunk.readPlace() + 300, 'x');
    chunk.received(300);
    EXPECT_EQ(chunk.split(), LineChunk::Step::needInput);
    room = chunk.readRoom(60000);
    EXPECT_LE(room, 512 - 300);
    EXPECT_GT(room, 0);
    chunk.readPlace()[0] = '\n';
    chunk.received(1);
    EXPECT_EQ(chunk.split(), LineChunk::Step::needInput);
    EXPECT_EQ(chunk.lines(), 1);
    EXPECT_EQ(chunk.maxRecord(), 302);
    // Past the complete line the limit counts from the open line again.
    EXPECT_GT(chunk.readRoom(60000), 400);
    EXPECT_EQ(chunk.readRoom(100), 100);
}

std::string Numbered(size_t count, std::mt19937& random)
{
    std::string input;
    for (size_t i = 0; i < count; ++i) {
        // Few distinct starts: many equal key prefixes, whose order must hold.
        std::string line(1 + random() % 4, "aAbB"[random() % 4]);
        line += "#" + std::to_string(i);
        input += line + "\n";
    }
    return input;
}

std::string Tied(size_t count, std::mt19937& random)
{
    std::string input;
    for (size_t i = 0; i < count; ++i)
        input += TiedLine(random) + "\n";
    return input;
}

TEST(LineChunk, SortsStablyAsTheReferenceDoes)
{
    std::mt19937 random(3);
    for (const uint16_t column : {uint16_t{1}, uint16_t{2}, uint16_t{4}, uint16_t{9}}) {
        for (const bool reverse : {false, true}) {
            for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17},
                                       size_t{64}, size_t{1000}, size_t{2500}}) {
                const std::string input =
                    count % 2 == 0 ? Numbered(count, random) : Tied(count, random);
                const LineOrder order(column, reverse);
                Shape shape;
                shape.size = 60000;
                shape.maxPending = 30000;
                const Chunked chunked = Feed(input, shape, order);
                ASSERT_EQ(chunked.runs, 1);
                EXPECT_EQ(chunked.sorted, ReferenceSort(ReferenceLines(input), column, reverse))
                    << count << " lines /+" << column << (reverse ? " /R" : "");
            }
        }
    }
}

// The lines of `input` (LF line ends) in one chunk, sorted.
void SortOnce(LineChunk& chunk, const std::string& input)
{
    std::copy(input.begin(), input.end(), chunk.readPlace());
    chunk.received(static_cast<uint16_t>(input.size()));
    chunk.endInput();
    ASSERT_EQ(chunk.split(), LineChunk::Step::done);
    chunk.sort();
}

TEST(LineChunk, ComparesOnlyLinesWithEqualPrefixes)
{
    // Distinct prefixes (four digits, shuffled): the radix sort alone
    // orders them.
    std::string distinct;
    for (int i = 0; i < 2000; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%04dx\n", 7919 * i % 10000);
        distinct += line;
    }
    Area area(60000);
    const LineOrder order(1, false);
    LineChunk chunk(area.data(), 60000, 100, 30000, order);
    SortOnce(chunk, distinct);
    EXPECT_EQ(chunk.comparisons, 0u);
    EXPECT_EQ(order.comparisons, 0u);

    // One prefix for all: a merge sort by the bytes, at most n ceil(log2 n)
    // comparisons and one more per merge.
    std::mt19937 random(4);
    for (const size_t count : {size_t{2}, size_t{5}, size_t{100}, size_t{2000}}) {
        std::string same;
        for (size_t i = 0; i < count; ++i)
            same += "same" + std::to_string(random() % 1000) + "\n";
        const LineOrder byBytes(1, false);
        LineChunk sameChunk(area.data(), 60000, 100, 30000, byBytes);
        SortOnce(sameChunk, same);
        const double n = static_cast<double>(count);
        EXPECT_LE(sameChunk.comparisons, n * std::ceil(std::log2(n)) + n) << count << " lines";
        EXPECT_GE(sameChunk.comparisons, n / 2) << count << " lines";
        EXPECT_LE(byBytes.comparisons, sameChunk.comparisons);
        EXPECT_GE(byBytes.comparisons, n / 2);
    }
}

TEST(LineChunk, SortedInputTakesAboutOneComparisonALine)
{
    Area area(60000);
    const LineOrder order(1, false);
    LineChunk chunk(area.data(), 60000, 100, 30000, order);
    // Ten lines to each prefix ("0000" for 00000 to 00009, ...), in order.
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%05d\n", i);
        input += line;
    }
    SortOnce(chunk, input);
    EXPECT_LT(chunk.comparisons, 3000u);
}

}  // namespace
