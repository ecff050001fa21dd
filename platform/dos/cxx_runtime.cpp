// What the compiled C++ needs of a runtime beyond the heap and the exit
// hooks: the handler of a call to a pure virtual function.
#include "dos_process.h"

namespace {

void WriteError(const char* text, uint16_t length)
{
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(2), "c"(length), "d"(text) : "cc", "memory");
}

}  // namespace

// Only a broken object can get here; the exit hooks still return the EMB.
extern "C" void __cxa_pure_virtual()
{
    static const char kMessage[] = "pure virtual function called\r\n";
    WriteError(kMessage, sizeof kMessage - 1);
    exit(255);
}
