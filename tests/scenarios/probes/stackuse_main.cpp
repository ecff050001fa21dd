// STACKUSE: xmsbench's console loop (standard input as for XMSBENCH) on a
// data segment whose free room between heap and stack is painted first.
// Afterwards it reports how high the heap and how low the stack reached,
// found as the ends of the longest run of paint still untouched:
//   heap reached H, stack reached S, gap G
#include "bench_console.h"
#include "console_out.h"
#include "dos_heap.h"
#include "dos_stack_check.h"

namespace {

constexpr uint8_t kPaint = 0xA5;
constexpr uint16_t kKeepBelowStack = 256;   // this frame and the calls that paint

}  // namespace

int main()
{
    uint8_t* const base = nullptr;   // data-segment offset 0
    // Past the guard above the heap, which the stack check watches (the
    // guard moves with the heap's end and counts as heap).
    const uint16_t from = static_cast<uint16_t>(DosHeapTop() + kStackGuardBytes);
    const uint16_t to = static_cast<uint16_t>(DosStackPointer() - kKeepBelowStack);
    for (uint16_t at = from; at < to; ++at)
        base[at] = kPaint;

    BenchConsole();

    // The longest untouched run lies between the highest heap byte and the
    // lowest stack byte that were written.
    uint16_t bestStart = 0;
    uint16_t bestLength = 0;
    for (uint16_t at = from; at < to;) {
        uint16_t end = at;
        while (end < to && base[end] == kPaint)
            ++end;
        if (end - at > bestLength) {
            bestStart = at;
            bestLength = static_cast<uint16_t>(end - at);
        }
        at = end == at ? static_cast<uint16_t>(at + 1) : end;
    }
    ConsoleOut& out = TheConsole();
    out << "heap reached " << int32_t{bestStart} << ", stack reached "
        << int32_t{bestStart + bestLength} << ", gap " << int32_t{bestLength} << "\n";
    out.flush();
    return 0;
}
