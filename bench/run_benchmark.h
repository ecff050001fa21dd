// One benchmark run: builds an XmsArray<T>, reports whether its storage was
// obtained, times four access patterns over it with the timer tick count and
// writes a row for each.
#ifndef RUN_BENCHMARK_H
#define RUN_BENCHMARK_H

#include <stdint.h>

#include "benchmark_report.h"
#include "console_out.h"
#include "console_platform.h"
#include "dos_runtime.h"
#include "tick_source.h"
#include "xms.h"
#include "xms_array.h"

// Frames: each run and each phase has its own (noinline), so that an item
// type's temporaries (10000 bytes for Item10000) take stack only while they
// are in use. In DOS's 64-KB data segment the stack and the window buffer's
// heap share the room, and the heap keeps a fixed margin below the stack.

// A phase body is inlined into its phase's loop, so that an element access
// there costs what the array's hit path costs and no call.
#define XMS_HOT_BODY __attribute__((always_inline))

// Works out a phase's figures from its two tick readings and writes its row.
// A function of its own, so that the phase's loop shares its frame with no
// floating-point value (whose alignment would cost the loop a register).
inline __attribute__((noinline)) void ReportPhase(uint32_t first, uint32_t second,
                                                  int16_t count, int16_t iterations,
                                                  int16_t itemSize)
{
    const int32_t elapsed = PhaseElapsedMs(first, second);
    const double perItem = TimePerItemUs(elapsed, iterations, count);
    WritePhaseRow(elapsed, perItem, TimePerByteUs(perItem, itemSize));
}

// Ctrl-C and Ctrl-Break. DOS looks for them only at console input and
// output, and a phase has none (with both streams redirected, no part of the
// program has): so a phase looks itself (DosCheckBreakEachTick) after
// every run of this many elements, across passes. A run copies or moves
// about 64 KB, so that the look comes several times a second even on a 386.
// The look asks DOS at most once a timer tick and otherwise costs a few instructions:
// with the call of the run, a fraction of a percent of what the run's
// elements cost, for every item size (six 10000-byte items to a run).
inline int16_t ElementsBetweenLooks(int32_t bytesPerElement)
{
    const int32_t elements = 65536 / bytesPerElement;
    return static_cast<int16_t>(elements > 0 ? elements : 1);
}

// The body for elements i to stop - 1 (i >= 0, i < stop), in a frame of
// its own, so that the loop has the registers to itself: the index, the
// array and the item stay in registers as in a loop with nothing around it.
template <class Body>
__attribute__((noinline)) void RunElements(Body body, int16_t i, int16_t stop)
{
    // The loop tests at its end only (a size-optimizing build would test at
    // the top and jump back), which saves a jump per element. The index
    // counts up from 0: told so, the subscript's test for a negative index
    // goes.
    if (i < 0)
        __builtin_unreachable();
    int32_t at = i;
    do
        body(static_cast<int16_t>(at));
    while (++at < stop);
}

// One timed phase: the label is written and flushed before the first
// reading, and nothing is formatted or written until after the second.
template <class Body>
__attribute__((noinline)) void TimedPhase(const char* label, int16_t count, int16_t iterations,
                                          int16_t itemSize, int16_t betweenLooks, Body body)
{
    ConsoleOut& out = TheConsole();
    out << label;
    out.flush();
    const uint32_t first = TickPlatformRead();
    int16_t untilLook = betweenLooks;   // elements, or passes over none
    for (int16_t pass = iterations; pass > 0; --pass) {
        if (count <= 0) {
            if (--untilLook == 0) {
                DosCheckBreakEachTick();
                untilLook = betweenLooks;
            }
            continue;
        }
        int16_t i = 0;
        do {
            const int16_t stop = count - i > untilLook ? static_cast<int16_t>(i + untilLook) : count;
            untilLook = static_cast<int16_t>(untilLook - (stop - i));
            RunElements(body, i, stop);
            i = stop;
            if (untilLook == 0) {
                DosCheckBreakEachTick();
                untilLook = betweenLooks;
            }
        } while (i < count);
    }
    const uint32_t second = TickPlatformRead();
    ReportPhase(first, second, count, iterations, itemSize);
}

// item only selects T and is never read.
template <class T>
__attribute__((noinline)) void RunBenchmark(T item, int16_t count, int16_t bufferSize, int16_t iterations)
{
    (void)item;
    ConsoleOut& out = TheConsole();
    out << "\nAllocation of " << int32_t{count} << " items of " << int32_t{sizeof(T)}
        << " bytes each ...";
    out.flush();

    XmsArray<T> array(count, bufferSize);
    const int32_t freeBytes = XmsLargestFree();
    out << "\b\b\b" << (array.usable ? "succeeded" : "failed") << "\n"
        << freeBytes << " bytes of XMS free, buffer size = " << int32_t{bufferSize} << " bytes\n";
    out.flush();
    out << "\n";
    out.flush();

    out << "             Elapsed (ms)  Time per item (" << kConsoleMicroSign << "s)  Time per byte ("
        << kConsoleMicroSign << "s)\n";
    out.flush();

    T own = {};   // the run's own item: source of the writes, target of the reads
    const int16_t size = sizeof(T);
    const int32_t last = static_cast<int16_t>(count - 1);
    // Copying (2) moves three windows an element (window 0 back, the last
    // one's in, window 0 in) when the last element lies outside window 0.
    const int32_t copyBytes = array.usable && last > array.window->mask
                                  ? size + 3 * array.window->windowBytes
                                  : size;
    const int16_t hits = ElementsBetweenLooks(size);
    TimedPhase("Writing:     ", count, iterations, size, hits,
               [&](int16_t i) XMS_HOT_BODY { array[i] = own; });
    // own = array[i], copied once: from the window straight into own.
    TimedPhase("Reading:     ", count, iterations, size, hits,
               [&](int16_t i) XMS_HOT_BODY { array[i].readInto(own); });
    TimedPhase("Copying (1): ", count, iterations, size, hits,
               [&](int16_t) XMS_HOT_BODY { array[0] = array[0]; });
    TimedPhase("Copying (2): ", count, iterations, size, ElementsBetweenLooks(copyBytes),
               [&](int16_t) XMS_HOT_BODY { array[0] = array[last]; });
}

#endif
