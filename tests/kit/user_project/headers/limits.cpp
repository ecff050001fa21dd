#include <limits>

#include <stdint.h>

int CheckLimits()
{
    return std::numeric_limits<int16_t>::max() == 32767 &&
                   std::numeric_limits<uint32_t>::max() == 0xFFFFFFFFu
               ? 1
               : 0;
}
