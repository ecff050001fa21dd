// Process end on the host: the runtime's DosExit, and the exit hooks: the
// XMS layer's through the C library's atexit, DosAtExit's at exit() and,
// where the program leaves these signals at their default, when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE would end the process (the host's Ctrl-C is
// SIGINT, which ends a program without a check of its own).
#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "dos_runtime.h"
#include "host_platform.h"
#include "standin_driver.h"
#include "xms_platform.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kHookSlots = 32;

void (*hooks[kHookSlots])();
volatile sig_atomic_t hookCount;
volatile sig_atomic_t ran[kHookSlots];

void RunHook(int slot)
{
    if (ran[slot] == 0) {
        ran[slot] = 1;
        hooks[slot]();
    }
}

// One trampoline a slot, so that each hook takes its own place among the
// C library's atexit hooks, as on DOS.
template <size_t Slot>
void AtExitSlot()
{
    // At exit() the ending signals wait until the hook is done: one that came
    // in its middle would run the other hooks and end the process with this
    // one half run. The signal handler blocks them itself.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals)
        sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before);
    RunHook(static_cast<int>(Slot));
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

template <size_t... Slots>
constexpr std::array<void (*)(), sizeof...(Slots)> Trampolines(std::index_sequence<Slots...>)
{
    return {&AtExitSlot<Slots>...};
}

constexpr auto kTrampolines = Trampolines(std::make_index_sequence<kHookSlots>());

// The hooks not yet run, newest first; then the signal ends the process as
// it would have (it is blocked in its handler, and comes again on return).
void OnEndingSignal(int signal)
{
    for (int slot = hookCount; slot-- > 0;)
        RunHook(slot);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void CatchEndingSignals()
{
    for (const int signal : kEndingSignals) {
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;   // the program's own handler, or an ignored signal, stays
        struct sigaction ending = {};
        ending.sa_handler = OnEndingSignal;
        sigemptyset(&ending.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&ending.sa_mask, other);   // one signal's hooks at a time
        sigaction(signal, &ending, nullptr);
    }
}

bool refuseExitHooks;

}  // namespace

int DosAtExit(void (*hook)())
{
    if (hook == nullptr || hookCount == kHookSlots)
        return 0;
    const int slot = hookCount;
    hooks[slot] = hook;
    if (std::atexit(kTrampolines[slot]) != 0)
        return 0;
    hookCount = slot + 1;
    if (slot == 0)
        CatchEndingSignals();
    return 1;
}

void DosExit(int16_t status)
{
    std::exit(status & 0xFF);
}

void DosCheckBreak()
{
}

void DosCheckBreakEachTick()
{
}

int XmsPlatformAtExit(void (*hook)())
{
    TheStandIn().noteExitHook();
    if (refuseExitHooks)
        return 0;
    return std::atexit(hook) == 0;
}

void HostRefuseExitHooks(bool refuse)
{
    refuseExitHooks = refuse;
}
