// Compiled by the item-size limit test with ITEM_BYTES set: an XmsArray of
// items that size. 32766 bytes must compile; 32767 must not, since the
// window of one odd-sized item moves one byte more and 32768 is not a 16-bit
// move length.
#include <stdint.h>

#include "xms_array.h"

struct Item {
    uint8_t bytes[ITEM_BYTES];
};

void Use(XmsArray<Item>& array)
{
    array[0] = Item{};
}
