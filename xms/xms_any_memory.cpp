// The XMS 3.0 functions, used only where the functions before them cannot
// reach: the free figures past 65535 KB (88h), and an EMB past 65535 KB (8Fh,
// its size checked with 8Eh). A driver is taken for 3.0 when function 00h
// says 3.00 or later; it is asked when first needed, never at binding.
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kOutOfMemory = 0xA0;
constexpr uint16_t kVersion300 = 0x0300;   // BCD, as function 00h answers

uint16_t Low16(uint32_t value)
{
    return static_cast<uint16_t>(value);
}

bool Succeeded(const XmsRegisters& regs)
{
    return Low16(regs.eax) != 0;
}

bool NotImplemented(const XmsRegisters& regs)
{
    return static_cast<uint8_t>(regs.ebx) == kNotImplemented;
}

bool Version3()
{
    if (XmsState.driverAbilities.version3 == XmsAbility::unknown) {
        const XmsRegisters regs = XmsCallDriver(kXmsVersion, 0, 0);
        XmsState.driverAbilities.version3 =
            Low16(regs.eax) >= kVersion300 ? XmsAbility::yes : XmsAbility::no;
    }
    return XmsState.driverAbilities.version3 == XmsAbility::yes;
}

// The EMB's size in KB, by function 8Eh (EDX); false with the failed call's
// registers when the driver did not tell it.
bool EmbKb(uint32_t& kb, XmsRegisters& regs)
{
    regs = XmsCallDriver(kXmsHandleInformationAny, XmsState.xmsHandle, 0);
    kb = regs.edx;
    return Succeeded(regs);
}

// What one resize by 8Fh came to: done (8Eh shows at least the size asked),
// refused (8Fh or 8Eh failed, with the call's code), or smaller (8Fh reported
// success, and 8Eh shows a smaller block: the driver kept fewer bits of the
// size than it was given; DOSBox 0.74 keeps 16).
struct Resize {
    enum { done, refused, smaller } outcome;
    uint8_t code;      // refused: the failed call's BL
    bool moved;        // the EMB may have another size than before the call
    uint32_t got = 0;  // smaller: the size 8Eh showed
};

Resize ResizeTo(uint32_t kb)
{
    XmsRegisters regs = XmsCallDriver(kXmsReallocateAny, XmsState.xmsHandle, kb);
    if (!Succeeded(regs))
        return {Resize::refused, static_cast<uint8_t>(regs.ebx), false};
    uint32_t got = 0;
    if (!EmbKb(got, regs))
        return {Resize::refused, static_cast<uint8_t>(regs.ebx), true};
    if (got < kb)
        return {Resize::smaller, 0, true, got};
    return {Resize::done, 0, true};
}

// Sets the EMB back to the size it had before a resize that is not kept. A
// failure of this call leaves its code like any other.
void Restore(uint32_t kb)
{
    const XmsRegisters regs = kb <= 0xFFFF
                                  ? XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, kb)
                                  : XmsCallDriver(kXmsReallocateAny, XmsState.xmsHandle, kb);
    if (!Succeeded(regs))
        XmsRecordError(regs);
}

// A resize that is not kept: the EMB goes back to `before` if it may have
// moved, and the cause is noted. "Not implemented" (80h) is a driver without
// 8Eh or 8Fh, and a smaller block one that cannot be trusted with them: such
// a driver keeps the limit of the functions before 3.0, and leaves no code.
// Any other failure leaves its code.
int16_t NotKept(const Resize& resize, uint32_t before, bool moved)
{
    const bool smaller = resize.outcome == Resize::smaller;
    if (smaller || resize.code == kNotImplemented)
        XmsState.driverAbilities.resizeAny = XmsAbility::no;
    else
        XmsState.lastError = XmsState.growError = resize.code;
    if (moved || (smaller ? resize.got != before : resize.moved))
        Restore(before);
    return 0;
}

uint32_t Bytes(uint32_t kb)
{
    return kb >= 0x400000u ? 0xFFFFFFFFu : kb * 1024u;
}

}  // namespace

int16_t XmsResizeAny(int32_t kbWanted, int32_t heapEnd)
{
    if (XmsState.driverAbilities.resizeAny == XmsAbility::no)
        return 0;
    if (!Version3()) {
        XmsState.driverAbilities.resizeAny = XmsAbility::no;
        return 0;
    }
    uint32_t before = 0;
    XmsRegisters regs;
    if (!EmbKb(before, regs))
        return NotKept({Resize::refused, static_cast<uint8_t>(regs.ebx), false}, 0, false);

    // A driver that keeps only the low 16 bits of the size and reports
    // success, as DOSBox 0.74's does, would set the EMB to those bits, and
    // could cut off blocks in use. So until the driver has shown that it keeps
    // all 32, the first size asked must have low 16 bits that still cover the
    // heap: the size wanted when its own do, else the heap's KB (at most 65535,
    // as the EMB is until then) under the high bits of the size wanted. That
    // first size lies above the size wanted, by less than 64 Ki KB.
    const uint32_t kb = static_cast<uint32_t>(kbWanted);
    const uint32_t heapKb = (static_cast<uint32_t>(heapEnd) + 1023) / 1024;
    bool moved = false;
    if (XmsState.driverAbilities.resizeAny == XmsAbility::unknown && (kb & 0xFFFF) < heapKb) {
        const uint32_t first = (kb & 0xFFFF0000u) | heapKb;
        const Resize probe = ResizeTo(first);
        // A driver that kept 16 bits would have given the heap's own KB, for
        // which no memory is needed: lack of memory for the first size shows
        // that it read the high bits, and the size wanted, which is smaller,
        // may still fit. (A first size below the one wanted, 64 Ki KB less,
        // would tell no driver apart from another: where either size fits the
        // driver is then asked for the size wanted, and where it lacks the
        // memory for either, it lacks it for the size wanted. Only the sizes
        // asked on the way would differ.)
        const bool readHighBits = probe.outcome == Resize::refused && probe.code == kOutOfMemory;
        if (probe.outcome != Resize::done && !readHighBits)
            return NotKept(probe, before, false);
        moved = probe.moved;
    }
    const Resize resize = ResizeTo(kb);
    if (resize.outcome != Resize::done)
        return NotKept(resize, before, moved);
    XmsState.driverAbilities.resizeAny = XmsAbility::yes;
    return 1;
}

XmsFreeBytes XmsQueryAnyFree()
{
    XmsFreeBytes free = {0, 0};
    if (!XmsInit())
        return free;
    if (Version3()) {
        // Used as the driver gives them, as 08h's are; 80h: no 88h after all.
        const XmsRegisters any = XmsCallDriver(kXmsQueryAnyFree, 0, 0);
        if (!NotImplemented(any)) {
            free.largest = Bytes(any.eax);
            free.total = Bytes(any.edx);
            return free;
        }
    }
    const XmsRegisters regs = XmsCallDriver(kXmsQueryFree, 0, 0);
    free.largest = Bytes(Low16(regs.eax));
    free.total = Bytes(Low16(regs.edx));
    return free;
}
