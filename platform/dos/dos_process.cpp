#include "dos_process.h"

#include <string.h>

#include "dos_files.h"
#include "dos_runtime.h"
#include "dos_stack_check.h"
#include "xms_platform.h"

void (*DosLibraryCleanup)();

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
    DosCoprocessorRestore();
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
    // A stack that ran into the heap is reported here at the latest (it
    // ends the program through this same path, with its own status).
    DosStackCheck();
    while (hookCount > 0) {
        // Taken off the table before it runs, so that a hook calling exit()
        // goes on with the older ones.
        const Hook hook = hooks[--hookCount];
        if (hook.plain != nullptr)
            hook.plain();
        else
            hook.withArgument(hook.argument);
    }
    // After the hooks, as the C standard orders it (a hook may still print).
    if (DosLibraryCleanup != nullptr)
        DosLibraryCleanup();
    Terminate(status);
}

// A floating-point instruction on a machine without a coprocessor
// (dos_coprocessor.S).
extern "C" void DosNoCoprocessor()
{
    static const char kMessage[] = "This program needs a math coprocessor (80387) for floating point.\n";
    DosWriteAsText(kDosStandardError, kMessage, sizeof kMessage - 1);
    exit(1);
}

// Without the exit hooks, as C's _exit: the EMB stays allocated.
extern "C" void _exit(int status)
{
    Terminate(status);
}

void DosLibraryFailure(const char* what, const char* detail)
{
    // Standard error may be in text mode (the C library's I/O puts it there):
    // the line end is written as the console writes it.
    DosWriteAsText(kDosStandardError, what, static_cast<uint16_t>(strlen(what)));
    DosWriteAsText(kDosStandardError, ": ", 2);
    DosWriteAsText(kDosStandardError, detail, static_cast<uint16_t>(strlen(detail)));
    DosWriteAsText(kDosStandardError, "\n", 1);
    exit(kExitAborted);
}

// The C library's assert: "assertion failed: EXPRESSION, file FILE, line N,
// function F", then as abort. Here rather than newlib's, which formats with
// fiprintf and would bring a second printf into every program with an assert.
extern "C" void __assert_func(const char* file, int line, const char* function,
                              const char* expression)
{
    char text[200] = "";
    const auto add = [&text](const char* part) {
        strncat(text, part != nullptr ? part : "?", sizeof text - 1 - strlen(text));
    };
    char digits[12];
    char* digit = digits + sizeof digits - 1;
    *digit = '\0';
    for (uint32_t value = static_cast<uint32_t>(line); digit == digits + sizeof digits - 1 || value != 0;
         value /= 10)
        *--digit = static_cast<char>('0' + value % 10);
    add(expression);
    add(", file ");
    add(file);
    add(", line ");
    add(digit);
    if (function != nullptr) {
        add(", function ");
        add(function);
    }
    DosLibraryFailure("assertion failed", text);
}

// Unlike C's abort, through the exit hooks: on DOS nothing else would free
// the EMB. The C library's assert ends here after its message.
extern "C" void abort()
{
    DosLibraryFailure("abort", "abnormal program termination");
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
