// Fuzz target: arbitrary bytes as xmsbench's standard input. The real console
// loop runs over the stand-in driver with a tick count that advances one tick
// per reading, and must end at end of input (or at x) with every run reported
// whole, its payload given back and no driver error but a full machine's.
//
// Budget: a user may ask for 32767 elements times 32767 iterations, which is
// minutes of honest work. Before running, the harness replays the dialogue
// with the console's own parser and cuts the input before the first run that
// would take the input past kBudgetBytes of element and window traffic; the
// program then meets end of input there. See docs/reliability.md.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_console.h"
#include "console_in.h"
#include "console_out.h"
#include "scripted_console.h"
#include "standin_view.h"
#include "tick_source.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint64_t kBudgetBytes = 4u * 1024 * 1024;
constexpr uint32_t kMemoryKb = 4096;   // small enough that large arrays are refused

uint32_t ticks;

struct PlannedRun {
    int16_t count;
    int16_t itemSize;
};

[[noreturn]] void Fail(const std::string& what, const std::string& output)
{
    std::fprintf(stderr, "console fuzz: %s\n--- output (%zu bytes):\n%s\n", what.c_str(),
                 output.size(), output.c_str());
    std::abort();
}

// What a run may cost in bytes moved: every element operation of the four
// phases copies an item and may move up to three windows, and a window is
// less than twice the buffer (or one item when the item is larger).
uint64_t RunCost(int16_t itemSize, int16_t count, int16_t iterations, int16_t bufferSize)
{
    const uint64_t items = count > 0 ? static_cast<uint64_t>(count) : 0;
    const uint64_t passes = iterations > 0 ? static_cast<uint64_t>(iterations) : 0;
    uint64_t window = bufferSize > 0 ? 2 * static_cast<uint64_t>(bufferSize) : 0;
    if (window < static_cast<uint64_t>(itemSize))
        window = static_cast<uint64_t>(itemSize);
    return 4 * items * passes * (static_cast<uint64_t>(itemSize) + 3 * window) + 65536;
}

// Replays the console's dialogue over the input, one byte per read so that
// the bytes handed out are exactly those the parser has looked at, and returns
// how much of the input the budget allows: all of it, or up to the menu read
// before the first run it cannot afford.
size_t AffordableInput(const uint8_t* data, size_t size, std::vector<PlannedRun>& runs)
{
    static const int16_t kItemSizes[] = {10, 100, 1000, 10000};
    ScriptConsole(data, size, true);
    ConsoleOut quiet;
    ConsoleIn in(quiet);
    uint64_t spent = 0;
    for (;;) {
        const size_t menuAt = ScriptedConsoleBytesRead();
        char typed = 0;
        if (in.readChar(typed) != ConsoleIn::Result::read || typed == 'x' || typed == 'X')
            return size;
        const int8_t choice = static_cast<int8_t>(typed);
        if (choice < '1' || choice > '4')
            continue;
        int16_t count = 0;
        int16_t iterations = 0;
        int16_t bufferSize = 0;
        ConsoleIn::Result got = in.readNumber(count);
        if (got == ConsoleIn::Result::read)
            got = in.readNumber(iterations);
        if (got == ConsoleIn::Result::read)
            got = in.readNumber(bufferSize);
        if (got == ConsoleIn::Result::endOfInput)
            return size;
        if (got == ConsoleIn::Result::notANumber) {
            in.dropLine();
            continue;
        }
        const int16_t itemSize = kItemSizes[choice - '1'];
        spent += RunCost(itemSize, count, iterations, bufferSize);
        if (spent > kBudgetBytes)
            return menuAt;
        runs.push_back({count, itemSize});
    }
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void CheckTranscript(const std::string& output, const std::vector<PlannedRun>& runs)
{
    if (output.compare(0, 22, "XMS array speed test: ") != 0)
        Fail("no opening line", output);
    size_t at = 0;
    for (const PlannedRun& run : runs) {
        const std::string report = "\nAllocation of " + std::to_string(run.count) + " items of " +
                                   std::to_string(run.itemSize) + " bytes each ...\b\b\b";
        at = output.find(report, at);
        if (at == std::string::npos)
            Fail("missing report: " + report, output);
        at += report.size();
        const bool succeeded = output.compare(at, 9, "succeeded") == 0;
        if (!succeeded && output.compare(at, 6, "failed") != 0)
            Fail("neither succeeded nor failed", output);
        for (const char* label : {"Writing:     ", "Reading:     ", "Copying (1): ", "Copying (2): "}) {
            at = output.find(label, at);
            if (at == std::string::npos)
                Fail(std::string("missing row ") + label, output);
        }
        at = output.find("XMS status = ", at);
        if (at == std::string::npos)
            Fail("missing status line", output);
        at += 13;
        // No fault is injected here: the only error a run can meet is a full
        // machine (A0h from 0Fh), and only when its storage was refused.
        const bool zero = output.compare(at, 3, "0\n\n") == 0;
        const bool full = output.compare(at, 4, "A0\n\n") == 0;
        if (!zero && !(full && !succeeded))
            Fail("unexpected status line", output);
    }
    if (Occurrences(output, "\nAllocation of ") != runs.size() ||
        Occurrences(output, "XMS status = ") != runs.size())
        Fail("runs other than the " + std::to_string(runs.size()) + " the input asks for", output);
}

void CheckHeapGivenBack(const std::string& output)
{
    std::vector<HeaderView> headers;
    const std::string problem = WalkHeapHeaders(headers);
    if (!problem.empty())
        Fail("heap: " + problem, output);
    for (const HeaderView& h : headers)
        if (h.isFree == 0)
            Fail("a payload stayed in use at " + std::to_string(h.offset + 6), output);
    if (TheStandIn().handlesInUse() != 1)
        Fail("handles in use: " + std::to_string(TheStandIn().handlesInUse()), output);
    if (lastError != 0)
        Fail("an error code was left untaken", output);
}

}  // namespace

// A tick count that advances one tick per reading.
uint32_t TickPlatformRead()
{
    return ticks++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool machineSet = false;
    if (!machineSet) {
        ConfigureMachine(kMemoryKb, 4);
        TheStandIn().keepLog(false);
        machineSet = true;
    }
    std::vector<PlannedRun> runs;
    const size_t length = AffordableInput(data, size, runs);

    ScriptConsole(data, length);
    if (BenchConsole() != 0)
        Fail("nonzero exit status", ScriptedConsoleOutput());
    CheckTranscript(ScriptedConsoleOutput(), runs);
    CheckHeapGivenBack(ScriptedConsoleOutput());
    return 0;
}
