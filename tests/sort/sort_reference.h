// What XMSSORT should do, written for the tests independently of the
// program's code: the order as a key (the bytes from the column on, a-z
// turned into A-Z) compared as unsigned bytes, lines split from a whole input
// at once, and std::stable_sort.
#ifndef SORT_REFERENCE_H
#define SORT_REFERENCE_H

#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using Bytes = std::basic_string<unsigned char>;

inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline std::string ToText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline Bytes ReferenceKey(const std::string& line, uint16_t column)
{
    const size_t skip = column > 0 ? column - 1u : 0u;
    Bytes key;
    for (size_t i = skip; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        key += c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
    }
    return key;
}

// -1, 0 or 1, as the order says.
inline int ReferenceCompare(const std::string& a, const std::string& b, uint16_t column,
                            bool reverse)
{
    const int c = ReferenceKey(a, column).compare(ReferenceKey(b, column));
    const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
    return reverse ? -sign : sign;
}

// The lines of a whole input: cut at the first Ctrl-Z, split at LF, a CR
// just before an LF dropped, a last piece without LF kept unless empty.
inline std::vector<std::string> ReferenceLines(const std::string& input)
{
    const std::string text = input.substr(0, input.find('\x1a'));
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            return lines;
        }
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = lf + 1;
    }
}

inline std::vector<std::string> ReferenceSort(std::vector<std::string> lines, uint16_t column,
                                              bool reverse)
{
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        return ReferenceCompare(a, b, column, reverse) < 0;
    });
    return lines;
}

// The length of the longest common beginning of the two lines' keys.
inline size_t ReferenceShared(const std::string& a, const std::string& b, uint16_t column)
{
    const Bytes ka = ReferenceKey(a, column);
    const Bytes kb = ReferenceKey(b, column);
    size_t n = 0;
    while (n < ka.size() && n < kb.size() && ka[n] == kb[n])
        ++n;
    return n;
}

// Lines that tie as often as text does and in every way: beginnings shared
// up to many bytes, keys that are each other's beginnings, keys of fewer
// than four bytes that a prefix padded with 00h cannot tell from keys with
// 00h bytes, and equal keys in different cases (which show whether equal
// lines keep their order).
inline std::string TiedLine(std::mt19937& random)
{
    static const char kBytes[] = {'a', 'A', 'b', 'B', '\0', '\xE9', ' ', 'z'};
    static const char* const kStarts[] = {"", "", "C:\\DIR\\", "Dec 24 13:0", "same line, "};
    std::string line = kStarts[random() % 5];
    for (size_t n = random() % 9; n > 0; --n)
        line += kBytes[random() % (random() % 3 == 0 ? 8 : 2)];
    return line;
}

inline std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

#endif
