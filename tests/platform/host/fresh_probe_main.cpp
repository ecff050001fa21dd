// FRESHPROBE: what a new payload holds before anything is stored in it, as
// the stand-in hands it out on the machine XMS_STANDIN sets. Prints the
// payload's first four bytes in hexadecimal.
#include <cstdio>

#include "xms.h"

int main()
{
    const int32_t payload = XmsHeapAlloc(4);
    uint8_t bytes[4] = {};
    XmsCopyFromXms(XmsPlatformFarAddress(bytes), payload, 4);
    std::printf("%02X %02X %02X %02X\n", bytes[0], bytes[1], bytes[2], bytes[3]);
    return payload == 0;
}
