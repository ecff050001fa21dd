// What the XMS driver was asked to move, counted where the calls reach it,
// apart from the sort's own count: on DOS by wrapping the far call into the
// driver at link time, on the host by the stand-in driver itself.
#ifndef DRIVER_MOVES_H
#define DRIVER_MOVES_H

#include <stdint.h>

struct DriverMoves {
    uint32_t moves = 0;   // calls of function 0Bh
    uint32_t bytes = 0;   // the lengths in their move records
};

DriverMoves CountedDriverMoves();

#endif
