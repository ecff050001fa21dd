#include "dos_process.h"

#include "dos_runtime.h"
#include "xms_platform.h"

namespace {

// A hook either takes no argument (atexit, the XMS layer) or one pointer
// (static destructors through __cxa_atexit).
struct Hook {
    void (*plain)();
    void (*withArgument)(void*);
    void* argument;
};

Hook hooks[kExitHookSlots];
uint16_t hookCount;

int Add(const Hook& hook)
{
    if (hookCount == kExitHookSlots)
        return 0;
    hooks[hookCount++] = hook;
    return 1;
}

[[noreturn]] void Terminate(int status)
{
    // Standard output and error are closed here rather than by DOS as it
    // ends the program: DOSBox-X (the build the tests run) now and then
    // breaks down when it closes a large redirected output at program end,
    // and did not when the program had closed it (docs/dos-build.md). It
    // costs two DOS calls; DOS closes the other handles itself.
    DosClose(kDosStandardOutput);
    DosClose(kDosStandardError);
    const uint16_t ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}

}  // namespace

int DosExitHooksAdd(void (*hook)())
{
    return Add(Hook{hook, nullptr, nullptr});
}

int DosAtExit(void (*hook)())
{
    return hook != nullptr && DosExitHooksAdd(hook);
}

extern "C" int atexit(void (*hook)())
{
    return DosExitHooksAdd(hook) ? 0 : -1;
}

extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void*)
{
    return Add(Hook{nullptr, destructor, object}) ? 0 : -1;
}

// Names this program's static objects to __cxa_atexit; there is only one
// module, so its value does not matter.
extern "C" {
void* __dso_handle = &__dso_handle;
}

extern "C" void exit(int status)
{
    while (hookCount > 0) {
        // Taken off the table before it runs, so that a hook calling exit()
        // goes on with the older ones.
        const Hook hook = hooks[--hookCount];
        if (hook.plain != nullptr)
            hook.plain();
        else
            hook.withArgument(hook.argument);
    }
    Terminate(status);
}

void DosExit(int16_t status)
{
    exit(status);
}

// The XMS layer's exit hook (it frees the EMB) shares the table.
int XmsPlatformAtExit(void (*hook)())
{
    return DosExitHooksAdd(hook);
}
