#include "benchmark_report.h"

#include "console_out.h"
#include "tick_source.h"

namespace {

// Everything that would print as "-0.00" prints as "0.00".
double WithoutNegativeZero(double value)
{
    return value > -0.005 && value <= 0.0 ? 0.0 : value;
}

}  // namespace

int32_t PhaseElapsedMs(uint32_t first, uint32_t second)
{
    return static_cast<int32_t>(TicksBetween(first, second) * 55u);
}

double TimePerItemUs(int32_t elapsedMs, int16_t iterations, int16_t count)
{
    if (iterations == 0 || count == 0)
        return 0.0;
    return WithoutNegativeZero(static_cast<double>(elapsedMs) * 1000.0 / iterations / count);
}

double TimePerByteUs(double perItemUs, int16_t itemSize)
{
    return WithoutNegativeZero(perItemUs / itemSize);
}

void WritePhaseRow(int32_t elapsedMs, double perItemUs, double perByteUs)
{
    ConsoleOut& out = TheConsole();
    out.setWidth(7);
    out << elapsedMs;
    out.setWidth(18);
    out << perItemUs;
    out.setWidth(20);
    out << perByteUs << "\n";
    out.flush();
}
