// The XMS layer against the real driver: one binding however often XmsInit
// is called (seen in the driver's free-handle count), the free query, copies
// that round-trip between conventional memory and the EMB, and the driver's
// error codes of failed moves handed out once by XmsTakeStatus.
#include "check.h"
#include "selftest_checks.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kGetHandleInformation = 0x0E;
constexpr uint16_t kGrownKb = 64;
constexpr int32_t kGrownBytes = int32_t{kGrownKb} * 1024;

// The XMS standard's error codes of a move.
constexpr int32_t kInvalidSourceOffset = 0xA4;
constexpr int32_t kInvalidDestOffset = 0xA6;
constexpr int32_t kInvalidLength = 0xA7;

struct HandleInformation {
    bool known;
    uint8_t freeHandles;
    uint16_t sizeKb;
};

HandleInformation Information(uint16_t handle)
{
    const XmsRegisters regs = XmsCallDriver(kGetHandleInformation, handle, 0);
    return HandleInformation{regs.ax != 0, static_cast<uint8_t>(regs.bx & 0xFF), regs.dx};
}

// Before the layer binds, driverEntry is not set: the driver is reached
// directly for a handle of the checks' own.
XmsRegisters DirectCall(XmsFarAddress entry, uint8_t function, uint16_t dx)
{
    XmsRegisters regs = {};
    regs.ax = static_cast<uint16_t>(function << 8);
    regs.dx = dx;
    XmsPlatformCallEntry(entry, regs);
    return regs;
}

uint8_t PatternByte(uint16_t i, uint16_t seed)
{
    return static_cast<uint8_t>(i * 13 + seed * 31 + 1);
}

void RoundTripChecks()
{
    // Disjoint runs of the 64-KB EMB: its first bytes, odd-sized and
    // page-crossing runs, one of 30000 bytes, and its last bytes.
    const struct {
        int32_t offset;
        int16_t length;
    } cases[] = {
        {0, 2}, {6, 6}, {1024, 1000}, {4094, 4}, {8000, 30000}, {kGrownBytes - 512, 512},
    };
    constexpr uint16_t kCases = sizeof cases / sizeof cases[0];
    uint8_t* big = static_cast<uint8_t*>(XmsPlatformAlloc(30000));
    if (!CHECK(big != nullptr))
        return;

    for (uint16_t c = 0; c < kCases; ++c) {
        // Small runs go from the stack, which shares the data segment.
        uint8_t onStack[1024];
        uint8_t* from = cases[c].length <= 1024 ? onStack : big;
        for (uint16_t i = 0; i < static_cast<uint16_t>(cases[c].length); ++i)
            from[i] = PatternByte(i, c);
        XmsCopyToXms(XmsPlatformFarAddress(from), cases[c].offset, cases[c].length);
    }
    CHECK_EQ(XmsTakeStatus(), 0);

    // Read back only after every write, so that a write that strayed shows.
    for (uint16_t c = 0; c < kCases; ++c) {
        const uint16_t length = static_cast<uint16_t>(cases[c].length);
        uint8_t* back = big;
        for (uint16_t i = 0; i < length; ++i)
            back[i] = 0xEE;
        XmsCopyFromXms(XmsPlatformFarAddress(back), cases[c].offset, cases[c].length);
        uint16_t wrong = 0;
        for (uint16_t i = 0; i < length; ++i)
            wrong += back[i] != PatternByte(i, c);
        if (!CHECK_EQ(wrong, 0))
            TheConsole() << "  run at " << cases[c].offset << ", " << int32_t{cases[c].length}
                         << " bytes\n";
    }
    CHECK_EQ(XmsTakeStatus(), 0);
    XmsPlatformFree(big);
}

void FailedMoveChecks()
{
    const struct {
        bool toXms;
        int32_t offset;
        int16_t length;
        int32_t code;
    } cases[] = {
        {false, kGrownBytes + 1024, 2, kInvalidSourceOffset},
        {true, kGrownBytes + 1024, 2, kInvalidDestOffset},
        {false, kGrownBytes - 2, 4, kInvalidLength},
        {true, kGrownBytes - 2, 4, kInvalidLength},
    };
    uint8_t buffer[4] = {};
    const XmsFarAddress address = XmsPlatformFarAddress(buffer);
    for (const auto& c : cases) {
        if (c.toXms)
            XmsCopyToXms(address, c.offset, c.length);
        else
            XmsCopyFromXms(address, c.offset, c.length);
        CHECK_EQ(XmsTakeStatus(), c.code);
        CHECK_EQ(XmsTakeStatus(), 0);
    }

    // A later successful move leaves the code; a later failure replaces it.
    XmsCopyFromXms(address, kGrownBytes + 1024, 2);
    XmsCopyFromXms(address, 0, 2);
    CHECK_EQ(XmsTakeStatus(), kInvalidSourceOffset);
    XmsCopyFromXms(address, kGrownBytes + 1024, 2);
    XmsCopyToXms(address, kGrownBytes - 2, 4);
    CHECK_EQ(XmsTakeStatus(), kInvalidLength);
    CHECK_EQ(XmsTakeStatus(), 0);
}

}  // namespace

void RunLayerChecks()
{
    CheckGroup("XMS layer");

    CHECK_EQ(initTried, 0);
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(initTried, 0);   // the status query binds nothing
    if (!CHECK_EQ(XmsPlatformMultiplex(0x4300).ax & 0xFF, 0x80))
        return;   // no driver: the rest cannot run

    const XmsFarAddress entry = XmsPlatformMultiplex(0x4310).esBx;
    const XmsRegisters own = DirectCall(entry, kXmsAllocate, 0);
    if (!CHECK(own.ax != 0))
        return;
    const uint16_t ownHandle = own.dx;
    XmsRegisters before = DirectCall(entry, kGetHandleInformation, ownHandle);
    CHECK(before.ax != 0);

    for (int16_t i = 0; i < 10; ++i)
        CHECK_EQ(XmsInit(), 1);
    CHECK_EQ(initTried, 1);
    CHECK(xmsHandle != 0 && xmsHandle != ownHandle);
    CHECK(driverEntry.segment == entry.segment && driverEntry.offset == entry.offset);

    const HandleInformation after = Information(ownHandle);
    CHECK(after.known);
    CHECK_EQ((before.bx & 0xFF) - after.freeHandles, 1);   // ten calls, one EMB
    const HandleInformation emb = Information(xmsHandle);
    CHECK(emb.known);
    CHECK_EQ(emb.sizeKb, 0);

    const XmsRegisters query = XmsCallDriver(kXmsQueryFree, 0, 0);
    CHECK(query.ax > 0);
    CHECK_EQ(XmsLargestFree(), int32_t{query.ax} * 1024);

    const XmsRegisters grown = XmsCallDriver(kXmsReallocate, xmsHandle, kGrownKb);
    if (CHECK(grown.ax != 0) && CHECK_EQ(Information(xmsHandle).sizeKb, kGrownKb)) {
        RoundTripChecks();
        FailedMoveChecks();
    }

    // Leave the EMB as the layer made it, and return the checks' own handle.
    CHECK(XmsCallDriver(kXmsReallocate, xmsHandle, 0).ax != 0);
    CHECK(XmsCallDriver(kXmsFree, ownHandle, 0).ax != 0);
    CHECK_EQ(Information(xmsHandle).freeHandles, before.bx & 0xFF);
}
