// Fuzz target: arbitrary bytes as xmsbench's standard input. The real console
// loop runs over the stand-in driver with a tick count that advances one tick
// per reading, and must end at end of input (or at x) with every run reported
// whole, its payload given back and no driver error but a full machine's.
//
// The transcript is checked against a reading of the input made here, by a
// parser of this file's own (DialogueOracle), not by the console's: the menu,
// every invalid choice and unreadable number, each run's report and rows, and
// the line end at end of input, in order. Only the free-memory figures and
// whether an allocation fits the small machine are left open.
//
// Budget: a user may ask for 32767 elements times 32767 iterations, which is
// minutes of honest work. The oracle cuts the input before the first run that
// would take the input past kBudgetBytes of element and window traffic; the
// program then meets end of input there. See docs/reliability.md.
//
// Every input starts on a fresh machine with a freshly bound layer, so that
// an input found in a campaign fails the same way when replayed alone.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_console.h"
#include "scripted_console.h"
#include "standin_view.h"
#include "tick_source.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint64_t kBudgetBytes = 4u * 1024 * 1024;
constexpr uint32_t kMemoryKb = 4096;   // small enough that large arrays are refused

uint32_t ticks;

[[noreturn]] void Fail(const std::string& what, const std::string& output)
{
    std::fprintf(stderr, "console fuzz: %s\n--- output (%zu bytes):\n%s\n", what.c_str(),
                 output.size(), output.c_str());
    std::abort();
}

// What the dialogue does with the input, as its rules say: white space
// before each item; a choice is one byte; a number is an optional sign, then
// 0x or 0X with at least one hexadecimal digit, or 0 and octal digits, or
// decimal digits, and only its low 16 bits count.
struct Event {
    enum Kind { invalidChoice, invalidNumber, run } kind;
    int promptsShown = 0;   // invalidNumber: the prompts written before it
    int itemSize = 0;       // run: the choice's item size and the three numbers
    int16_t count = 0;
    int16_t iterations = 0;
    int16_t bufferSize = 0;
    size_t menuAt = 0;      // where the input stood when the menu was shown
};

struct Dialogue {
    std::vector<Event> events;
    bool endedByInput = false;   // false: left with x or X
    int promptsAtEnd = 0;        // the prompts written before the input ended
};

class DialogueOracle {
public:
    DialogueOracle(const uint8_t* d, size_t n) : data(d), size(n) {}

    Dialogue read()
    {
        Dialogue dialogue;
        for (;;) {
            const size_t menuAt = at;
            skipBlanks();
            if (at == size) {
                dialogue.endedByInput = true;
                return dialogue;
            }
            const uint8_t choice = data[at++];
            if (choice == 'x' || choice == 'X')
                return dialogue;
            if (choice < '1' || choice > '4') {   // bytes of 80h and above included
                dialogue.events.push_back({Event::invalidChoice});
                dialogue.events.back().menuAt = menuAt;
                continue;
            }
            Event e = {Event::run};
            e.menuAt = menuAt;
            e.itemSize = choice == '1' ? 10 : choice == '2' ? 100 : choice == '3' ? 1000 : 10000;
            int16_t* numbers[3] = {&e.count, &e.iterations, &e.bufferSize};
            Outcome outcome = Outcome::number;
            for (int i = 0; i < 3 && outcome == Outcome::number; ++i) {
                e.promptsShown = i + 1;
                outcome = number(*numbers[i]);
            }
            if (outcome == Outcome::end) {
                dialogue.endedByInput = true;
                dialogue.promptsAtEnd = e.promptsShown;
                return dialogue;
            }
            if (outcome == Outcome::unreadable) {
                e.kind = Event::invalidNumber;
                // The rest of the line: up to LF or CR, either of which ends it.
                while (at < size && data[at] != '\n' && data[at] != '\r')
                    ++at;
                at += at < size;
            }
            dialogue.events.push_back(e);
        }
    }

private:
    enum class Outcome { number, unreadable, end };

