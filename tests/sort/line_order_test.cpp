// The order: unsigned bytes, a-z as A-Z, prefixes first, the column, reversing.
#include <gtest/gtest.h>

#include <random>

#include "line_order.h"
#include "sort_reference.h"

namespace {

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int Compare(const std::string& a, const std::string& b, uint16_t column = 1, bool reverse = false)
{
    const LineOrder order(column, reverse);
    return Sign(order.compare(reinterpret_cast<const uint8_t*>(a.data()),
                              static_cast<uint16_t>(a.size()),
                              reinterpret_cast<const uint8_t*>(b.data()),
                              static_cast<uint16_t>(b.size())));
}

struct Case {
    std::string a;
    std::string b;
    uint16_t column;
    int expected;   // without reversing
};

TEST(LineOrder, TableOfCases)
{
    const Case cases[] = {
        {"apple", "APPLE", 1, 0},                 // a-z compare as A-Z
        {"apple", "Apples", 1, -1},               // a prefix goes first
        {"", "a", 1, -1},
        {"", "", 1, 0},
        {"a", "[", 1, -1},                        // 'a' is 'A' (41h), below '[' (5Bh)
        {"a", "@", 1, 1},                         // and above '@' (40h)
        {"_", "z", 1, 1},                         // '_' (5Fh) above 'Z' (5Ah)
        {"`", "a", 1, 1},                         // '`' (60h) is not folded
        {"{", "Z", 1, 1},                         // nor '{' (7Bh)
        {std::string("\xE9"), "z", 1, 1},         // bytes above 7Fh are unsigned, unfolded
        {std::string("\x80"), std::string("\x7F"), 1, 1},
        {std::string("\xFF"), std::string("\xFE"), 1, 1},
        {std::string("\xE0"), std::string("\xC0"), 1, 1},   // no code-page folding
        {std::string("a\0b", 3), std::string("a\0c", 3), 1, -1},   // 00h is data
        {std::string("a\0", 2), "a", 1, 1},
        {"b\rx", "b\r", 1, 1},
        {"xxB", "yyA", 3, 1},                     // the key starts at column 3
        {"xxB", "yyb", 3, 0},
        {"xx", "yyA", 3, -1},                     // shorter than the column: empty key
        {"x", "yyyy", 10, 0},                     // both shorter: equal
        {"abc", "abd", 0, -1},                    // column 0 counts as 1
        {"zzzA", "aaaB", 4, -1},
        {"zzzA", "aaaB", 65535, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compare(c.a, c.b, c.column), c.expected)
            << c.a << " vs " << c.b << " /+" << c.column;
        EXPECT_EQ(Compare(c.b, c.a, c.column), -c.expected) << c.b << " vs " << c.a;
        EXPECT_EQ(Compare(c.a, c.b, c.column, true), -c.expected) << c.a << " vs " << c.b << " /R";
    }
}

TEST(LineOrder, AgreesWithTheReferenceOnRandomLines)
{
    std::mt19937 random(7);
    // Few distinct bytes, so that long common prefixes and ties are frequent.
    const std::string alphabet("aAbBzZ[`{\x00\x7F\x80\xE9\xFF\r ", 16);
    for (int i = 0; i < 20000; ++i) {
        std::string a, b;
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            a += alphabet[random() % alphabet.size()];
        b = a.substr(0, random() % (a.size() + 1));
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            b += alphabet[random() % alphabet.size()];
        const uint16_t column = static_cast<uint16_t>(1 + random() % 5);
        const bool reverse = random() % 2 == 0;
        ASSERT_EQ(Compare(a, b, column, reverse), ReferenceCompare(a, b, column, reverse))
            << testing::PrintToString(a) << " vs " << testing::PrintToString(b) << " /+" << column
            << (reverse ? " /R" : "");
    }
}

TEST(LineOrder, CountsComparisons)
{
    const LineOrder order(1, false);
    const uint8_t a[] = {'a'};
    for (int i = 0; i < 5; ++i)
        order.compare(a, 1, a, 1);
    EXPECT_EQ(order.comparisons, 5u);
}

}  // namespace
