// DOS benchmark (XMSPERF.EXE): the windowed XMS array beside a plain array in
// conventional memory and a naive XMS array, over the four access patterns of
// xmsbench, timed with the BIOS tick; then what one call of the layer's
// copies costs. Each figure starts on a tick and repeats passes until it
// spans at least minTicks ticks. Prints CSV on standard output:
//   impl,item,buffer,window,phase,count,passes,ticks,us_per_item,moves_per_pass,predicted_moves
// The call figures have impl "call", the bytes moved as item, the calls per
// pass as count and the time per call as us_per_item; their phases:
//   empty        a function with the copies' arguments that does nothing
//   copyToXms    XmsCopyToXms of 2 bytes, one driver move per call
//   copyFromXms  XmsCopyFromXms of 2 bytes, one driver move per call
//   entryEmpty   a function with XmsPlatformCallEntry's arguments doing nothing
//   entry        XmsPlatformCallEntry with function 00h (the driver's version)
// "XMSPERF QUICK" runs one tick per figure and a few sizes, to prove it works.
//
// It counts the moves (function 0Bh) that really reach the driver with the
// counting shim (driver_moves.h), which the link puts on their way.
#include "items.h"
#include "compared_arrays.h"
#include "console_out.h"
#include "dos_runtime.h"
#include "driver_moves.h"
#include "tick_source.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

uint32_t minTicks = 18;   // about a second
bool quick = false;

uint32_t Elapsed(uint32_t first)
{
    return TicksBetween(first, TickPlatformRead());
}

// Waits for the tick count to change and returns the new count: a figure
// that starts there is timed from the start of a tick, not from somewhere
// inside one, so the last pass's overshoot is its only error.
uint32_t NextTick()
{
    const uint32_t now = TickPlatformRead();
    uint32_t next = now;
    while (next == now)
        next = TickPlatformRead();
    return next;
}

// Repeats pass() from the start of a tick until minTicks have passed.
template <class Pass>
void TimePasses(Pass pass, uint32_t& passes, uint32_t& ticks)
{
    passes = 0;
    const uint32_t first = NextTick();
    do {
        pass();
        ++passes;
        ticks = Elapsed(first);
    } while (ticks < minTicks);
}

void WriteRow(const char* impl, int32_t item, int32_t buffer, int32_t window, const char* phase,
              int32_t count, uint32_t passes, uint32_t ticks, double movesPerPass,
              int32_t predicted)
{
    ConsoleOut& out = TheConsole();
    const double usPerItem = static_cast<double>(ticks) * 55000.0 / passes / count;
    out << impl << "," << item << "," << buffer << "," << window << "," << phase << "," << count
        << "," << static_cast<int32_t>(passes) << "," << static_cast<int32_t>(ticks) << ",";
    out.setFixed(3);
    out << usPerItem << ",";
    out.setFixed(2);
    out << movesPerPass << "," << predicted << "\n";
    out.flush();
}

template <class Array, class T>
void Measure(const char* impl, int16_t buffer, int16_t windowBytes, Array& array, int32_t count,
             Phase phase, int32_t predicted)
{
    T item = {};
    RunPass(array, phase, count, item);   // the phase's steady state
    const uint32_t movesBefore = CountedDriverMoves().moves;
    uint32_t passes = 0;
    uint32_t ticks = 0;
    TimePasses([&] { RunPass(array, phase, count, item); }, passes, ticks);
    WriteRow(impl, int32_t{sizeof(T)}, buffer, windowBytes, PhaseName(phase), count, passes, ticks,
             static_cast<double>(CountedDriverMoves().moves - movesBefore) / passes, predicted);
}

template <class T>
void MeasureItem(int32_t plainCount, int32_t count)
{
    const int16_t buffers[] = {256, 1024, 4096, 16384, 32767};
    for (const Phase phase : kPhases) {
        {
            PlainArray<T> plain(plainCount);
            if (plain.usable)
                Measure<PlainArray<T>, T>("plain", 0, 0, plain, plainCount, phase, 0);
        }
        {
            NaiveXmsArray<T> naive(count);
            if (naive.usable)
                Measure<NaiveXmsArray<T>, T>("naive", 0, 0, naive, count, phase,
                                             NaiveMovesPerPass(phase, count));
        }
        for (const int16_t buffer : buffers) {
            if (quick && buffer != 32767)
                continue;
            XmsArray<T> windowed(count, buffer);
            if (windowed.usable)
                Measure<XmsArray<T>, T>(
                    "windowed", buffer, windowed.window->windowBytes, windowed, count, phase,
                    WindowedMovesPerPass(phase, count, windowed.window->mask + 1));
        }
    }
}

