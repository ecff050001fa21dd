#include "line_order.h"

int16_t LineOrder::compare(const uint8_t* a, uint16_t lengthA, const uint8_t* b,
                           uint16_t lengthB) const
{
    ++comparisons;
    if (skip != 0) {
        // Keys start after `skip` bytes; a shorter line has an empty key.
        const uint16_t skipA = lengthA < skip ? lengthA : skip;
        const uint16_t skipB = lengthB < skip ? lengthB : skip;
        a += skipA;
        b += skipB;
        lengthA = static_cast<uint16_t>(lengthA - skipA);
        lengthB = static_cast<uint16_t>(lengthB - skipB);
    }
    int16_t result = lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
    const uint8_t* end = a + (lengthA < lengthB ? lengthA : lengthB);
    while (a != end) {
        const int16_t fa = kLineOrderFold.bytes[*a++];
        const int16_t fb = kLineOrderFold.bytes[*b++];
        if (fa != fb) {
            result = static_cast<int16_t>(fa - fb);
            break;
        }
    }
    return reverse ? static_cast<int16_t>(-result) : result;
}

int16_t LineOrder::compare(KeyPieces& a, uint16_t lengthA, KeyPieces& b, uint16_t lengthB) const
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
