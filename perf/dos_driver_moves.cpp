// The DOS side: the link (--wrap=XmsPlatformCallMove, which the library
// dos_driver_moves gives every program that links it) sends the XMS
// library's moves here, on their way to the driver's far call. As a tail
// call this adds a few instructions to each move.
#include "driver_moves.h"
#include "xms_platform.h"

namespace {

DriverMoves counted;

}  // namespace

uint16_t RealCallMove(XmsFarAddress entry, const void* record, uint8_t& errorCode) __asm__(
    "__real_XmsPlatformCallMove");
uint16_t CountingCallMove(XmsFarAddress entry, const void* record, uint8_t& errorCode) __asm__(
    "__wrap_XmsPlatformCallMove");

uint16_t CountingCallMove(XmsFarAddress entry, const void* record, uint8_t& errorCode)
{
    ++counted.moves;
    // The move record's first field is the 32-bit length, little-endian.
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    counted.bytes += static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                           static_cast<uint32_t>(bytes[3]) << 24);
    return RealCallMove(entry, record, errorCode);
}

DriverMoves CountedDriverMoves()
{
    return counted;
}
