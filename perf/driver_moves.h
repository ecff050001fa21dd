// What the XMS driver was asked to move, counted where the calls reach it,
// apart from any count of the program's own: on DOS by the counting shim
// that the link puts on the far call for moves (dos_driver_moves.cpp), on
// the host from the stand-in driver's log (host_driver_moves.cpp). The
// measuring programs, XMSPERF and SORTMEAS, link it.
#ifndef DRIVER_MOVES_H
#define DRIVER_MOVES_H

#include <stdint.h>

struct DriverMoves {
    uint32_t moves = 0;   // calls of function 0Bh
    uint32_t bytes = 0;   // the lengths in their move records
};

DriverMoves CountedDriverMoves();

#endif
