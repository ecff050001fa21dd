// The order: unsigned bytes, a-z as A-Z, prefixes first, the column, reversing.
#include <gtest/gtest.h>

#include <random>
#include <vector>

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

uint32_t Prefix(const std::string& line, uint16_t column = 1, bool reverse = false)
{
    const LineOrder order(column, reverse);
    return order.prefix(reinterpret_cast<const uint8_t*>(line.data()),
                        static_cast<uint16_t>(line.size()));
}

TEST(LineOrder, ThePrefixIsTheFoldedKeysFirstFourBytes)
{
    EXPECT_EQ(Prefix("abcdef"), 0x41424344u);
    EXPECT_EQ(Prefix("ABCD"), 0x41424344u);
    EXPECT_EQ(Prefix("a"), 0x41000000u);                  // short: zeros after the key
    EXPECT_EQ(Prefix(""), 0u);
    EXPECT_EQ(Prefix(std::string("\xE9\xFFz{", 4)), 0xE9FF5A7Bu);   // unsigned, not folded
    EXPECT_EQ(Prefix("xxabcdef", 3), 0x41424344u);        // from the column
    EXPECT_EQ(Prefix("xxa", 3), 0x41000000u);
    EXPECT_EQ(Prefix("xx", 3), 0u);                       // shorter than the column: empty
    EXPECT_EQ(Prefix("xxx", 65535), 0u);
    EXPECT_EQ(Prefix("ab", 1, true), ~0x41420000u);       // reversed: turned around
}

TEST(LineOrder, APrefixOrderNeverContradictsTheFullComparison)
{
    // Lines that often share their first bytes or are short, with bytes
    // that fold and bytes that do not: wherever two prefixes differ, the
    // smaller one's line must go first, in either direction and from any
    // column; equal prefixes may hide any order.
    std::mt19937 random(17);
    const std::string alphabet("aAbBzZ[`{\x00\x7F\x80\xE9\xFF\r ", 16);
    int decided = 0;
    int equal = 0;
    for (int i = 0; i < 50000; ++i) {
        std::string a, b;
        for (int n = static_cast<int>(random() % 8); n > 0; --n)
            a += alphabet[random() % 5];
        b = a.substr(0, random() % (a.size() + 1));
        for (int n = static_cast<int>(random() % 5); n > 0; --n)
            b += alphabet[random() % alphabet.size()];
        const uint16_t column = static_cast<uint16_t>(1 + random() % 4);
        const bool reverse = random() % 2 == 0;
        const uint32_t pa = Prefix(a, column, reverse);
        const uint32_t pb = Prefix(b, column, reverse);
        const int full = ReferenceCompare(a, b, column, reverse);
        if (pa == pb) {
            ++equal;
            // Equal prefixes: the keys agree in their first four bytes.
            const Bytes ka = ReferenceKey(a, column);
            const Bytes kb = ReferenceKey(b, column);
            EXPECT_EQ(ka.substr(0, 4) + Bytes(4 - std::min<size_t>(4, ka.size()), 0),
                      kb.substr(0, 4) + Bytes(4 - std::min<size_t>(4, kb.size()), 0));
            continue;
        }
        ++decided;
        ASSERT_EQ(pa < pb ? -1 : 1, full)
            << testing::PrintToString(a) << " vs " << testing::PrintToString(b) << " /+" << column
            << (reverse ? " /R" : "");
    }
    EXPECT_GT(decided, 10000);
    EXPECT_GT(equal, 10000);
}

const uint8_t* Data(const std::string& line)
{
    return reinterpret_cast<const uint8_t*>(line.data());
}

uint16_t Size(const std::string& line)
{
    return static_cast<uint16_t>(line.size());
}

TEST(LineOrder, SameBytesPassesOverEqualWordsAndFoldsOnlyUnequalBytes)
{
    // Against a plain loop over folded bytes, at every alignment, with raw
    // bytes that differ only in case (equal to the order) inside and across
    // the four-byte words.
    std::mt19937 random(31);
    const std::string alphabet("aAzZ[`{\x00\xE1\xC1", 10);
    const auto fold = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        std::string a(24, ' ');
        std::string b(24, ' ');
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = alphabet[random() % alphabet.size()];
            b[i] = random() % 4 != 0 ? (random() % 2 ? fold(a[i]) : a[i])
                                     : alphabet[random() % alphabet.size()];
        }
        const size_t from = random() % 8;
        const size_t n = random() % (a.size() - from + 1);
        size_t expected = 0;
        while (expected < n && fold(a[from + expected]) == fold(b[from + expected]))
            ++expected;
        ASSERT_EQ(LineOrder::sameBytes(Data(a) + from, Data(b) + from, static_cast<uint16_t>(n)),
                  expected)
            << testing::PrintToString(a.substr(from, n)) << " vs "
            << testing::PrintToString(b.substr(from, n));
    }
}

TEST(LineOrder, FirstDifferencesValuesAndTiedComparisonsAgreeWithTheReference)
{
    std::mt19937 random(37);
    for (int i = 0; i < 50000; ++i) {
        const std::string a = TiedLine(random);
        const std::string b = random() % 4 == 0 ? a.substr(0, random() % (a.size() + 1))
                                                : TiedLine(random);
        const uint16_t column = static_cast<uint16_t>(1 + random() % 4);
        const bool reverse = random() % 2 == 0;
        const LineOrder order(column, reverse);
        const size_t shared = ReferenceShared(a, b, column);
        const int expected = ReferenceCompare(a, b, column, reverse);
        const auto where = [&] {
            return testing::PrintToString(a) + " vs " + testing::PrintToString(b) + " /+" +
                   std::to_string(column) + (reverse ? " /R" : "");
        };
        const uint16_t from = static_cast<uint16_t>(random() % (shared + 1));
        const uint16_t at = order.firstDifference(Data(a), Size(a), Data(b), Size(b), from);
        ASSERT_EQ(at, shared) << where() << " from " << from;
        const int values = Sign(order.valueAt(Data(a), Size(a), at) -
                                order.valueAt(Data(b), Size(b), at));
        ASSERT_EQ(values, expected) << where();
        if (order.prefix(Data(a), Size(a)) == order.prefix(Data(b), Size(b))) {
            ASSERT_EQ(Sign(order.compareTied(Data(a), Size(a), Data(b), Size(b))), expected)
                << where();
        }
    }
}

