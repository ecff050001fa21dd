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