    static bool Blank(uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    static int Digit(uint8_t c, int base)
    {
        int v = 99;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            v = (c | 0x20) - 'a' + 10;
        return v < base ? v : -1;
    }
    int byteAt(size_t i) const { return i < size ? data[i] : -1; }

    void skipBlanks()
    {
        while (at < size && Blank(data[at]))
            ++at;
    }

    Outcome number(int16_t& value)
    {
        skipBlanks();
        if (at == size)
            return Outcome::end;
        bool negative = false;
        if (data[at] == '+' || data[at] == '-')
            negative = data[at++] == '-';
        int base = 10;
        if (byteAt(at) == '0') {
            base = 8;
            if ((byteAt(at + 1) == 'x' || byteAt(at + 1) == 'X') && at + 2 < size &&
                Digit(data[at + 2], 16) >= 0) {
                base = 16;
                at += 2;
            }
        }
        if (at == size)
            return Outcome::end;
        if (Digit(data[at], base) < 0)
            return Outcome::unreadable;
        // Only the low 16 bits are kept, so they are all that is summed.
        uint16_t low = 0;
        for (int d; at < size && (d = Digit(data[at], base)) >= 0; ++at)
            low = static_cast<uint16_t>(low * base + d);
        value = static_cast<int16_t>(negative ? static_cast<uint16_t>(0x10000 - low) : low);
        return Outcome::number;
    }

    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// What a run may cost in bytes moved: every element operation of the four
// phases copies an item and may move up to three windows, and a window is
// less than twice the buffer (or one item when the item is larger).
uint64_t RunCost(const Event& run)
{
    const uint64_t items = run.count > 0 ? static_cast<uint64_t>(run.count) : 0;
    const uint64_t passes = run.iterations > 0 ? static_cast<uint64_t>(run.iterations) : 0;
    const uint64_t itemSize = static_cast<uint64_t>(run.itemSize);
    uint64_t window = run.bufferSize > 0 ? 2 * static_cast<uint64_t>(run.bufferSize) : 0;
    if (window < itemSize)
        window = itemSize;
    return 4 * items * passes * (itemSize + 3 * window) + 65536;
}

// How much of the input the budget allows: all of it, or up to the menu shown
// before the first run it cannot afford.
size_t AffordableInput(const uint8_t* data, size_t size)
{
    uint64_t spent = 0;
    for (const Event& e : DialogueOracle(data, size).read().events) {
        if (e.kind != Event::run)
            continue;
        spent += RunCost(e);
        if (spent > kBudgetBytes)
            return e.menuAt;
    }
    return size;
}

const char kMenu[] =
    "Choose size of array items:\n  1) 10 bytes\n  2) 100 bytes\n  3) 1000 bytes\n"
    "  4) 10000 bytes\n  X) Exit program\nEnter your choice: ";
const char* const kPrompts[3] = {"Enter number of array elements: ",
                                 "Enter number of iterations:     ",
                                 "Enter size of internal buffer:  "};
const char kHeader[] =
    "             Elapsed (ms)  Time per item (\xC2\xB5s)  Time per byte (\xC2\xB5s)\n";

// A fixed-point figure as the report writes it: printf's rounding, and never
// a negative zero.
std::string Figure(const char* format, double value)
{
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    std::string s = text;
    const size_t minus = s.find("-0.00");
    if (minus != std::string::npos && s.size() == minus + 5)
        s.replace(minus, 5, " 0.00");
    return s;
}

// The four rows of a run whose phases take one tick (55 ms) each.
std::string Rows(const Event& run)
{
    double perItem = 0.0;
    if (run.count != 0 && run.iterations != 0)
        perItem = 55.0 * 1000.0 / run.iterations / run.count;
    const std::string row = "     55" + Figure("%18.2f", perItem) +
                            Figure("%20.2f", perItem / run.itemSize) + "\n";
    return "Writing:     " + row + "Reading:     " + row + "Copying (1): " + row +
           "Copying (2): " + row;
}

// Walks the output along what the oracle expects.
class Transcript {
public:
    explicit Transcript(const std::string& text) : out(text) {}

    void literal(const std::string& expected)
    {
        if (out.compare(at, expected.size(), expected) != 0)
            fail("expected \"" + expected + "\"");
        at += expected.size();
    }
    void digits()
    {
        const size_t from = at;
        while (at < out.size() && out[at] >= '0' && out[at] <= '9')
            ++at;
        if (at == from)
            fail("expected a figure");
    }
    // Consumes one of the two texts; true for the first.
    bool either(const std::string& first, const std::string& second)
    {
        if (out.compare(at, first.size(), first) == 0) {
            at += first.size();
            return true;
        }
        literal(second);
        return false;
    }
    void end()
    {
        if (at != out.size())
            fail("more output than expected");
    }

private:
    [[noreturn]] void fail(const std::string& what)
    {
        Fail(what + " at byte " + std::to_string(at) + ", found \"" + out.substr(at, 80) + "\"", out);
    }

    const std::string& out;
    size_t at = 0;
};

void CheckTranscript(const std::string& output, const Dialogue& dialogue)
{
    Transcript t(output);
    t.literal("XMS array speed test: ");
    t.digits();
    t.literal(" bytes of XMS free initially\n\n");
    for (const Event& e : dialogue.events) {
        t.literal(kMenu);
        switch (e.kind) {
        case Event::invalidChoice:
            t.literal("Invalid choice!\a\n\n");
            break;
        case Event::invalidNumber:
            for (int i = 0; i < e.promptsShown; ++i)
                t.literal(kPrompts[i]);
            t.literal("Invalid number!\n\n");
            break;
        case Event::run: {
            for (const char* prompt : kPrompts)
                t.literal(prompt);
            t.literal("\nAllocation of " + std::to_string(e.count) + " items of " +
                      std::to_string(e.itemSize) + " bytes each ...\b\b\b");
            const bool succeeded = t.either("succeeded\n", "failed\n");
            t.digits();
            t.literal(" bytes of XMS free, buffer size = " + std::to_string(e.bufferSize) +
                      " bytes\n\n" + kHeader + Rows(e) + "XMS status = ");
            // No fault is injected here: the only error a run can meet is a
            // full machine (A0h from 0Fh), and only when its storage was refused.
            if (succeeded)
                t.literal("0\n\n");
            else
                t.either("0\n\n", "A0\n\n");
            break;
        }
        }
    }
    t.literal(kMenu);
    for (int i = 0; i < dialogue.promptsAtEnd; ++i)
        t.literal(kPrompts[i]);
    if (dialogue.endedByInput)
        t.literal("\n");
    t.end();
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
    if (XmsState.lastError != 0)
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
    StartOnFreshMachine(kMemoryKb, 4);
    TheStandIn().keepLog(false);
    const size_t length = AffordableInput(data, size);

    ScriptConsole(data, length);
    if (BenchConsole() != 0)
        Fail("nonzero exit status", ScriptedConsoleOutput());
    CheckTranscript(ScriptedConsoleOutput(), DialogueOracle(data, length).read());
    CheckHeapGivenBack(ScriptedConsoleOutput());
    return 0;
}
