// The timer tick count: a 32-bit count of PC timer ticks since midnight
// (about 18.2 a second, 1573040 a day), read as one consistent value. On DOS
// it is the BIOS count at 0040:006Ch; on the host it comes from the system
// clock, and XMS_TICKS=START:STEP replaces it with a fake count for tests.
#ifndef TICK_SOURCE_H
#define TICK_SOURCE_H

#include <stdint.h>

// The PC timer ticks since midnight (one tick is 54.9 ms), read as one
// consistent value. Mind midnight, where the count starts again at 0:
// TicksBetween gives the ticks between two readings across it.
uint32_t TickPlatformRead();

// The count goes back to 0 at midnight, after this many ticks.
constexpr uint32_t kTicksPerDay = 1573040;

// Ticks from one reading to a later one, across midnight as well.
inline uint32_t TicksBetween(uint32_t first, uint32_t second)
{
    return second >= first ? second - first : second + kTicksPerDay - first;
}

#endif
