// Far addresses on the host.
//
// A 64-bit process has no segments, so the host names conventional memory the
// way real mode does, through a small table of host regions: the segment of a
// far address selects a table entry (a host base address), the offset counts
// bytes from that base, and the bytes run on linearly from there, as they do
// from a real-mode segment:offset. An address less than 64 KB above an
// entry's base reuses that entry; otherwise a new entry begins at the address
// itself. The table holds kHostFarSlots entries and, once full, reuses the
// one named longest ago (naming an address again, or any address inside its
// region, counts as naming it), so a far address stays valid until
// kHostFarSlots - 1 other regions have been named after it. The XMS layer names
// the buffer and the move record just before each move and uses them at once.
#ifndef HOST_FAR_ADDRESS_H
#define HOST_FAR_ADDRESS_H

#include <stdint.h>

#include "xms_platform.h"

constexpr uint16_t kHostFirstSegment = 0x1000;
constexpr int kHostFarSlots = 256;

XmsFarAddress HostFarAddress(const void* bytes);

// The host bytes that segment:offset (segment in the high 16 bits) names, or
// null when the segment is not in the table.
uint8_t* HostResolveFarAddress(uint32_t segmentOffset);

#endif
