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

TEST(CommandWords, SplitAtBlanksAndTabsOnly)
{
    struct Case {
        std::string tail;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"one", {"one"}},
        {" /R  /+12\tfile.txt ", {"/R", "/+12", "file.txt"}},
        {"\"a b\" c,d;e=f", {"\"a", "b\"", "c,d;e=f"}},
        {"x\ty\t\tz", {"x", "y", "z"}},
        {"\x80\xFF \x01", {"\x80\xFF", "\x01"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.tail), c.words) << "tail " << testing::PrintToString(c.tail);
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
