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
    int16_t compare(const uint8_t* a, uint16_t lengthA, const uint8_t* b, uint16_t lengthB) const
    {
        return compareFrom(a, lengthA, b, lengthB, 0);
    }
    // The same of two lines whose prefixes are equal: their keys agree in
    // their first four bytes, so only the rest is compared; when either key
    // is no longer than that, it lies in the prefix whole and the lengths
    // decide (the shorter is the other's beginning), with no byte compared.
    int16_t compareTied(const uint8_t* a, uint16_t lengthA, const uint8_t* b,
                        uint16_t lengthB) const
    {
        const uint16_t keyA = keyLength(lengthA);
        const uint16_t keyB = keyLength(lengthB);
        if (keyA <= 4 || keyB <= 4) {
            const int16_t result = keyA < keyB ? -1 : keyA > keyB ? 1 : 0;
            return reverse ? static_cast<int16_t>(-result) : result;
        }
        return compareFrom(a, lengthA, b, lengthB, 4);
    }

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
        const uint32_t prefix = FoldedPrefix(key, length);
        return reverse ? ~prefix : prefix;
    }
    // Whether the key is the whole line in the forward order: then prefix is
    // FoldedPrefix of the line, which a loop over many lines can call itself.
    bool plain() const { return skip == 0 && !reverse; }
    // The first four bytes folded, big-endian, 0 past the end.
    static uint32_t FoldedPrefix(const uint8_t* key, uint16_t length)
    {
        const uint8_t* fold = kLineOrderFold.bytes;
        uint32_t prefix;
        if (length >= 4) {
            prefix = static_cast<uint32_t>(fold[key[0]]) << 24 | fold[key[1]] << 16 |
                     fold[key[2]] << 8 | fold[key[3]];
        } else {
            prefix = 0;
            switch (length) {
            case 3:
                prefix = static_cast<uint32_t>(fold[key[2]]) << 8;
                [[fallthrough]];
            case 2:
                prefix |= static_cast<uint32_t>(fold[key[1]]) << 16;
                [[fallthrough]];
            case 1:
                prefix |= static_cast<uint32_t>(fold[key[0]]) << 24;
                break;
            default:
                break;
            }
        }
        return prefix;
    }

    // How many comparisons went on to the lines' bytes (those that
    // prefixes, codes and lengths did not decide); for the measurements.
    mutable uint32_t comparisons = 0;

    // Where the keys of lines a and b first differ as the order sees them,
    // from key byte `from` on (they agree before it): a key offset, or the
    // shorter key's length when it is the other's beginning.
    uint16_t firstDifference(const uint8_t* a, uint16_t lengthA, const uint8_t* b,
                             uint16_t lengthB, uint16_t from) const
    {
        const uint16_t keyA = keyLength(lengthA);
        const uint16_t keyB = keyLength(lengthB);
        const uint16_t common = keyA < keyB ? keyA : keyB;
        if (from >= common)
            return common;
        return static_cast<uint16_t>(from + sameBytes(a + keyStart(lengthA) + from,
                                                      b + keyStart(lengthB) + from,
                                                      static_cast<uint16_t>(common - from)));
    }

    // Codes of lines against the line w that went out last (offset-value
    // coding), for lines whose prefixes are equal: a line's code says where
    // its key first differs from w's (`at`, from firstDifference) and its
    // byte there, or that it ends there. Of two lines with equal prefixes,
    // each coded against w, the smaller code goes first: the one that agrees
    // with w longer, then the smaller byte. Equal codes: their keys agree one
    // byte past codeAt, and only the bytes from there can tell, unless
    // codeEnds (both keys end there: they are equal). A line whose prefix
    // is not w's has the code kOutsidePrefix instead, and so has every line
    // with its prefix: two such lines go on to the bytes past the prefix.
    // (kOutsidePrefix may equal a code, but a line with w's prefix and one
    // without never have equal prefixes.) Every code is less than kNoCode.
    static constexpr uint32_t kNoCode = 0xFFFFFFFF;
    static constexpr uint32_t kOutsidePrefix = static_cast<uint32_t>(0x1FFF - 3) << 9 | 1;
    uint32_t code(const uint8_t* line, uint16_t length, uint16_t at) const
    {
        return codeOf(at, valueAt(line, length, at));
    }
    static uint32_t codeOf(uint16_t at, uint16_t value)
    {
        return static_cast<uint32_t>(kMostAt - at) << 9 | value;
    }
    // The line's key byte at key offset `at` as codes order it: a smaller
    // value goes first, and a key that ends there has the least (the most
    // when reversed).
    uint16_t valueAt(const uint8_t* line, uint16_t length, uint16_t at) const
    {
        return keyValue(line + keyStart(length), keyLength(length), at);
    }
    // The same of a key (keyLength bytes at key).
    uint16_t keyValue(const uint8_t* key, uint16_t keyLength, uint16_t at) const
    {
        const uint16_t value =
            at < keyLength ? static_cast<uint16_t>(1 + kLineOrderFold.bytes[key[at]]) : 0;
        return reverse ? static_cast<uint16_t>(256 - value) : value;
    }
    static uint16_t codeAt(uint32_t code) { return static_cast<uint16_t>(kMostAt - (code >> 9)); }
    bool codeEnds(uint32_t code) const { return (code & 0x1FF) == (reverse ? 256u : 0u); }

    // The first of n bytes at a and b that differ as the order sees them:
    // how many come before it (n when all are equal). Equal bytes are passed
    // over four at a time, and only bytes that differ are folded: lines
    // share long beginnings.
    static uint16_t sameBytes(const uint8_t* a, const uint8_t* b, uint16_t n)
    {
        const uint8_t* fold = kLineOrderFold.bytes;
        uint16_t i = 0;
        for (;;) {
            while (n - i >= 4 && Word(a + i) == Word(b + i))
                i = static_cast<uint16_t>(i + 4);
            const uint16_t end = n - i > 4 ? static_cast<uint16_t>(i + 4) : n;
            for (; i < end; ++i)
                if (fold[a[i]] != fold[b[i]])
                    return i;
            if (i == n)
                return n;
        }
    }

private:
    static constexpr uint16_t kMostAt = 0x1FFF;   // above every key offset

    static uint32_t Word(const uint8_t* bytes)
    {
        uint32_t word;
        __builtin_memcpy(&word, bytes, 4);
        return word;
    }
    // Keys from their byte `from` on, which both have.
    int16_t compareFrom(const uint8_t* a, uint16_t lengthA, const uint8_t* b, uint16_t lengthB,
                        uint16_t from) const;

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
        if (const uint16_t same = sameBytes(pa, pb, n); same != n) {
            const int16_t c = static_cast<int16_t>(kLineOrderFold.bytes[pa[same]] -
                                                   kLineOrderFold.bytes[pb[same]]);
            return reverse ? static_cast<int16_t>(-c) : c;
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
