// The XMS layer against the real driver: one binding however often XmsInit
// is called (seen in the driver's free-handle count), the free query, copies
// that round-trip between conventional memory and the EMB, and the driver's
// error codes of failed moves handed out once by XmsTakeStatus.
#include "check.h"
#include "selftest_group.h"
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
    return HandleInformation{static_cast<uint16_t>(regs.eax) != 0, static_cast<uint8_t>(regs.ebx),
                             static_cast<uint16_t>(regs.edx)};
}

// Before the layer binds, driverEntry is not set: the driver is reached
// directly for a handle of the checks' own.
XmsRegisters DirectCall(XmsFarAddress entry, uint8_t function, uint16_t dx)
{
    XmsRegisters regs = {};
    regs.eax = static_cast<uint32_t>(function) << 8;
    regs.edx = dx;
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

// What the far calls leave in the registers that compiled code keeps across
// a call (EBX, ESI, EDI and EBP whole, DS and ES): each call starts with
// these values in the first four, and the upper halves must come back too.
constexpr uint32_t kKeptEbx = 0x1B2B3B4B;
constexpr uint32_t kKeptEsi = 0x1C2C3C4C;
constexpr uint32_t kKeptEdi = 0x1D2D3D4D;
constexpr uint32_t kKeptEbp = 0x1E2E3E4E;

struct KeptRegisters {
    uint32_t ebx, esi, edi, ebp;
    uint16_t ds, es;
    uint16_t ax;
};

uint16_t SegmentDs()
{
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

uint16_t SegmentEs()
{
    uint16_t es;
    asm volatile("movw %%es, %0" : "=r"(es));
    return es;
}

// Calls function(first, second[, third]) with the marks in the kept
// registers. The function's address and its arguments are pushed before any
// mark is loaded, since EBP, the frame pointer, is one of them.
template <int Arguments>
KeptRegisters CallWithMarks(const void* function, uint32_t first, uint32_t second, uint32_t third)
{
    KeptRegisters kept;
    uint32_t ax;
    uint32_t ebpAfter;
    uint32_t scratch;
    uint32_t ebx = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
    asm volatile("pushl %%ebp\n\t"
                 "pushl %%ebx\n\t"
                 ".if %c[arguments] == 3\n\t"
                 "pushl %%edx\n\t"
                 ".endif\n\t"
                 "pushl %%ecx\n\t"
                 "pushl %%eax\n\t"
                 "movl %[markBx], %%ebx\n\t"
                 "movl %[markSi], %%esi\n\t"
                 "movl %[markDi], %%edi\n\t"
                 "movl %[markBp], %%ebp\n\t"
                 "calll *%c[bytes](%%esp)\n\t"
                 "addl %[bytes] + 4, %%esp\n\t"
                 "movl %%ebp, %%ecx\n\t"
                 "popl %%ebp"
                 : "=a"(ax), "+b"(ebx), "=S"(kept.esi), "=D"(kept.edi), "=c"(ebpAfter),
                   "=d"(scratch)
                 : "a"(first), "c"(second), "d"(third), [arguments] "i"(Arguments),
                   [bytes] "i"(4 * Arguments), [markBx] "i"(kKeptEbx), [markSi] "i"(kKeptEsi),
                   [markDi] "i"(kKeptEdi), [markBp] "i"(kKeptEbp)
                 : "memory", "cc");
    kept.ebx = ebx;
    kept.ebp = ebpAfter;
    kept.ds = SegmentDs();
    kept.es = SegmentEs();
    kept.ax = static_cast<uint16_t>(ax);
    return kept;
}

void ExpectKept(const KeptRegisters& kept, uint16_t ds, const char* call)
{
    bool held = CHECK(kept.ebx == kKeptEbx) & CHECK(kept.esi == kKeptEsi) &
                CHECK(kept.edi == kKeptEdi) & CHECK(kept.ebp == kKeptEbp) &
                CHECK_EQ(kept.ds, ds) & CHECK_EQ(kept.es, ds);
    if (!held)
        TheConsole() << "  after " << call << "\n";
}

uint32_t Bits(XmsFarAddress address)
{
    return static_cast<uint32_t>(address.segment) << 16 | address.offset;
}

void KeptRegisterChecks()
{
    const uint16_t ds = SegmentDs();
    // A 2-byte move into the EMB through XmsPlatformCallMove, with a move
    // record of the check's own (the layer's is the layer's to fill).
    uint8_t two[2] = {0x5A, 0xA5};
    const XmsFarAddress from = XmsPlatformFarAddress(two);
    const XmsMoveRecordLayout record{2, 0, Bits(from), XmsState.xmsHandle, 0};
    uint8_t code = 0xEE;
    const KeptRegisters move = CallWithMarks<3>(
        reinterpret_cast<const void*>(&XmsPlatformCallMove), Bits(XmsState.driverEntry),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&record)),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&code)));
    CHECK_EQ(move.ax, 1);
    ExpectKept(move, ds, "XmsPlatformCallMove");

    // The handle information of the EMB through XmsPlatformCallEntry, with DS
    // named in the registers (it is loaded for the call and restored after).
    XmsRegisters regs = {};
    regs.eax = static_cast<uint32_t>(kGetHandleInformation) << 8;
    regs.edx = XmsState.xmsHandle;
    regs.ds = ds;
    const KeptRegisters entry = CallWithMarks<2>(
        reinterpret_cast<const void*>(&XmsPlatformCallEntry), Bits(XmsState.driverEntry),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&regs)), 0);
    CHECK_EQ(static_cast<uint16_t>(regs.eax), 1);
    CHECK_EQ(static_cast<uint16_t>(regs.edx), kGrownKb);
    ExpectKept(entry, ds, "XmsPlatformCallEntry");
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