// The call figures. Each loop differs from its empty twin only in the
// function it calls, so the difference of their times is what that function
// costs beyond a call that returns at once.
__attribute__((noipa)) void NoCopy(XmsFarAddress, int32_t, int16_t) {}
__attribute__((noipa)) void NoEntry(XmsFarAddress, XmsRegisters&) {}

template <void (*Copy)(XmsFarAddress, int32_t, int16_t)>
__attribute__((noinline)) void CopyCalls(XmsFarAddress buffer, int32_t offset, int32_t calls)
{
    for (int32_t i = 0; i < calls; ++i)
        Copy(buffer, offset, 2);
}

template <void (*Call)(XmsFarAddress, XmsRegisters&)>
__attribute__((noinline)) void EntryCalls(XmsFarAddress entry, int32_t calls)
{
    // DS named explicitly: the call then runs every instruction of its path.
    XmsRegisters regs = {};
    regs.ds = XmsPlatformFarAddress(&regs).segment;
    for (int32_t i = 0; i < calls; ++i) {
        regs.eax = 0;   // function 00h: the driver's version, no move
        Call(entry, regs);
    }
}

template <class Pass>
void MeasureCalls(const char* phase, int32_t calls, int32_t predicted, Pass pass)
{
    const uint32_t movesBefore = CountedDriverMoves().moves;
    uint32_t passes = 0;
    uint32_t ticks = 0;
    TimePasses([&] { pass(calls); }, passes, ticks);
    WriteRow("call", 2, 0, 0, phase, calls, passes, ticks,
             static_cast<double>(CountedDriverMoves().moves - movesBefore) / passes, predicted);
}

void MeasureCallCosts()
{
    const int32_t payload = XmsHeapAlloc(2);
    if (payload == 0)
        return;
    uint8_t bytes[2] = {0, 0};
    const XmsFarAddress buffer = XmsPlatformFarAddress(bytes);
    const int32_t calls = 100;
    MeasureCalls("empty", calls, 0, [&](int32_t n) { CopyCalls<NoCopy>(buffer, payload, n); });
    MeasureCalls("copyToXms", calls, calls,
                 [&](int32_t n) { CopyCalls<XmsCopyToXms>(buffer, payload, n); });
    MeasureCalls("copyFromXms", calls, calls,
                 [&](int32_t n) { CopyCalls<XmsCopyFromXms>(buffer, payload, n); });
    MeasureCalls("entryEmpty", calls, 0, [&](int32_t n) { EntryCalls<NoEntry>(XmsState.driverEntry, n); });
    MeasureCalls("entry", calls, 0,
                 [&](int32_t n) { EntryCalls<XmsPlatformCallEntry>(XmsState.driverEntry, n); });
    XmsHeapFree(payload);
}

}  // namespace

int main()
{
    char line[16];
    DosCommandLine(line, sizeof line);
    quick = line[0] == 'Q' || line[0] == 'q';
    if (quick)
        minTicks = 1;

    ConsoleOut& out = TheConsole();
    out << "impl,item,buffer,window,phase,count,passes,ticks,us_per_item,moves_per_pass,"
           "predicted_moves\n";
    // The plain array gets what the data segment's heap can hold (40 KB); the
    // XMS arrays twice the items of the largest window, so that every figure
    // makes the moves per item of an array that spans many windows.
    MeasureItem<Item10>(quick ? 300 : 4000, quick ? 300 : 4096);
    MeasureItem<Item100>(quick ? 30 : 400, quick ? 30 : 512);
    if (!quick) {
        MeasureItem<Item1000>(40, 64);
        MeasureItem<Item10000>(4, 4);
    }
    MeasureCallCosts();
    out.flush();
    return 0;
}