TEST(LineOrder, CodesAgainstALineTellTheLinesAfterItApartAsTheReferenceDoes)
{
    // w and two lines that go after it or equal it: where their codes
    // against w differ they give the order; where they are equal, the keys
    // agree one byte past the code's place, or are equal when it ends there.
    std::mt19937 random(41);
    int decided = 0;
    int tied = 0;
    for (int i = 0; i < 50000; ++i) {
        const uint16_t column = static_cast<uint16_t>(1 + random() % 3);
        const bool reverse = random() % 2 == 0;
        const LineOrder order(column, reverse);
        std::vector<std::string> lines = {TiedLine(random), TiedLine(random), TiedLine(random)};
        if (random() % 3 == 0)
            lines[1] = lines[0] + TiedLine(random).substr(0, 2);
        lines = ReferenceSort(lines, column, reverse);
        const std::string& w = lines[0];
        const std::string& x = lines[1 + random() % 2];
        const std::string& y = lines[x == lines[1] ? 2 : 1];
        const uint32_t cx = order.code(Data(x), Size(x),
                                       static_cast<uint16_t>(ReferenceShared(x, w, column)));
        const uint32_t cy = order.code(Data(y), Size(y),
                                       static_cast<uint16_t>(ReferenceShared(y, w, column)));
        const int expected = ReferenceCompare(x, y, column, reverse);
        const std::string where = testing::PrintToString(w) + ": " + testing::PrintToString(x) +
                                  " vs " + testing::PrintToString(y) + " /+" +
                                  std::to_string(column) + (reverse ? " /R" : "");
        ASSERT_LT(cx, LineOrder::kNoCode);
        if (cx != cy) {
            ++decided;
            ASSERT_EQ(cx < cy ? -1 : 1, expected) << where;
            continue;
        }
        ++tied;
        if (order.codeEnds(cx))
            ASSERT_EQ(expected, 0) << where;
        else
            ASSERT_GE(ReferenceShared(x, y, column), LineOrder::codeAt(cx) + 1u) << where;
    }
    EXPECT_GT(decided, 10000);
    EXPECT_GT(tied, 5000);
}

TEST(LineOrder, CountsComparisons)
{
    const LineOrder order(1, false);
    const uint8_t a[] = {'a'};
    for (int i = 0; i < 5; ++i)
        order.compare(a, 1, a, 1);
    EXPECT_EQ(order.comparisons, 5u);
}

// A line's key handed over in pieces of the given sizes (the last repeated).
class SplitKey {
public:
    SplitKey(const std::string& line, size_t from, std::vector<size_t> sizes, size_t failAfter = 99)
        : bytes(line), at(from), pieceSizes(std::move(sizes)), piecesLeft(failAfter)
    {
    }
    bool next(const uint8_t*& piece, uint16_t& count)
    {
        if (piecesLeft-- == 0 || at >= bytes.size())
            return false;
        const size_t size = pieceSizes[std::min(given++, pieceSizes.size() - 1)];
        count = static_cast<uint16_t>(std::min(size, bytes.size() - at));
        piece = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        at += count;
        return true;
    }

private:
    std::string bytes;
    size_t at;
    std::vector<size_t> pieceSizes;
    size_t piecesLeft;
    size_t given = 0;
};

TEST(LineOrder, LinesInPiecesCompareAsWholeLines)
{
    std::mt19937 random(21);
    for (int trial = 0; trial < 3000; ++trial) {
        // Long common beginnings, so that the pieces' borders fall inside them.
        std::string a(random() % 40, 'k');
        std::string b = a;
        for (size_t n = random() % 30; n > 0; --n)
            a += "aAbB\xe1"[random() % 5];
        for (size_t n = random() % 30; n > 0; --n)
            b += "aAbB\xe1"[random() % 5];
        const uint16_t column = static_cast<uint16_t>(1 + random() % 12);
        const bool reverse = random() % 2;
        const LineOrder order(column, reverse);
        const uint16_t from = order.keyStart(static_cast<uint16_t>(a.size()));
        SplitKey pa(a, from, {1 + random() % 7, 1 + random() % 5});
        SplitKey pb(b, order.keyStart(static_cast<uint16_t>(b.size())), {1 + random() % 9});
        const int expected = ReferenceCompare(a, b, column, reverse);
        ASSERT_EQ(Sign(order.compare(pa, static_cast<uint16_t>(a.size()), pb,
                                     static_cast<uint16_t>(b.size()))),
                  expected)
            << a << " / " << b << " column " << column << (reverse ? " reversed" : "");
        ASSERT_EQ(Compare(a, b, column, reverse), expected);
    }
    // A piece that cannot be had ends the comparison as equal.
    const LineOrder order(1, false);
    SplitKey pa("kkkkkkkkb", 0, {4}, 1);
    SplitKey pb("kkkkkkkka", 0, {4});
    EXPECT_EQ(order.compare(pa, 9, pb, 9), 0);
}

}  // namespace
