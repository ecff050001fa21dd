#include <stddef.h>

int CheckStddefH()
{
    const ptrdiff_t d = 2;
    return sizeof(size_t) >= 4 && d == 2 ? 1 : 0;
}
