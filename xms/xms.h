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

// 1 when the layer holds an EMB, else 0. The first call binds the driver
// (the multiplex interrupt 2Fh, 4300h and 4310h, then one EMB of 0 KB with
// function 09h that the whole process uses) and registers XmsShutdown as an
// exit hook; every later call only answers, whatever the first one's
// outcome. Every other function calls it as needed, so a program seldom does.
int16_t XmsInit();

// Moves length bytes from EMB offset `offset` to the conventional-memory
// buffer, with one driver call (0Bh); nothing without an EMB. A failed move
// shows only in the last error code, and what the driver left in the
// destination stays there. `buffer` names conventional memory as the driver
// sees it: take it from XmsPlatformFarAddress(pointer) right before the
// call. `length` must be even (the XMS standard's rule: DOSBox-X and the
// stand-in refuse an odd one with A7h, DOSBox 0.74 does not check) and at
// most 32767; a negative one reaches the driver sign-extended and fails. The
// layer checks nothing else: a move past your payload but inside the EMB
// overwrites a heap header or another payload; one past the EMB's end is
// refused by the driver (A7h).
void XmsCopyFromXms(XmsFarAddress buffer, int32_t offset, int16_t length);

// Moves length bytes from the conventional-memory buffer to EMB offset
// `offset`: the other way, on the same terms.
void XmsCopyToXms(XmsFarAddress buffer, int32_t offset, int16_t length);

// Size of the largest free extended memory block in bytes (driver function
// 08h: KB times 1024, at most 65535 x 1024); 0 without a driver or EMB. Binds.
int32_t XmsLargestFree();

// Free extended memory in bytes, past 64 MB as well (XmsQueryAnyFree).
struct XmsFreeBytes {
    uint32_t largest;   // the largest free block
    uint32_t total;     // all free extended memory
};
// The free extended memory past 64 MB as well: from function 88h on a
// driver of version 3.00 or later, else (or when 88h answers 80h) from 08h,
// whose KB figures stop at 65535. A figure of 4 GB or more reads as
// 0xFFFFFFFF. Both 0 without a driver or EMB. Binds; the first call asks the
// driver's version (00h).
XmsFreeBytes XmsQueryAnyFree();

// The driver's last error code (0 to 255), which this call resets to 0: the
// 8-bit code of the most recent failed driver call of 09h (binding), 0Bh (a
// move) or 0Fh (growing the EMB), or past 65535 KB of 8Eh or 8Fh (but their
// 80h, "not implemented"): A0h no memory, A1h no handle, A7h invalid length.
// Successful calls leave it alone, so it is the last failure, not the last
// call: a refused request's code stays until taken, also when the program
// goes on without it (docs/library.md says how to read your own errors
// then). An array's resize or push_back that finds no memory (A0h) for a
// first try and holds by another leaves no code. Without a driver it stays
// 0. Never binds.
int32_t XmsTakeStatus();

// Frees the EMB (0Ah). Registered as the exit hook; do not call it.
void XmsShutdown();

// Why the layer, or an array (XmsArray::status), cannot be used.
enum class XmsProblem : uint8_t {
    none,                 // usable: the layer holds its EMB, the array has its memory
    notBound,             // the layer has not looked for the driver yet
    noDriver,             // no XMS driver is installed
    driverRefused,        // the driver gave the layer no block (driverError: A1h no handle left)
    extendedMemory,       // the EMB could not grow by `asked` bytes (driverError: A0h no memory)
    tooLarge,             // `asked` bytes are past what the EMB can grow to beside the heap's
                          // other blocks: 65535 KB without XMS 3.0's sizes, else 2 GB less 1 KB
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
    XmsProblem problem;    // what went wrong; none when nothing did
    uint8_t driverError;   // the driver's code where it refused (A0h: no memory), else 0
    int32_t asked;         // the bytes asked for (at most 2^31 - 1), or the buffer size refused
    int32_t available;     // the most one request could have had when asked (extended memory:
                           // XmsHeapUsage::largestNow, or for a resize where the payload lies;
                           // the host's conventional memory always 65520), at most 2^31 - 1
};

// The layer's state: none once bound, notBound before the first call that
// binds, else why it holds no EMB (noDriver, or driverRefused with the
// driver's code in driverError, A1h for no handle left, which stays there
// after XmsTakeStatus). Never binds and changes nothing.
XmsStatus XmsLayerStatus();

// A short English text for the problem, for messages ("no XMS driver", "not
// enough extended memory").
const char* XmsProblemText(XmsProblem problem);

// What XmsResetForTest resets: the whole layer, or its heap only.
enum class XmsReset : uint8_t { everything, heapOnly };
// For tests that need a fresh layer, or an empty heap, in one process.
// everything: frees the EMB (0Ah) and returns the layer's state to what it
// was at load, so that the next call binds again; the exit hook, once
// registered, stays registered and is not registered again (it frees
// whatever EMB the layer then holds). heapOnly: forgets every block of the
// heap (the EMB keeps its handle and size, and the next append resizes it).
// Programs never call it.
void XmsResetForTest(XmsReset what = XmsReset::everything);

// XMS heap: a payload of `size` bytes (0 or more) inside the EMB, each behind
// a 6-byte header there. Returns its EMB offset (6 or more), or 0 when there
// is no driver or EMB, the driver refused to grow the EMB, `size` is
// negative or would take the heap past 2 GB less 1 KB, or it would take the
// EMB past 65535 KB on a driver that cannot go there. First fit; when
// nothing fits the EMB grows (0Fh; past 65535 KB 8Fh, docs/library.md has
// how) to just cover the new block. Binds.
int32_t XmsHeapAlloc(int32_t size);
// Marks the payload free; neighbours are merged by later allocations. Pass
// only offsets that XmsHeapAlloc returned. An offset that cannot name a
// payload (below 6, 0 included, or with its header at or past the heap's end)
// does nothing; any other is not checked, and freeing one inside another
// block damages the heap.
void XmsHeapFree(int32_t payloadOffset);
// The heap's first-fit search, which XmsHeapAlloc uses: takes a free block
// inside the heap that holds `size` bytes (merging free neighbours, splitting
// the block) and returns its payload offset, else 0, without growing the EMB.
// Call XmsHeapAlloc instead.
int32_t XmsHeapFindFree(int32_t size);

// Gives the payload at payloadOffset (in use, from XmsHeapAlloc) room for
// `size` bytes where it lies, keeping its first bytes: 1 when it now has at
// least that many, 0 when it cannot (nothing changed). A payload shrinks
// always; the bytes it gives up become a free block, or, where they end the
// heap, go back to the driver (the EMB shrinks). It grows into the free
// blocks after it, and where those reach the heap's end, by growing the EMB
// (0Fh, past 65535 KB 8Fh). The bytes it grows by hold whatever they held.
// Pass only offsets that XmsHeapAlloc returned (others that cannot name a
// payload do nothing).
int16_t XmsHeapResize(int32_t payloadOffset, int32_t size);

// Gives the free blocks at the heap's end back to the driver: the EMB shrinks
// to what the blocks before them need. XmsHeapFree only marks a block free
// (the next allocation reuses it); an array's resize calls this after its
// items moved. Nothing without an EMB.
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
// has free (XmsQueryAnyFree); changes nothing. All 0 without an EMB, and all
// but embBytes 0 when a header move fails. Binds.
XmsHeapUsage XmsQueryHeap();

#endif
