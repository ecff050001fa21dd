// XMS access layer and XMS heap: binds the XMS driver once per process, owns
// the process's single extended memory block (EMB), moves bytes between
// conventional memory and it, and sub-allocates it first fit.
//
// int is 16 bits and long 32 bits here on every target, hence the fixed-width
// types. No operation prints, throws or ends the process: failures show as
// results and in the last error code that XmsTakeStatus hands out.
#ifndef XMS_H
#define XMS_H

#include <stdint.h>

#include "xms_platform.h"

// 1 when the layer holds an EMB, else 0. The first call binds the driver and
// registers XmsShutdown as an exit hook; every later call only answers.
int16_t XmsInit();

// Moves length bytes from EMB offset `offset` to the conventional-memory
// buffer. One driver call; a failure shows only in the last error code.
void XmsCopyFromXms(XmsFarAddress buffer, int32_t offset, int16_t length);

// Moves length bytes from the conventional-memory buffer to EMB offset `offset`.
void XmsCopyToXms(XmsFarAddress buffer, int32_t offset, int16_t length);

// Size of the largest free extended memory block in bytes (0 without an EMB).
int32_t XmsLargestFree();

// Free extended memory in bytes, past 64 MB as well.
struct XmsFreeBytes {
    uint32_t largest;   // the largest free block
    uint32_t total;     // all free extended memory
};
// From function 88h on a driver of version 3.00 or later, else from 08h
// (whose KB figures stop at 65535). A figure of 4 GB or more reads as
// 0xFFFFFFFF. Both 0 without an EMB.
XmsFreeBytes XmsQueryAnyFree();

// The driver's last error code (0 to 255), which this call resets to 0.
int32_t XmsTakeStatus();

// Frees the EMB. Registered as the exit hook; nothing else calls it.
void XmsShutdown();

// Why the layer, or an array (XmsArray::status), cannot be used.
enum class XmsProblem : uint8_t {
    none,                 // usable: the layer holds its EMB, the array has its memory
    notBound,             // the layer has not looked for the driver yet
    noDriver,             // no XMS driver is installed
    driverRefused,        // the driver gave the layer no block (driverError: A1h no handle left)
    extendedMemory,       // the EMB could not grow by `asked` bytes (driverError: A0h no memory)
    tooLarge,             // `asked` bytes are past what one EMB holds (65535 KB), or 2^31
    conventionalMemory,   // the window buffer or record of `asked` bytes did not fit
    badBufferSize,        // a buffer size over 32767 bytes
    driverFailed,         // a driver call failed otherwise (driverError has its code)
    movedFrom,            // the array's storage was moved to another array
};

// A problem and its figures. asked and available count bytes: what was asked
// for, and the most of that memory that one request could have had at the
// time (extended memory: the heap's figure XmsHeapUsage::largestNow, which
// counts the room inside the EMB, or for an array's resize also how far it
// could grow where it lies; conventional memory as XmsPlatformLargestAlloc
// gives it), at most 2^31 - 1.
struct XmsStatus {
    XmsProblem problem;
    uint8_t driverError;   // the driver's code where it refused, else 0
    int32_t asked;         // at most 2^31 - 1
    int32_t available;
};

// The layer's state: none once bound, notBound before the first call that
// binds, else why it holds no EMB. Never binds and changes nothing.
XmsStatus XmsLayerStatus();

// A short English text for the problem, for messages ("no XMS driver").
const char* XmsProblemText(XmsProblem problem);

// For tests that need a fresh layer, or an empty heap, in one process.
// everything: frees the EMB (0Ah) and returns the layer's state to what it
// was at load, so that the next call binds again; the exit hook, once
// registered, stays registered and is not registered again. heapOnly: forgets
// every block of the heap (the EMB keeps its handle and size, and the next
// append resizes it). Programs never call it.
enum class XmsReset : uint8_t { everything, heapOnly };
void XmsResetForTest(XmsReset what = XmsReset::everything);

// XMS heap. Payload offsets are at least 6; 0 means no allocation.
int32_t XmsHeapAlloc(int32_t size);
// Marks the payload free. An offset that cannot name a payload (below 6, 0
// included, or with its header at or past the heap's end) does nothing.
void XmsHeapFree(int32_t payloadOffset);
int32_t XmsHeapFindFree(int32_t size);

// Gives the payload at payloadOffset (in use, from XmsHeapAlloc) room for
// `size` bytes where it lies, keeping its first bytes: 1 when it now has at
// least that many, 0 when it cannot (nothing changed). A payload shrinks
// always; the bytes it gives up become a free block, or, where they end the
// heap, go back to the driver (the EMB shrinks). It grows into the free
// blocks after it, and where those reach the heap's end, by growing the EMB
// (0Fh, past 65535 KB 8Fh). The bytes it grows by hold whatever they held.
int16_t XmsHeapResize(int32_t payloadOffset, int32_t size);

// Gives the free blocks at the heap's end back to the driver: the EMB shrinks
// to what the blocks before them need. XmsHeapFree only marks a block free
// (the next allocation reuses it), and XmsHeapResize calls this where it
// frees a payload. Nothing without an EMB.
void XmsHeapGiveBack();

// The heap's own state, in bytes.
struct XmsHeapUsage {
    int32_t embBytes;        // the EMB's size
    int32_t inUse;           // the payloads of the blocks in use (each has a 6-byte header too)
    int32_t freeInside;      // the EMB's bytes that no block in use holds
    int32_t largestInside;   // the largest payload XmsHeapAlloc can give without growing the EMB
    int32_t largestNow;      // the largest it can give now: largestInside, or the free run at
                             // the heap's end with all the driver can add to the EMB, the larger
};
// Walks the heap's headers (a 6-byte move each) and asks the driver what it
// has free (XmsQueryAnyFree); changes nothing. All 0 without an EMB, and the
// figures but embBytes when a header move fails. Binds.
XmsHeapUsage XmsQueryHeap();

#endif
