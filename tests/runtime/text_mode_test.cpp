// Text-mode line ends (runtime/text_mode.h) over scripted transfers: every
// split of the raw bytes into transfers and every capacity gives what an
// independent reference translation says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_runtime.h"
#include "text_mode.h"

namespace {

// The bytes a DOS text reader should give: everything before the first
// Ctrl-Z, with each CR LF pair as LF.
std::string Reference(const std::string& raw)
{
    std::string text = raw.substr(0, raw.find('\x1A'));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// A device that hands out the raw bytes at most `transfer` at a time, and
// can fail its nth transfer.
struct ScriptedSource {
    std::string raw;
    uint16_t transfer = 0xFFFF;
    size_t at = 0;
    int calls = 0;
    int failAt = 0;   // the call (1 = first) that fails with a read fault

    uint16_t operator()(char* bytes, uint16_t n, uint16_t& got)
    {
        got = 0;
        if (++calls == failAt)
            return kDosReadFault;
        const size_t count = std::min<size_t>({n, transfer, raw.size() - at});
        raw.copy(bytes, count, at);
        at += count;
        got = static_cast<uint16_t>(count);
        return 0;
    }
};

std::string ReadAll(ScriptedSource& source, uint16_t capacity, int* reads = nullptr)
{
    TextReadState state;
    std::string out;
    std::vector<char> buffer(capacity);
    for (int guard = 0; guard < 10000; ++guard) {
        uint16_t got = 99;
        const uint16_t error = TextRead(state, buffer.data(), capacity, got,
                                        [&](char* b, uint16_t n, uint16_t& g) { return source(b, n, g); });
        EXPECT_EQ(error, 0);
        EXPECT_LE(got, capacity);
        if (reads != nullptr)
            ++*reads;
        if (got == 0)
            break;
        out.append(buffer.data(), got);
    }
    // The end stays the end.
    uint16_t got = 99;
    TextRead(state, buffer.data(), capacity, got,
             [&](char* b, uint16_t n, uint16_t& g) { return source(b, n, g); });
    EXPECT_EQ(got, 0);
    return out;
}

TEST(TextRead, EverySplitAndCapacityGivesTheReference)
{
    static const char kBinary[] = "nul\0and\xFF\x80\r\n";
    const std::vector<std::string> inputs = {
        "",
        "plain",
        "one\r\ntwo\r\n",
        "lone\rcr\r",
        "\r\r\n\r\n\n\r",
        "cr before end\r\x1A" "hidden\r\n",
        "\x1A" "all hidden",
        "pair\r\n\x1A\r\n",
        std::string(kBinary, sizeof kBinary - 1),
        std::string(300, '\r') + "\n" + std::string(200, '\n'),
    };
    for (const std::string& raw : inputs) {
        for (uint16_t transfer : {1, 2, 3, 7, 128, 0xFFFF}) {
            for (uint16_t capacity : {1, 2, 3, 4, 5, 64, 1000}) {
                ScriptedSource source{raw, transfer};
                EXPECT_EQ(ReadAll(source, capacity), Reference(raw))
                    << "raw " << testing::PrintToString(raw) << ", transfers of " << transfer
                    << ", capacity " << capacity;
            }
        }
    }
}

TEST(TextRead, StopsReadingAtCtrlZ)
{
    ScriptedSource source{"ab\x1A" + std::string(1000, 'x'), 4};
    EXPECT_EQ(ReadAll(source, 100), "ab");
    EXPECT_EQ(source.at, 4u) << "nothing is read past the transfer that held Ctrl-Z";
}

TEST(TextRead, ACapacityOfZeroReadsNothing)
{
    ScriptedSource source{"abc"};
    TextReadState state;
    char byte;
    uint16_t got = 9;
    EXPECT_EQ(TextRead(state, &byte, 0, got, std::ref(source)), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(source.calls, 0);
}

TEST(TextRead, AFailedTransferLosesNoByte)
{
    // "ab\r" then x is read ahead; the next transfer fails; a retry still
    // gives x and the rest.
    ScriptedSource source{"ab\rxyz", 3, 0, 0, 3};
    TextReadState state;
    char buffer[8];
    uint16_t got = 0;
    auto read = [&](char* b, uint16_t n, uint16_t& g) { return source(b, n, g); };
    ASSERT_EQ(TextRead(state, buffer, 8, got, read), 0);
    EXPECT_EQ(std::string(buffer, got), "ab\r");
    EXPECT_EQ(TextRead(state, buffer, 8, got, read), kDosReadFault);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(TextRead(state, buffer, 8, got, read), 0);
    EXPECT_EQ(std::string(buffer, got), "xyz");
}

struct Sink {
    std::vector<std::string> chunks;
    int failAt = 0;
    uint16_t operator()(const char* bytes, uint16_t n)
    {
        if (static_cast<int>(chunks.size()) + 1 == failAt)
            return kDosWriteFault;
        chunks.emplace_back(bytes, n);
        return 0;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string& c : chunks)
            out += c;
        return out;
    }
};

TEST(TextWrite, LineEndsGoOutAsCrLfInFullChunks)
{
    const std::string text = "a\nb\r\n\n" + std::string(300, '\n') + std::string(200, 'x') + "\n";
    std::string expected;
    for (char c : text)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Sink sink;
    EXPECT_EQ(TextWrite(text.data(), static_cast<uint16_t>(text.size()), std::ref(sink)), 0);
    EXPECT_EQ(sink.all(), expected);
    for (size_t i = 0; i < sink.chunks.size(); ++i) {
        EXPECT_LE(sink.chunks[i].size(), kTextChunk);
        if (i + 1 < sink.chunks.size()) {
            EXPECT_GE(sink.chunks[i].size(), kTextChunk - 1u) << "chunk " << i << " was cut short";
        }
        EXPECT_NE(sink.chunks[i].back(), '\r') << "a CR LF pair split between chunks";
    }
}

TEST(TextWrite, NothingToWriteMakesNoTransfer)
{
    Sink sink;
    EXPECT_EQ(TextWrite("", 0, std::ref(sink)), 0);
    EXPECT_TRUE(sink.chunks.empty());
}

TEST(TextWrite, StopsAtTheFirstFailedChunk)
{
    const std::string text(1000, '\n');
    Sink sink;
    sink.failAt = 2;
    EXPECT_EQ(TextWrite(text.data(), static_cast<uint16_t>(text.size()), std::ref(sink)),
              kDosWriteFault);
    EXPECT_EQ(sink.chunks.size(), 1u);
}

}  // namespace
