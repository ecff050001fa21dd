#include "line_order.h"

int16_t LineOrder::compareFrom(const uint8_t* a, uint16_t lengthA, const uint8_t* b,
                               uint16_t lengthB, uint16_t from) const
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
    const uint16_t common = lengthA < lengthB ? lengthA : lengthB;
    const uint16_t same =
        static_cast<uint16_t>(from + sameBytes(a + from, b + from, static_cast<uint16_t>(common - from)));
    int16_t result;
    if (same != common)
        result = static_cast<int16_t>(kLineOrderFold.bytes[a[same]] - kLineOrderFold.bytes[b[same]]);
    else
        result = lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
    return reverse ? static_cast<int16_t>(-result) : result;
}
