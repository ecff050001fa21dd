// The BIOS tick source: it agrees with the BIOS's own clock service and
// advances one tick at a time.
#include "check.h"
#include "selftest_group.h"
#include "tick_source.h"

namespace {

// INT 1Ah function 00h: the BIOS's count of ticks since midnight in CX:DX.
uint32_t BiosClockTicks()
{
    uint16_t high;
    uint16_t low;
    uint16_t ax = 0;
    asm volatile("int $0x1a" : "+a"(ax), "=c"(high), "=d"(low) : : "cc", "memory");
    return static_cast<uint32_t>(high) << 16 | low;
}

void RunTickChecks()
{
    CheckGroup("tick source");

    const uint32_t before = TickPlatformRead();
    const uint32_t bios = BiosClockTicks();
    const uint32_t after = TickPlatformRead();
    CHECK(before <= bios && bios <= after && after - before <= 1);

    // Three tick changes in a row, each by one, none backwards. A stuck
    // count ends the wait after a few seconds of emulated time.
    uint32_t last = TickPlatformRead();
    int32_t changes = 0;
    bool stepsOfOne = true;
    for (uint32_t spins = 0; changes < 3 && spins < 20000000; ++spins) {
        const uint32_t now = TickPlatformRead();
        if (now != last) {
            stepsOfOne = stepsOfOne && now == last + 1;
            last = now;
            ++changes;
        }
    }
    CHECK_EQ(changes, 3);
    CHECK(stepsOfOne);
}

const SelfTestGroup tickGroup(40, RunTickChecks);

}  // namespace
