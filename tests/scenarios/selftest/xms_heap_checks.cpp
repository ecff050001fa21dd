// The XMS heap on the real driver: worked scenarios, each on a heap emptied
// (its blocks forgotten, everything from heapTop on is not heap data), checked by results, heapTop, the header bytes in the EMB and the EMB's size
// as the driver reports it (function 0Eh).
#include "check.h"
#include "memory_hog.h"
#include "selftest_group.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kGetHandleInformation = 0x0E;

struct Header {
    int32_t payloadSize;
    int16_t isFree;
};

Header HeaderAt(int32_t offset)
{
    uint8_t bytes[6] = {};
    XmsCopyFromXms(XmsPlatformFarAddress(bytes), offset, 6);
    Header header;
    header.payloadSize = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) |
                                              static_cast<uint32_t>(bytes[1]) << 8 |
                                              static_cast<uint32_t>(bytes[2]) << 16 |
                                              static_cast<uint32_t>(bytes[3]) << 24);
    header.isFree = static_cast<int16_t>(bytes[4] | bytes[5] << 8);
    return header;
}

void CheckHeader(int32_t offset, int32_t payloadSize, int16_t isFree)
{
    const Header header = HeaderAt(offset);
    if (!CHECK_EQ(header.payloadSize, payloadSize) || !CHECK_EQ(header.isFree, isFree))
        TheConsole() << "  header at " << offset << "\n";
}

int32_t EmbKb()
{
    return static_cast<uint16_t>(XmsCallDriver(kGetHandleInformation, XmsState.xmsHandle, 0).edx);
}

void EmptyHeap()
{
    XmsResetForTest(XmsReset::heapOnly);
}

void AppendChecks()
{
    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(10), 6);              // the empty heap's append at 0
    CHECK_EQ(XmsState.heapTop, 16);
    CHECK_EQ(EmbKb(), 1);
    CheckHeader(0, 10, 0);

    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(0), 6);               // size 0, distinct offsets
    CHECK_EQ(XmsHeapAlloc(0), 12);
    CHECK_EQ(XmsState.heapTop, 12);

    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(1018), 6);            // new end exactly 1 KB
    CHECK_EQ(EmbKb(), 1);
    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(1019), 6);            // one byte more
    CHECK_EQ(EmbKb(), 2);

    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(1020), 6);            // the EMB shrinks again
    CHECK_EQ(EmbKb(), 2);
    XmsHeapFree(6);
    CHECK_EQ(XmsHeapAlloc(1015), 6);
    CHECK_EQ(EmbKb(), 1);
    CHECK_EQ(XmsState.heapTop, 1021);
}

void SearchChecks()
{
    EmptyHeap();                                 // taking and splitting
    CHECK_EQ(XmsHeapAlloc(100), 6);
    CHECK_EQ(XmsHeapAlloc(50), 112);
    XmsHeapFree(6);
    CHECK_EQ(XmsHeapAlloc(40), 6);
    CheckHeader(0, 40, 0);
    CheckHeader(46, 54, 1);
    CheckHeader(106, 50, 0);

    EmptyHeap();                                 // exact fit passed over
    CHECK_EQ(XmsHeapAlloc(100), 6);
    CHECK_EQ(XmsHeapAlloc(10), 112);
    XmsHeapFree(6);
    CHECK_EQ(XmsHeapAlloc(100), 128);
    CheckHeader(0, 100, 1);

    EmptyHeap();                                 // merge, then take
    CHECK_EQ(XmsHeapAlloc(50), 6);
    CHECK_EQ(XmsHeapAlloc(60), 62);
    CHECK_EQ(XmsHeapAlloc(10), 128);
    XmsHeapFree(6);
    XmsHeapFree(62);
    CHECK_EQ(XmsHeapAlloc(100), 6);
    CheckHeader(106, 10, 1);
    CheckHeader(122, 10, 0);

    EmptyHeap();                                 // trailing free run cut off
    CHECK_EQ(XmsHeapAlloc(10), 6);
    CHECK_EQ(XmsHeapAlloc(20), 22);
    CHECK_EQ(XmsHeapAlloc(30), 48);
    XmsHeapFree(22);
    XmsHeapFree(48);
    XmsHeapFree(48);                             // freeing twice changes nothing
    CHECK_EQ(XmsState.heapTop, 78);
    CHECK_EQ(XmsHeapAlloc(100), 22);
    CHECK_EQ(XmsState.heapTop, 122);
    CheckHeader(16, 100, 0);
}

void RefusalChecks()
{
    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(10), 6);
    {
        // More than the machine has left: the driver refuses the resize
        // with A0h, and the heap is as it was.
        MemoryHog hog(1024);
        if (CHECK(hog.ok())) {
            CHECK_EQ(XmsHeapAlloc(hog.beyondReachKb() * 1024), 0);
            CHECK_EQ(XmsTakeStatus(), 0xA0);
            CHECK_EQ(XmsState.heapTop, 16);
            CHECK_EQ(EmbKb(), 1);
            CheckHeader(0, 10, 0);
        }
    }
    CHECK_EQ(XmsHeapAlloc(-1), 0);
    CHECK_EQ(XmsState.heapTop, 16);
    CHECK_EQ(EmbKb(), 1);
    EmptyHeap();
}

constexpr int32_t kHeapLimit = 65535L * 1024;   // what function 0Fh can express

// The limit itself, on a machine with at least 65535 KB free: the heap ends
// exactly there with function 0Fh, and its last bytes hold data. (Past it:
// past_64mb_checks.cpp.)
void LimitChecks()
{
    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(10), 6);
    CHECK_EQ(XmsHeapAlloc(kHeapLimit - 16 - 6), 22);      // ends exactly at the limit
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(XmsState.heapTop, kHeapLimit);
    CHECK_EQ(EmbKb(), 65535);
    CheckHeader(16, kHeapLimit - 16 - 6, 0);

    // The EMB's last bytes, past 64 MB less 1 KB.
    uint8_t out[4] = {0x12, 0x34, 0x56, 0x78};
    uint8_t back[4] = {};
    XmsCopyToXms(XmsPlatformFarAddress(out), kHeapLimit - 4, 4);
    XmsCopyFromXms(XmsPlatformFarAddress(back), kHeapLimit - 4, 4);
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK(back[0] == 0x12 && back[1] == 0x34 && back[2] == 0x56 && back[3] == 0x78);

    XmsHeapFree(22);
    CHECK_EQ(XmsHeapAlloc(kHeapLimit - 16 - 6), 22);       // passed over, cut off, appended again
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(EmbKb(), 65535);

    // Back down: the EMB shrinks, and the driver has the memory again.
    EmptyHeap();
    CHECK_EQ(XmsHeapAlloc(10), 6);
    CHECK_EQ(EmbKb(), 1);
    CHECK_EQ(static_cast<uint16_t>(XmsCallDriver(kXmsQueryFree, 0, 0).eax), 65535);
    CHECK_EQ(XmsTakeStatus(), 0);
    EmptyHeap();
}

void RunXmsHeapChecks()
{
    CheckGroup("XMS heap");
    if (ExtendedMemoryFor(4)) {
        AppendChecks();
        SearchChecks();
        RefusalChecks();
        CHECK_EQ(XmsTakeStatus(), 0);
    }

    CheckGroup("XMS heap at the 65535-KB limit");
    if (ExtendedMemoryFor(65535))
        LimitChecks();
}

const SelfTestGroup xmsHeapGroup(60, RunXmsHeapChecks);

}  // namespace
