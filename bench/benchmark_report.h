// The figures of one timed phase and the row that shows them.
#ifndef BENCHMARK_REPORT_H
#define BENCHMARK_REPORT_H

#include <stdint.h>

// Milliseconds between two tick readings, each tick counted as 55 ms. A
// phase that spans midnight gets a day's ticks added to the difference.
int32_t PhaseElapsedMs(uint32_t first, uint32_t second);

// elapsed * 1000 / iterations / count in that order; 0 when either is 0, and
// never a negative zero.
double TimePerItemUs(int32_t elapsedMs, int16_t iterations, int16_t count);

// perItem / itemSize, likewise never a negative zero.
double TimePerByteUs(double perItemUs, int16_t itemSize);

// Writes the three right-aligned fields of a row (7, 18 and 20 wide) and a
// line end, and flushes.
void WritePhaseRow(int32_t elapsedMs, double perItemUs, double perByteUs);

#endif
