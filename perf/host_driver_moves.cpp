// The host side: the stand-in driver logs every move it performs.
#include "driver_moves.h"
#include "standin_driver.h"

DriverMoves CountedDriverMoves()
{
    DriverMoves counted;
    for (const StandInCall& call : TheStandIn().callsOf(StandInDriver::kMove)) {
        ++counted.moves;
        counted.bytes += call.move.length;
    }
    return counted;
}
