// The order XMSSORT puts lines in: bytes compared as unsigned values, except
// that the ASCII letters a-z compare as A-Z; a line that is a prefix of
// another goes first. With a column n the keys start at the n-th byte (1 is
// the first), and a line shorter than that has an empty key. Reversing turns
// the order around. Lines with equal keys are not told apart here: the sort
// keeps them in input order.
//
// The sort compares most lines by a key prefix alone: the first four bytes of
// the key, folded, as one number. A smaller prefix means the line goes
// first; only equal prefixes need the bytes compared.
#ifndef LINE_ORDER_H
#define LINE_ORDER_H

#include <stdint.h>

// Each byte as the order sees it: a-z as A-Z, every other byte as itself.
struct LineOrderFold {
    uint8_t bytes[256];
    constexpr LineOrderFold() : bytes()
    {
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    }
};

inline constexpr LineOrderFold kLineOrderFold{};

class LineOrder {
public:
    // column: the first byte of the key, 1 or more (0 counts as 1).
    LineOrder(uint16_t column, bool reversed)
        : skip(static_cast<uint16_t>(column > 0 ? column - 1 : 0)), reverse(reversed)
    {
    }

    // Negative when line a goes before line b, positive when after, 0 when
    // their keys are equal.
    int16_t compare(const uint8_t* a, uint16_t lengthA, const uint8_t* b, uint16_t lengthB) const;

    // Compares two lines given in pieces (lines longer than the memory that
    // holds them), as compare does: each from its key on, with the lines'
    // lengths. 0 as well when a piece could not be had (the pieces know why).
    // Pieces: next(bytes, count) gives the key's next piece in order (at
    // least 1 byte, no more than the key has left), or false.
    template <class Pieces>
    int16_t compare(Pieces& a, uint16_t lengthA, Pieces& b, uint16_t lengthB) const;

    // Where a line's key starts, and how long it is.
    uint16_t keyStart(uint16_t length) const { return length < skip ? length : skip; }
    uint16_t keyLength(uint16_t length) const
    {
        return static_cast<uint16_t>(length - keyStart(length));
    }

    // The key's first four bytes as the order sees them, big-endian, with 0
    // for each byte past the key's end (a line that ends there has the
    // smaller key, or an equal prefix); turned around (bitwise not) when
    // reversed. When prefix(a) < prefix(b), compare(a, b) < 0.
    uint32_t prefix(const uint8_t* line, uint16_t length) const
    {
        if (length <= skip) {
            length = 0;
        } else {
            line += skip;
            length = static_cast<uint16_t>(length - skip);
        }
        return keyPrefix(line, length);
    }
    // The same of a key's first bytes (the line's from keyStart on): length
    // of them, or 4 when the key has more.
    uint32_t keyPrefix(const uint8_t* key, uint16_t length) const
    {
        const uint8_t* fold = kLineOrderFold.bytes;
        uint32_t prefix;
        if (length >= 4) {
            prefix = static_cast<uint32_t>(fold[key[0]]) << 24 | fold[key[1]] << 16 |
                     fold[key[2]] << 8 | fold[key[3]];
        } else {
            prefix = 0;
            for (uint16_t i = 0; i < 4; ++i)
                prefix = prefix << 8 | (i < length ? fold[key[i]] : 0u);
        }
        return reverse ? ~prefix : prefix;
    }

    // How many times compare was called (the comparisons that prefixes did
    // not decide); for the measurements.
    mutable uint32_t comparisons = 0;

private:
    uint16_t skip;   // bytes before the key
    bool reverse;
};

template <class Pieces>
int16_t LineOrder::compare(Pieces& a, uint16_t lengthA, Pieces& b, uint16_t lengthB) const
{
    ++comparisons;
    lengthA = keyLength(lengthA);
    lengthB = keyLength(lengthB);
    int16_t result = lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
    uint16_t common = lengthA < lengthB ? lengthA : lengthB;
    const uint8_t* pa = nullptr;
    const uint8_t* pb = nullptr;
    uint16_t na = 0;
    uint16_t nb = 0;
    while (common != 0) {
        if ((na == 0 && !a.next(pa, na)) || (nb == 0 && !b.next(pb, nb)))
            return 0;
        uint16_t n = na < nb ? na : nb;
        if (n > common)
            n = common;
        // Lines this long often share long beginnings: equal bytes are
        // passed over four at a time, and only unequal ones folded.
        uint16_t i = 0;
        while (i < n) {
            if (n - i >= 4 && __builtin_memcmp(pa + i, pb + i, 4) == 0) {
                i = static_cast<uint16_t>(i + 4);
                continue;
            }
            const int16_t fa = kLineOrderFold.bytes[pa[i]];
            const int16_t fb = kLineOrderFold.bytes[pb[i]];
            if (fa != fb) {
                result = static_cast<int16_t>(fa - fb);
                return reverse ? static_cast<int16_t>(-result) : result;
            }
            ++i;
        }
        pa += n;
        pb += n;
        na = static_cast<uint16_t>(na - n);
        nb = static_cast<uint16_t>(nb - n);
        common = static_cast<uint16_t>(common - n);
    }
    return reverse ? static_cast<int16_t>(-result) : result;
}

#endif
