// A program whose own globals have the names of the XMS layer's state, and
// functions the names and types of the library's internals: it links with
// the library all the same, on both targets.
#include "console_out.h"
#include "xms_array.h"

int16_t initTried = 3;
int32_t heapTop = 1000;
uint16_t xmsHandle = 7;
int16_t lastError = 2;
int32_t driverEntry = 5;
int32_t FormatHex(uint32_t value, char*) { return static_cast<int32_t>(value); }
int16_t SplitCommandWords(char*, char**, int16_t) { return 0; }

int main()
{
    XmsArray<int32_t> counts(100, 64);
    counts.fill(heapTop);
    ++counts[5];
    TheConsole() << "counts[5] " << static_cast<int32_t>(counts[5]) << ", own names "
                 << int32_t{initTried} + int32_t{xmsHandle} + int32_t{lastError} + driverEntry +
                        FormatHex(1, nullptr) + SplitCommandWords(nullptr, nullptr, 0)
                 << ", XMS status " << XmsTakeStatus() << "\n";
    return counts.usable ? 0 : 1;
}
