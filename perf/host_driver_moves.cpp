// The host side: the stand-in driver counts the moves it is asked for.
#include "driver_moves.h"
#include "standin_driver.h"

DriverMoves CountedDriverMoves()
{
    DriverMoves counted;
    counted.moves = static_cast<uint32_t>(TheStandIn().callCount(StandInDriver::kMove));
    counted.bytes = static_cast<uint32_t>(TheStandIn().moveBytes());
    return counted;
}
