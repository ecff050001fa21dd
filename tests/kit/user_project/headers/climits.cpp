#include <climits>

int CheckClimits()
{
    return CHAR_BIT == 8 && SHRT_MAX == 32767 ? 1 : 0;
}
