#include "progress_line.h"

#include "dos_runtime.h"
#include "number_format.h"
#include "tick_source.h"

namespace {

constexpr uint32_t kFirstShown = 9;   // ticks: half a second
constexpr uint32_t kEvery = 5;        // ticks between two showings

// done of total in percent, 0 to 100, without 64-bit arithmetic.
uint32_t Percent(uint32_t done, uint32_t total)
{
    if (total == 0 || done >= total)
        return 100;
    if (total < 100)
        return done * 100 / total;
    const uint32_t percent = done / ((total + 99) / 100);
    return percent < 100 ? percent : 100;
}

}  // namespace

bool ProgressLine::Wanted(int16_t outputHandle)
{
    DosHandleKind output;
    DosHandleKind error;
    return DosDescribeHandle(outputHandle, output) == 0 && !output.console &&
           DosDescribeHandle(kDosStandardError, error) == 0 && error.console;
}

bool ProgressLine::due()
{
    const uint32_t now = TickPlatformRead();
    if (!started) {
        started = true;
        firstTick = lastTick = now;
        return false;
    }
    if (shown == 0 ? TicksBetween(firstTick, now) < kFirstShown : TicksBetween(lastTick, now) < kEvery)
        return false;
    lastTick = now;
    return true;
}

void ProgressLine::reading(uint32_t bytes)
{
    if (!due())
        return;
    if (inputSize != 0)
        show(Percent(bytes, inputSize), "%", "read");
    else
        show(bytes / 1024, " KB", "read");
}

void ProgressLine::merging(uint32_t done, uint32_t total)
{
    if (due())
        show(Percent(done, total), "%", "merged");
}

void ProgressLine::show(uint32_t value, const char* unit, const char* what)
{
    if (shown != 0 && value == shownValue && what == shownWhat)
        return;
    shownValue = value;
    shownWhat = what;
    char line[48];
    uint16_t length = 0;
    const auto add = [&](const char* text) {
        while (*text != '\0')
            line[length++] = *text++;
    };
    line[length++] = '\r';
    add("xmssort: ");
    char digits[12];
    digits[ConsoleFormatDecimal(static_cast<int32_t>(value), digits)] = '\0';
    add(digits);
    add(unit);
    line[length++] = ' ';
    add(what);
    const uint16_t visible = static_cast<uint16_t>(length - 1);
    for (uint16_t i = visible; i < shown; ++i)
        line[length++] = ' ';
    shown = visible;
    DosWrite(kDosStandardError, line, length);
}

void ProgressLine::clear()
{
    if (shown == 0)
        return;
    char line[40];
    uint16_t length = 0;
    line[length++] = '\r';
    for (uint16_t i = 0; i < shown && length < sizeof line - 1; ++i)
        line[length++] = ' ';
    line[length++] = '\r';
    shown = 0;
    DosWrite(kDosStandardError, line, length);
}
