// The XMS layer's process-wide state. It is zero when the program is loaded,
// exists once, and is shared by the layer and the heap; nothing outside the
// library writes it (tests read it, and reset it with XmsResetForTest).
#ifndef XMS_STATE_H
#define XMS_STATE_H

#include <stdint.h>

#include "xms_platform.h"

// The Extended Memory Move Structure of the XMS standard: 16 bytes,
// little-endian, no gaps. A handle of 0 names conventional memory; its offset
// field then holds segment:offset (offset in the low 16 bits).
struct __attribute__((packed)) XmsMoveRecordLayout {
    uint32_t length;
    uint16_t sourceHandle;
    uint32_t sourceOffset;
    uint16_t destHandle;
    uint32_t destOffset;
};
static_assert(sizeof(XmsMoveRecordLayout) == 16, "the move record is 16 bytes");

// XMS driver function numbers used by the system.
enum : uint8_t {
    kXmsQueryFree = 0x08,
    kXmsAllocate = 0x09,
    kXmsFree = 0x0A,
    kXmsMove = 0x0B,
    kXmsReallocate = 0x0F,
    // Only past 65535 KB (XMS 3.0): the version, and sizes in 32 bits.
    kXmsVersion = 0x00,
    kXmsQueryAnyFree = 0x88,
    kXmsHandleInformationAny = 0x8E,
    kXmsReallocateAny = 0x8F,
};

// What the driver offers past what function 0Fh can express (65535 KB), found
// out when first needed and not at binding, so that a program that stays
// below makes exactly the calls it always made. Zero (unknown) at load.
enum class XmsAbility : uint8_t { unknown = 0, yes, no };
struct XmsDriverAbilities {
    XmsAbility version3;    // function 00h answered 3.00 or later
    XmsAbility resizeAny;   // 8Eh and 8Fh work, and 8Fh keeps all 32 bits of a size
};

// One object, so that the library's names cannot clash with a program's own.
struct XmsLayerState {
    int16_t initTried;            // 1 once XmsInit has run; never cleared
    XmsFarAddress driverEntry;    // set when a driver was found
    uint16_t xmsHandle;           // the single EMB, 0 when none
    int16_t lastError;            // last failed 09h/0Bh/0Fh code, unsigned 8 bits
    int32_t heapTop;              // EMB offset just past the heap's last block
    int16_t hookRegistered;       // XmsShutdown is an exit hook; kept by XmsResetForTest
    uint8_t bindError;            // the code of a refused 09h at binding, for XmsLayerStatus
    uint8_t growError;            // the code of the last XmsHeapAlloc's refused resize, else 0
    XmsDriverAbilities driverAbilities;
    int32_t embKb;                // the EMB's size as the heap last set it (0 at binding)
};
extern XmsLayerState XmsState;
extern XmsMoveRecordLayout XmsMoveRecord;

// Calls driver function `function` through driverEntry with EDX and EBX (a
// function before 3.0 reads their low 16 bits, DX and BX); returns the
// registers as the driver left them. A zero AX from 09h/0Ah/0Bh/0Fh means
// failure, with the error code in BL.
XmsRegisters XmsCallDriver(uint8_t function, uint32_t dx, uint32_t bx);

// XmsCopyFromXms and XmsCopyToXms that also tell whether the bytes moved:
// 1 when the driver did the move, 0 when it refused or there is no EMB. The
// heap must know before it writes another header.
int16_t XmsTryCopyFromXms(XmsFarAddress buffer, int32_t offset, int16_t length);
int16_t XmsTryCopyToXms(XmsFarAddress buffer, int32_t offset, int16_t length);

// Moves `length` bytes (even) from EMB offset `from` to EMB offset `to` with one
// driver move; the two runs must not overlap. 1 when the driver did the move.
int16_t XmsTryCopyWithinXms(int32_t from, int32_t to, uint32_t length);

// Stores the error code a failed call left in BL, widened without sign.
void XmsRecordError(const XmsRegisters& regs);

// Resizes the EMB to kb KB, more than 0Fh can express, with function 8Fh,
// and checks the size it got with 8Eh. heapEnd is the heap's end (heapTop):
// the bytes below it must survive whatever the driver does. 1 when the EMB
// now has at least kb KB; otherwise 0, with the EMB as it was and the code of
// a failed call (but 80h, "not implemented") in lastError.
int16_t XmsResizeAny(int32_t kb, int32_t heapEnd);

// What an in-place resize of a payload came to (XmsHeapResizeInPlace): held,
// no room there (nothing changed; a driver that refused to grow the EMB left
// its code in lastError and growError), or failed (a header transfer failed,
// with its code in lastError; the payload kept its size).
enum class XmsInPlace : uint8_t { held, noRoom, failed };
XmsInPlace XmsHeapResizeInPlace(int32_t payloadOffset, int32_t size);

// The largest payload the heap could give now: a new one (payloadOffset 0)
// or, for a payload in use, the larger of that and what it can be resized to
// in place. 0 without an EMB or when a header cannot be read.
int32_t XmsHeapLargestFor(int32_t payloadOffset);

#endif