void RunLayerChecks()
{
    CheckGroup("XMS layer");

    CHECK_EQ(XmsState.initTried, 0);
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(XmsState.initTried, 0);   // the status query binds nothing
    if ((XmsPlatformMultiplex(0x4300).ax & 0xFF) != 0x80) {
        // No driver: the layer binds nothing, once, and answers as without an EMB.
        CHECK_EQ(XmsInit(), 0);
        CHECK_EQ(XmsInit(), 0);
        CHECK_EQ(XmsState.initTried, 1);
        CHECK_EQ(XmsState.xmsHandle, 0);
        CHECK_EQ(XmsLargestFree(), 0);
        CHECK_EQ(XmsTakeStatus(), 0);
        TheConsole() << "  not run: no XMS driver (its answers without one were checked)\n";
        return;
    }

    const XmsFarAddress entry = XmsPlatformMultiplex(0x4310).esBx;
    const XmsRegisters own = DirectCall(entry, kXmsAllocate, 0);
    if (!CHECK(static_cast<uint16_t>(own.eax) != 0))
        return;
    const uint16_t ownHandle = static_cast<uint16_t>(own.edx);
    XmsRegisters before = DirectCall(entry, kGetHandleInformation, ownHandle);
    CHECK(static_cast<uint16_t>(before.eax) != 0);

    for (int16_t i = 0; i < 10; ++i)
        CHECK_EQ(XmsInit(), 1);
    CHECK_EQ(XmsState.initTried, 1);
    CHECK(XmsState.xmsHandle != 0 && XmsState.xmsHandle != ownHandle);
    CHECK(XmsState.driverEntry.segment == entry.segment && XmsState.driverEntry.offset == entry.offset);

    const HandleInformation after = Information(ownHandle);
    CHECK(after.known);
    const uint8_t freeHandlesBefore = static_cast<uint8_t>(before.ebx);
    CHECK_EQ(freeHandlesBefore - after.freeHandles, 1);   // ten calls, one EMB
    const HandleInformation emb = Information(XmsState.xmsHandle);
    CHECK(emb.known);
    CHECK_EQ(emb.sizeKb, 0);

    const XmsRegisters query = XmsCallDriver(kXmsQueryFree, 0, 0);
    const uint16_t largestKb = static_cast<uint16_t>(query.eax);
    CHECK_EQ(XmsLargestFree(), int32_t{largestKb} * 1024);

    if (largestKb < kGrownKb) {
        TheConsole() << "  not run: the moves need " << int32_t{kGrownKb}
                     << " KB, the largest free block is " << int32_t{largestKb} << " KB\n";
    } else {
        const XmsRegisters grown = XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, kGrownKb);
        if (CHECK(static_cast<uint16_t>(grown.eax) != 0) &&
            CHECK_EQ(Information(XmsState.xmsHandle).sizeKb, kGrownKb)) {
            RoundTripChecks();
            KeptRegisterChecks();
            FailedMoveChecks();
        }
    }

    // Leave the EMB as the layer made it, and return the checks' own handle.
    CHECK(static_cast<uint16_t>(XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, 0).eax) != 0);
    CHECK(static_cast<uint16_t>(XmsCallDriver(kXmsFree, ownHandle, 0).eax) != 0);
    CHECK_EQ(Information(XmsState.xmsHandle).freeHandles, freeHandlesBefore);
}

const SelfTestGroup layerGroup(50, RunLayerChecks);

}  // namespace
