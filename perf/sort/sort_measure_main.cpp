// SORTMEAS (host: sort_measure): XMSSORT's sort, with its settings and in the
// conventional memory XMSSORT would have, made on a file and measured.
//   SORTMEAS IN OUT [PROFILE]
//                     sorts file IN into file OUT as XMSSORT does (the
//                     platform's line ends, binary output) and prints one
//                     line of CSV:
//                     lines,input_bytes,memory,runs,merges,compactions,
//                     merged_bytes,final_runs,comparisons,moves,bytes_moved,
//                     driver_moves,driver_bytes,ticks,segments,peak_blocks,
//                     tie_comparisons,ticks_forming,ticks_merging,ticks_last,
//                     spills,disk_moves,disk_bytes
//                     (driver_*: counted where the calls reach the driver,
//                     the heap's own header moves included; ticks: BIOS
//                     timer ticks the sort took; spills and disk_*: the
//                     temporary file, made where XMSSORT makes it, when
//                     extended memory is full). With PROFILE (DOS only)
//                     the sort is sampled and a line "P,address,samples"
//                     follows for each code address with samples (address
//                     -1: outside the program's code; sort_profiler.h).
//   SORTMEAS TICKS    prints the BIOS tick count, to time XMSSORT itself
// Exit status 0, or 1 when the sort failed (its error's number is printed).
#include "console_out.h"
#include "dos_runtime.h"
#include "driver_moves.h"
#include "external_sort.h"
#include "handle_streams.h"
#include "sort_plan.h"
#include "sort_profiler.h"
#include "temporary_file.h"
#include "tick_source.h"
#include "xms.h"

namespace {

bool Is(const char* word, const char* name)
{
    for (; *name != '\0'; ++word, ++name)
        if ((*word >= 'a' && *word <= 'z' ? *word - 32 : *word) != *name)
            return false;
    return *word == '\0';
}

void PrintSamples(int32_t address, uint32_t samples)
{
    TheConsole() << "P," << address << "," << static_cast<int32_t>(samples) << "\n";
}

}  // namespace

int main()
{
    ConsoleOut& out = TheConsole();
    if (DosArgCount() == 1 && Is(DosArg(0), "TICKS")) {
        out << static_cast<int32_t>(TickPlatformRead()) << "\n";
        out.flush();
        return 0;
    }
    int16_t in = -1;
    int16_t to = -1;
    const bool profile = DosArgCount() == 3 && Is(DosArg(2), "PROFILE");
    if ((DosArgCount() != 2 && !profile) || DosOpen(DosArg(0), kDosReadOnly, in) != 0 ||
        DosCreate(DosArg(1), 0, to) != 0) {
        out << "usage: SORTMEAS IN OUT [PROFILE] | TICKS\n";
        out.flush();
        return 2;
    }
    const uint16_t memoryBytes = DosHeapAvailable();
    uint8_t* memory = static_cast<uint8_t*>(DosAlloc(memoryBytes));
    HandleInput input(in);
    HandleOutput output(to);
    SortStats stats;
    SortSettings settings;
    settings.lineEnd = DosTextLineEnd();
    int32_t size = -1;
    int32_t start = 0;
    if (DosSeek(in, 0, kDosSeekEnd, size) != 0 || DosSeek(in, 0, kDosSeekStart, start) != 0)
        size = -1;
    TemporaryFile spill;
    settings.spill = &spill;
    settings.space = BlockSpace::LimitsFor(0);
    if (size > 0 && XmsInit() != 0 &&
        PlanSort(in, static_cast<uint32_t>(size), settings, spill, memory, memoryBytes)
                .result.error != SortError::none) {
        out << "the input does not fit\n";
        out.flush();
        return 1;
    }
    if (profile && !SortProfilerStart()) {
        out << "no profile: the host has none, or DOS has no memory for it\n";
        out.flush();
        return 2;
    }
    const uint32_t first = TickPlatformRead();
    const SortResult result = ExternalSort(settings, memory, memoryBytes, input, output, stats);
    const uint32_t last = TickPlatformRead();
    SortProfilerStop();
    DosClose(to);
    spill.remove();
    const DriverMoves driver = CountedDriverMoves();
    if (result.error != SortError::none) {
        out << "sort failed: " << int32_t{static_cast<uint8_t>(result.error)} << "\n";
        out.flush();
        return 1;
    }
    const uint32_t ticks = TicksBetween(first, last);
    const uint32_t figures[] = {stats.lines, stats.inputBytes, memoryBytes, stats.runs,
                                stats.merges, stats.compactions, stats.mergedBytes,
                                stats.finalRuns, stats.comparisons, stats.moves,
                                stats.bytesMoved, driver.moves, driver.bytes, ticks,
                                stats.segments, stats.peakBlocks, stats.tieComparisons,
                                stats.ticksForming, stats.ticksMerging, stats.ticksLast,
                                stats.spills, stats.diskMoves, stats.diskBytesMoved};
    for (uint32_t i = 0; i < sizeof figures / sizeof figures[0]; ++i)
        out << (i == 0 ? "" : ",") << static_cast<int32_t>(figures[i]);
    out << "\n";
    if (profile)
        SortProfilerReport(PrintSamples);
    out.flush();
    return 0;
}
