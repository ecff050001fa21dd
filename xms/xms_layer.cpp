// XMS driver binding, the single EMB, block transfers and the last error code.
#include "xms.h"
#include "xms_state.h"

XmsLayerState XmsState;
XmsMoveRecordLayout XmsMoveRecord;

namespace {

constexpr uint16_t kMultiplexInstallCheck = 0x4300;
constexpr uint16_t kMultiplexGetEntry = 0x4310;
constexpr uint8_t kInstalled = 0x80;

// The copies lie on the array's miss path: they are inlined into their four
// entry points, so that a move costs one test of the binding, the record's
// fields stored in place, one call into the platform for the far call, and a
// test of its result.
#define XMS_LAYER_INLINE inline __attribute__((always_inline))

// XmsInit's answer; after the first call only two stored values are tested.
XMS_LAYER_INLINE bool Bound()
{
    return XmsState.initTried ? XmsState.xmsHandle != 0 : XmsInit() != 0;
}

// segment:offset as the move record holds it: offset in the low 16 bits.
XMS_LAYER_INLINE uint32_t Linear(XmsFarAddress buffer)
{
    return static_cast<uint32_t>(buffer.segment) << 16 | buffer.offset;
}

// Fills the shared move record for one transfer and performs it with one
// driver call. Conventional memory is named by handle 0 and segment:offset.
XMS_LAYER_INLINE int16_t Move(uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle,
                              uint32_t destOffset, uint32_t length)
{
    XmsMoveRecord.length = length;
    XmsMoveRecord.sourceHandle = sourceHandle;
    XmsMoveRecord.sourceOffset = sourceOffset;
    XmsMoveRecord.destHandle = destHandle;
    XmsMoveRecord.destOffset = destOffset;

    uint8_t errorCode = 0;
    if (XmsPlatformCallMove(XmsState.driverEntry, &XmsMoveRecord, errorCode) != 0)
        return 1;
    XmsState.lastError = static_cast<int16_t>(errorCode);   // widened without sign
    return 0;
}

XMS_LAYER_INLINE int16_t MoveFromXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    if (!Bound())
        return 0;
    return Move(XmsState.xmsHandle, static_cast<uint32_t>(offset), 0, Linear(buffer),
                static_cast<uint32_t>(int32_t{length}));
}

XMS_LAYER_INLINE int16_t MoveToXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    if (!Bound())
        return 0;
    return Move(0, Linear(buffer), XmsState.xmsHandle, static_cast<uint32_t>(offset),
                static_cast<uint32_t>(int32_t{length}));
}

}  // namespace

XmsRegisters XmsCallDriver(uint8_t function, uint32_t dx, uint32_t bx)
{
    XmsRegisters regs = {};
    regs.eax = static_cast<uint32_t>(function) << 8;
    regs.edx = dx;
    regs.ebx = bx;
    XmsPlatformCallEntry(XmsState.driverEntry, regs);
    return regs;
}

void XmsRecordError(const XmsRegisters& regs)
{
    XmsState.lastError = static_cast<int16_t>(regs.ebx & 0xFF);
}

int16_t XmsInit()
{
    if (XmsState.initTried)
        return XmsState.xmsHandle != 0;
    // Set before the driver is even looked for: binding is tried once per
    // process, whatever its outcome.
    XmsState.initTried = 1;

    if ((XmsPlatformMultiplex(kMultiplexInstallCheck).ax & 0xFF) != kInstalled)
        return 0;
    XmsState.driverEntry = XmsPlatformMultiplex(kMultiplexGetEntry).esBx;

    const XmsRegisters regs = XmsCallDriver(kXmsAllocate, 0, 0);
    if (static_cast<uint16_t>(regs.eax) == 0) {
        XmsRecordError(regs);
        XmsState.bindError = static_cast<uint8_t>(regs.ebx & 0xFF);
    } else {
        XmsState.xmsHandle = static_cast<uint16_t>(regs.edx);
    }

    // Registered whatever the allocation's outcome; the hook frees nothing
    // when the block was refused. Once only, also when a test has reset the
    // state: the one hook frees whichever EMB the layer holds at the end.
    if (!XmsState.hookRegistered) {
        XmsPlatformAtExit(XmsShutdown);
        XmsState.hookRegistered = 1;
    }
    return XmsState.xmsHandle != 0;
}

void XmsShutdown()
{
    if (XmsState.xmsHandle != 0)
        XmsCallDriver(kXmsFree, XmsState.xmsHandle, 0);
}

void XmsResetForTest(XmsReset what)
{
    if (what == XmsReset::heapOnly) {
        XmsState.heapTop = 0;
        return;
    }
    XmsShutdown();
    const int16_t hookRegistered = XmsState.hookRegistered;
    XmsState = XmsLayerState{};
    XmsState.hookRegistered = hookRegistered;
}

int16_t XmsTryCopyFromXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    return MoveFromXms(buffer, offset, length);
}

int16_t XmsTryCopyToXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    return MoveToXms(buffer, offset, length);
}

int16_t XmsTryCopyWithinXms(int32_t from, int32_t to, uint32_t length)
{
    if (!Bound())
        return 0;
    return Move(XmsState.xmsHandle, static_cast<uint32_t>(from), XmsState.xmsHandle,
                static_cast<uint32_t>(to), length);
}

void XmsCopyFromXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    MoveFromXms(buffer, offset, length);
}

void XmsCopyToXms(XmsFarAddress buffer, int32_t offset, int16_t length)
{
    MoveToXms(buffer, offset, length);
}

int32_t XmsLargestFree()
{
    if (!XmsInit())
        return 0;
    const XmsRegisters regs = XmsCallDriver(kXmsQueryFree, 0, 0);
    return static_cast<int32_t>((regs.eax & 0xFFFF) * 1024u);   // AX, unsigned
}

XmsStatus XmsLayerStatus()
{
    XmsStatus status = {XmsProblem::none, 0, 0, 0};
    if (!XmsState.initTried)
        status.problem = XmsProblem::notBound;
    else if (XmsState.xmsHandle == 0 && XmsState.driverEntry.segment == 0 &&
             XmsState.driverEntry.offset == 0)
        status.problem = XmsProblem::noDriver;
    else if (XmsState.xmsHandle == 0) {
        status.problem = XmsProblem::driverRefused;
        status.driverError = XmsState.bindError;
    }
    return status;
}

const char* XmsProblemText(XmsProblem problem)
{
    switch (problem) {
    case XmsProblem::none: return "usable";
    case XmsProblem::notBound: return "the XMS driver was not looked for yet";
    case XmsProblem::noDriver: return "no XMS driver";
    case XmsProblem::driverRefused: return "the XMS driver gave no memory block";
    case XmsProblem::extendedMemory: return "not enough extended memory";
    case XmsProblem::tooLarge: return "more than one extended memory block holds";
    case XmsProblem::conventionalMemory: return "not enough conventional memory";
    case XmsProblem::badBufferSize: return "a buffer size over 32767 bytes";
    case XmsProblem::driverFailed: return "an XMS driver call failed";
    case XmsProblem::movedFrom: return "moved to another array";
    }
    return "unknown";
}

int32_t XmsTakeStatus()
{
    const int16_t code = XmsState.lastError;
    XmsState.lastError = 0;
    return static_cast<int32_t>(static_cast<uint16_t>(code));
}
