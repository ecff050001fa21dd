// Splitting a DOS command tail into words (runtime/command_words.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_words.h"

namespace {

std::vector<std::string> Split(const std::string& tail, int16_t capacity = kCommandWordsMax)
{
    std::vector<char> text(tail.begin(), tail.end());
    text.push_back('\0');
    std::vector<char*> words(static_cast<size_t>(capacity) + 1, nullptr);
    const int16_t count = DosSplitCommandWords(text.data(), words.data(), capacity);
    EXPECT_EQ(words[static_cast<size_t>(capacity)], nullptr) << "wrote past the capacity";
    return std::vector<std::string>(words.begin(), words.begin() + count);
}

std::string Join(const std::vector<std::string>& words, uint16_t capacity = 512)
{
    std::vector<const char*> pointers;
    for (const std::string& word : words)
        pointers.push_back(word.c_str());
    std::string out(capacity + 1u, '#');
    const uint16_t length = DosJoinCommandWords(pointers.data(), static_cast<int16_t>(words.size()),
                                                out.data(), capacity);
    EXPECT_EQ(out[capacity], '#') << "wrote past the capacity";
    if (capacity == 0)
        return out.substr(0, 0);
    EXPECT_EQ(out[length], '\0');
    return out.substr(0, length);
}

TEST(CommandWords, BlanksAndTabsSeparateWordsOutsideQuotes)
{
    struct Case {
        std::string tail;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"one", {"one"}},
        {" /R  /+12\tfile.txt ", {"/R", "/+12", "file.txt"}},
        {"x\ty\t\tz", {"x", "y", "z"}},
        {"\x80\xFF \x01", {"\x80\xFF", "\x01"}},
        {"c,d;e=f", {"c,d;e=f"}},
        // Quotes make a phrase one word and are not part of it.
        {"/C /S \"x gamma\" BIG.TXT", {"/C", "/S", "x gamma", "BIG.TXT"}},
        {"\"a\tb\"  c", {"a\tb", "c"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x \"\"", {"", "x", ""}},
        {"\"unclosed phrase  ", {"unclosed phrase  "}},
        // Backslashes are ordinary but before a quote.
        {"C:\\DOS\\SORT.EXE \\\\server", {"C:\\DOS\\SORT.EXE", "\\\\server"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"a\\\\\\\" b\"", {"a\\\" b"}},
        {"\\\\\\\\\"x y\"", {"\\\\x y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.tail), c.words) << "tail " << testing::PrintToString(c.tail);
}

// The host's tail: what Python's subprocess.list2cmdline makes of the words
// (the texts here are its output), and split again it gives the words back.
TEST(CommandWords, JoinedWordsSplitBackIntoThemselves)
{
    struct Case {
        std::vector<std::string> words;
        std::string tail;
    } cases[] = {
        {{}, ""},
        {{"/C", "/S", "x gamma", "BIG.TXT"}, "/C /S \"x gamma\" BIG.TXT"},
        {{"a\"b"}, "a\\\"b"},
        {{""}, "\"\""},
        {{"C:\\MY DIR\\"}, "\"C:\\MY DIR\\\\\""},
        {{"a\\\\\"b c"}, "\"a\\\\\\\\\\\"b c\""},
        {{"tab\there", "x", "C:\\A\\B"}, "\"tab\there\" x C:\\A\\B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Join(c.words), c.tail) << testing::PrintToString(c.words);
        EXPECT_EQ(Split(c.tail), c.words) << testing::PrintToString(c.tail);
    }
}

TEST(CommandWords, AJoinedTailIsCutAtTheCapacity)
{
    EXPECT_EQ(Join({"alpha", "beta"}, 8), "alpha b");
    EXPECT_EQ(Join({"a b"}, 3), "\"a");
    EXPECT_EQ(Join({"alpha"}, 1), "");
    EXPECT_EQ(Join({"alpha"}, 0), "");
}

TEST(CommandWords, TheLongestTailHasRoomForEveryWord)
{
    // 127 characters: 64 one-letter words between blanks.
    std::string tail;
    for (int i = 0; i < 64; ++i)
        tail += std::string(i == 0 ? "" : " ") + static_cast<char>('a' + i % 26);
    ASSERT_EQ(tail.size(), 127u);
    const std::vector<std::string> words = Split(tail);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words[63], "l");
}

TEST(CommandWords, WordsBeyondTheCapacityAreDropped)
{
    EXPECT_EQ(Split("a b c d", 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Split("a b", 0), std::vector<std::string>{});
}

}  // namespace
