// Splitting the input into lines, whatever pieces the reads bring.
#include <gtest/gtest.h>

#include "line_splitter.h"
#include "sort_reference.h"

namespace {

// Feeds `input` in pieces of `piece` bytes; the lines as they came out.
std::vector<std::string> Split(const std::string& input, size_t piece)
{
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint16_t length = 0;
        switch (splitter.next(bytes, length)) {
        case LineSplitter::Event::needInput:
            if (at == input.size()) {
                splitter.feedEnd();
            } else {
                const size_t n = std::min(piece, input.size() - at);
                splitter.feed(reinterpret_cast<const uint8_t*>(input.data()) + at,
                              static_cast<uint16_t>(n));
                at += n;
            }
            break;
        case LineSplitter::Event::piece:
            EXPECT_GT(length, 0);
            line.append(reinterpret_cast<const char*>(bytes), length);
            break;
        case LineSplitter::Event::lineEnd:
            lines.push_back(line);
            line.clear();
            break;
        case LineSplitter::Event::end:
            EXPECT_TRUE(line.empty()) << "bytes of a line that never ended";
            // The splitter asks for nothing after the end.
            EXPECT_EQ(splitter.next(bytes, length), LineSplitter::Event::end);
            return lines;
        }
    }
    ADD_FAILURE() << "the splitter never ended";
    return lines;
}

TEST(LineSplitter, TableOfInputs)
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
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}})
            EXPECT_EQ(Split(input, piece), expected)
                << testing::PrintToString(input.substr(0, 40)) << " in pieces of " << piece;
    }
}

TEST(LineSplitter, ACrAtTheEndOfAPieceWaitsForTheNextByte)
{
    // "a\r" then "\nb": the CR LF spans two reads and is one line end.
    EXPECT_EQ(Split("a\r\nb", 2), (std::vector<std::string>{"a", "b"}));
    // "a\r" then "b": the CR was data after all.
    EXPECT_EQ(Split("a\rb", 2), (std::vector<std::string>{"a\rb"}));
}

}  // namespace
