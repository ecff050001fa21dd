// The tick source on the host: PC timer ticks (1193182 / 65536 per second)
// since local midnight, from the system clock. XMS_TICKS=START:STEP replaces
// it with a fake count for tests: START, then STEP more on every reading,
// going back to 0 at a day's ticks as the BIOS count does; XMS_TICKS=START:STEP:trace
// also writes "{tick}" to standard error at every reading, so that a test can
// see where the readings fall among the program's output.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tick_source.h"

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

struct FakeTicks {
    bool on = false;
    bool trace = false;
    uint64_t next = 0;
    uint64_t step = 0;
};

FakeTicks& Fake()
{
    static FakeTicks fake = [] {
        FakeTicks f;
        const char* text = std::getenv("XMS_TICKS");
        if (text == nullptr)
            return f;
        unsigned long start = 0;
        unsigned long step = 0;
        char mode[8] = "";
        char extra = 0;
        const int fields = std::sscanf(text, "%lu:%lu:%7[a-z]%c", &start, &step, mode, &extra);
        if (fields < 2 || fields > 3 || (fields == 3 && std::string(mode) != "trace")) {
            std::fprintf(stderr, "XMS_TICKS: expected START:STEP or START:STEP:trace, got '%s'\n",
                         text);
            std::exit(2);
        }
        f.on = true;
        f.trace = fields == 3;
        f.next = start % kTicksPerDay;
        f.step = step;
        return f;
    }();
    return fake;
}

}  // namespace

uint32_t TickPlatformRead()
{
    FakeTicks& fake = Fake();
    if (fake.on) {
        const uint64_t now = fake.next;
        fake.next = (fake.next + fake.step) % kTicksPerDay;
        if (fake.trace) {
            const std::string mark = "{" + std::to_string(now) + "}";
            if (write(2, mark.data(), mark.size()) < 0)
                std::abort();
        }
        return static_cast<uint32_t>(now);
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           now.tv_nsec / 1e9;
    const uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond);
    return static_cast<uint32_t>(ticks % kTicksPerDay);
}
