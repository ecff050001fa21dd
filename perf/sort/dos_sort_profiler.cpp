// The DOS side of SORTMEAS's profile: dos_profiler.S does the sampling.
#include "dos_process.h"
#include "dos_runtime.h"
#include "sort_profiler.h"

extern "C" {
uint16_t ProfilerInstall(uint16_t divisor);
void ProfilerRemove();
void ProfilerCopy(uint16_t address, uint32_t* to, uint16_t count);
uint32_t ProfilerOutside();
void ProfilerFree();
}

namespace {

// 1193182 / 1000: about 1193 samples a second.
constexpr uint16_t kDivisor = 1000;

void RemoveAtExit()
{
    ProfilerRemove();
    ProfilerFree();
}

}  // namespace

bool SortProfilerStart()
{
    if (ProfilerInstall(kDivisor) == 0)
        return false;
    atexit(RemoveAtExit);   // the timer must not call into a program that has ended
    return true;
}

void SortProfilerStop()
{
    ProfilerRemove();
}

void SortProfilerReport(void (*report)(int32_t address, uint32_t samples))
{
    uint32_t counts[64];
    for (uint32_t first = 0; first < 0x10000; first += 64) {
        ProfilerCopy(static_cast<uint16_t>(first), counts, 64);
        for (uint16_t i = 0; i < 64; ++i)
            if (counts[i] != 0)
                report(static_cast<int32_t>(first + i), counts[i]);
    }
    report(-1, ProfilerOutside());
    ProfilerFree();
}
