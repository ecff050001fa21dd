// The timer tick count the benchmark reads: a 32-bit count of PC timer ticks
// since midnight (about 18.2 a second, 1573040 a day), read as one consistent
// value. On DOS it is the BIOS count at 0040:006Ch.
#ifndef TICK_SOURCE_H
#define TICK_SOURCE_H

#include <stdint.h>

uint32_t TickPlatformRead();

#endif
