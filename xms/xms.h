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

// The driver's last error code (0 to 255), which this call resets to 0.
int32_t XmsTakeStatus();

// Frees the EMB. Registered as the exit hook; nothing else calls it.
void XmsShutdown();

// For tests that need a fresh layer in one process: frees the EMB (0Ah) and
// returns the layer's state to what it was at load, so that the next call
// binds again. The exit hook, once registered, stays registered and is not
// registered again. Programs never call it.
void XmsResetForTest();

// XMS heap. Payload offsets are at least 6; 0 means no allocation.
int32_t XmsHeapAlloc(int32_t size);
// Marks the payload free. An offset that cannot name a payload (below 6, 0
// included, or with its header at or past the heap's end) does nothing.
void XmsHeapFree(int32_t payloadOffset);
int32_t XmsHeapFindFree(int32_t size);

#endif
