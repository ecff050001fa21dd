// What the DOS console shares with the runtime's handle calls (dos_files.cpp).
#ifndef DOS_FILES_H
#define DOS_FILES_H

#include <stdint.h>

// DOS gives a program 20 handles; only these can be in text mode.
constexpr int16_t kDosHandleSlots = 20;

// Writes length bytes to the handle with text-mode line ends, whatever the
// handle's own mode: the console is always text.
uint16_t DosWriteAsText(int16_t handle, const char* bytes, uint16_t length);

// Whether the handle is in text mode (DosSetTextMode, kDosText).
bool DosHandleIsText(int16_t handle);

#endif
