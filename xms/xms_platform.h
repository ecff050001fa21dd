// The narrow interface through which the XMS library reaches the machine.
//
// It is shaped like the XMS standard's own register interface, so that the
// library is written once and each platform supplies only the few primitives
// below: the DOS build with real-mode interrupts and a far call, the host
// build with a stand-in driver.
#ifndef XMS_PLATFORM_H
#define XMS_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// A real-mode far address, laid out as it is in memory: offset, then segment.
struct XmsFarAddress {
    uint16_t offset;    // bytes from the segment's start
    uint16_t segment;   // the paragraph (16 bytes) it starts at
};

// The registers an XMS driver call reads and writes, 32 bits wide as the XMS
// 3.0 functions use them. In: AH = function number (bits 8-15 of eax), EDX
// (handle, or a size in KB for 89h), EBX (new size in KB for 0Fh and 8Fh),
// DS:SI (the move record for 0Bh). Out: EAX (result flag or size), BL (error
// code), ECX, EDX. The functions before 3.0 read and write only the low 16
// bits (AX, BX, DX); the upper halves go to the driver as set here and come
// back as the driver left them, so a caller reads those functions' results
// from the low halves alone.
struct XmsRegisters {
    uint32_t eax;   // in: AH the function; out: the result flag or a size
    uint32_t ebx;   // in: a new size in KB (0Fh, 8Fh); out: BL the error code
    uint32_t ecx;   // out (88h: the highest address)
    uint32_t edx;   // in: a handle, or a size in KB (89h); out: a size or handle
    uint16_t si;    // in: the move record's offset (0Bh)
    uint16_t ds;    // in: the move record's segment (0Bh)
};

// The answer of the DOS multiplex interrupt 2Fh: AX (AL = 80h after 4300h
// means a driver is installed) and ES:BX (the driver's entry after 4310h).
struct XmsMultiplexResult {
    uint16_t ax;          // AL = 80h after 4300h: a driver is installed
    XmsFarAddress esBx;   // the driver's entry point after 4310h
};

// INT 2Fh with the given AX.
XmsMultiplexResult XmsPlatformMultiplex(uint16_t ax);

// The two far calls into the driver have C linkage: on DOS they are written
// in assembly, and a program that counts or logs the driver's calls wraps
// them at link time (ld --wrap), both by their plain names.
extern "C" {

// Far call to the driver's entry point with the given registers; the results
// are written back into regs.
void XmsPlatformCallEntry(XmsFarAddress entry, XmsRegisters& regs);

// Driver function 0Bh, Move Extended Memory Block: a far call to the entry
// with AH = 0Bh and DS:SI naming `record`, the 16-byte move structure in the
// program's conventional memory. Returns AX as the driver left it (nonzero
// when the bytes moved) and stores BL, the error code of a failed move, in
// errorCode. It is XmsPlatformCallEntry for the one function on the array's
// hot path, without the register block and the far address of the record.
uint16_t XmsPlatformCallMove(XmsFarAddress entry, const void* record, uint8_t& errorCode);

}

// The segment:offset by which the driver names these conventional-memory bytes.
XmsFarAddress XmsPlatformFarAddress(const void* bytes);

// Registers a hook run at normal process end; nonzero on success.
int XmsPlatformAtExit(void (*hook)());

// The conventional-memory heap: a block of `bytes` bytes, null when it is
// exhausted.
void* XmsPlatformAlloc(size_t bytes);
// Frees a block of XmsPlatformAlloc; null is ignored.
void XmsPlatformFree(void* bytes);
// The largest block XmsPlatformAlloc could give now, for reports of a refusal.
size_t XmsPlatformLargestAlloc();

#endif
