// DOS benchmark (XMSPERF.EXE): the windowed XMS array beside a plain array in
// conventional memory and a naive XMS array, over the four access patterns of
// xmsbench, timed with the BIOS tick. Each figure repeats passes until it
// spans at least kMinTicks ticks. Prints CSV on standard output:
//   impl,item,buffer,window,phase,count,passes,ticks,us_per_item,moves_per_pass,predicted_moves
// "XMSPERF QUICK" runs one tick per figure and a few sizes, to prove it works.
//
// The program is linked with --wrap on the driver's far call, so that it
// counts the moves (function 0Bh) that really reach the driver.
#include "../bench/items.h"
#include "compared_arrays.h"
#include "console_out.h"
#include "dos_command_line.h"
#include "tick_source.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

uint32_t driverMoves;

uint32_t minTicks = 18;   // about a second
bool quick = false;

}  // namespace

// The linker sends the library's calls here (--wrap); the real call follows.
void RealCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__real__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");
void CountingCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__wrap__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");

void CountingCallEntry(XmsFarAddress entry, XmsRegisters& regs)
{
    if ((regs.ax >> 8) == kXmsMove)
        ++driverMoves;
    RealCallEntry(entry, regs);
}

namespace {

uint32_t Elapsed(uint32_t first)
{
    const uint32_t now = TickPlatformRead();
    return now >= first ? now - first : now + 1573040u - first;
}

template <class Array, class T>
void Measure(const char* impl, int16_t buffer, int16_t windowBytes, Array& array, int32_t count,
             Phase phase, int32_t predicted)
{
    ConsoleOut& out = TheConsole();
    T item = {};
    RunPass(array, phase, count, item);   // the phase's steady state
    const uint32_t movesBefore = driverMoves;
    uint32_t passes = 0;
    const uint32_t first = TickPlatformRead();
    uint32_t ticks = 0;
    do {
        RunPass(array, phase, count, item);
        ++passes;
        ticks = Elapsed(first);
    } while (ticks < minTicks);
    const double usPerItem = static_cast<double>(ticks) * 55000.0 / passes / count;
    const double movesPerPass = static_cast<double>(driverMoves - movesBefore) / passes;
    out << impl << "," << int32_t{sizeof(T)} << "," << int32_t{buffer} << ","
        << int32_t{windowBytes} << "," << PhaseName(phase) << "," << count << ","
        << static_cast<int32_t>(passes) << "," << static_cast<int32_t>(ticks) << ",";
    out.setFixed(3);
    out << usPerItem << ",";
    out.setFixed(2);
    out << movesPerPass << "," << predicted << "\n";
    out.flush();
}

template <class T>
void MeasureItem(int32_t count)
{
    const int16_t buffers[] = {256, 1024, 4096, 16384, 32767};
    for (const Phase phase : kPhases) {
        {
            PlainArray<T> plain(count);
            if (plain.usable)
                Measure<PlainArray<T>, T>("plain", 0, 0, plain, count, phase, 0);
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
    // Counts that the plain array can hold in the data segment's heap.
    MeasureItem<Item10>(quick ? 300 : 2000);
    MeasureItem<Item100>(quick ? 30 : 200);
    if (!quick) {
        MeasureItem<Item1000>(20);
        MeasureItem<Item10000>(2);
    }
    out.flush();
    return 0;
}
