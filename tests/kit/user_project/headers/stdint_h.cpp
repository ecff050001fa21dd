#include <stdint.h>

int CheckStdintH()
{
    return INT16_MAX == 32767 && sizeof(int32_t) == 4 ? 1 : 0;
}
