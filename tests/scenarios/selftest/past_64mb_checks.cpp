// The XMS 3.0 functions on the real driver and the heap past 65535 KB: the
// far call's 32-bit registers, 88h's figures beside 08h's, and an append past
// what function 0Fh can express, which either grows the EMB past 64 MB
// (8Fh, its size checked with 8Eh) or is refused with nothing lost. Two lines
// say what the driver did, for the test to hold against the engine:
//   8Fh and 89h for 65536 KB: exact | refused A0h | gave 0 KB
//   heap past 65535 KB: grown | refused, not enough memory | refused, 8Fh keeps 16 bits
#include "check.h"
#include "memory_hog.h"
#include "selftest_group.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kAllocateAny = 0x89;
constexpr int32_t kFirstPayload = 3000;   // three KB of EMB, across two KB boundaries
constexpr int32_t kFirstEnd = kFirstPayload + 6;

uint16_t Low16(uint32_t value)
{
    return static_cast<uint16_t>(value);
}

// The size of a block in KB by function 8Eh (EDX, all 32 bits); -1 when the
// driver does not tell.
int32_t BlockKb(uint16_t handle)
{
    const XmsRegisters regs = XmsCallDriver(kXmsHandleInformationAny, handle, 0);
    return Low16(regs.eax) != 0 ? static_cast<int32_t>(regs.edx) : -1;
}

uint8_t PatternByte(int32_t offset)
{
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) + 3);
}

// Writes, or checks, the pattern of the EMB's bytes [from, from + length).
bool Pattern(int32_t from, int16_t length, bool write)
{
    uint8_t bytes[1000] = {};
    const XmsFarAddress at = XmsPlatformFarAddress(bytes);
    if (!write)
        XmsCopyFromXms(at, from, length);
    bool same = true;
    for (int16_t i = 0; i < length; ++i) {
        if (write)
            bytes[i] = PatternByte(from + i);
        else
            same = same && bytes[i] == PatternByte(from + i);
    }
    if (write)
        XmsCopyToXms(at, from, length);
    return same;
}

void WriteFirstBlock()
{
    for (int32_t at = 6; at < kFirstEnd; at += 1000)
        Pattern(at, 1000, true);
}

bool FirstBlockIntact()
{
    bool intact = true;
    for (int32_t at = 6; at < kFirstEnd; at += 1000)
        intact = Pattern(at, 1000, false) && intact;
    return intact;
}

// The payload size after the first block that makes the heap's end need kb KB.
int32_t SizeForKb(int32_t kb)
{
    return (kb - 1) * 1024 + 1 - kFirstEnd - 6;
}

// One 8Fh and one 89h for 65536 KB of blocks of the checks' own: EBX's and
// EDX's upper halves must reach the driver, EDX's come back from 8Eh.
void WideRegisterChecks()
{
    const XmsRegisters own = XmsCallDriver(kXmsAllocate, 0, 0);
    if (!CHECK(Low16(own.eax) != 0))
        return;
    const uint16_t handle = Low16(own.edx);
    const XmsRegisters resized = XmsCallDriver(kXmsReallocateAny, handle, 0x10000);
    const int32_t resizedKb = BlockKb(handle);
    CHECK(Low16(XmsCallDriver(kXmsFree, handle, 0).eax) != 0);
    const XmsRegisters allocated = XmsCallDriver(kAllocateAny, 0x10000, 0);
    int32_t allocatedKb = -2;
    if (Low16(allocated.eax) != 0) {
        allocatedKb = BlockKb(Low16(allocated.edx));
        CHECK(Low16(XmsCallDriver(kXmsFree, Low16(allocated.edx), 0).eax) != 0);
    }

    // Both calls answer alike: the whole size, a refusal for lack of memory,
    // or (a driver that drops the high bits) a block of 0 KB.
    const char* answer = "other";
    if (Low16(resized.eax) != 0 && resizedKb == 0x10000 && allocatedKb == 0x10000)
        answer = "exact";
    else if (Low16(resized.eax) == 0 && static_cast<uint8_t>(resized.ebx) == 0xA0 &&
             allocatedKb == -2 && static_cast<uint8_t>(allocated.ebx) == 0xA0)
        answer = "refused A0h";
    else if (Low16(resized.eax) != 0 && resizedKb == 0 && allocatedKb == 0)
        answer = "gave 0 KB";
    CHECK(answer[0] != 'o');
    TheConsole() << "  8Fh and 89h for 65536 KB: " << answer << "\n";
}

// 88h's figures beside 08h's and XmsQueryAnyFree's; ECX's upper half (the
// highest address, past 1 MB) must come back.
void QueryChecks()
{
    const XmsRegisters small = XmsCallDriver(kXmsQueryFree, 0, 0);
    const XmsRegisters any = XmsCallDriver(kXmsQueryAnyFree, 0, 0);
    const XmsFreeBytes free = XmsQueryAnyFree();
    CHECK_EQ(static_cast<uint8_t>(any.ebx), 0);
    CHECK(any.ecx > 0xFFFF);
    CHECK(any.edx >= any.eax);
    const uint32_t capped = any.eax > 0xFFFF ? 0xFFFF : any.eax;
    CHECK_EQ(Low16(small.eax), static_cast<int32_t>(capped));
    CHECK(free.largest == any.eax * 1024 && free.total == any.edx * 1024);
    TheConsole() << "  88h: largest " << static_cast<int32_t>(any.eax) << " KB, total "
                 << static_cast<int32_t>(any.edx) << " KB\n";
}

// The heap grown past 65535 KB: the EMB has exactly the KB asked, bytes past
// 64 MB make the round trip, it grows on to nearly all free memory, and an
// append below the limit shrinks it again with 0Fh.
void GrownChecks(int32_t payload)
{
    CHECK_EQ(payload, kFirstEnd + 6);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), 65537);
    CHECK_EQ(XmsState.heapTop, 65536L * 1024 + 1);
    Pattern(XmsState.heapTop - 1000, 1000, true);
    CHECK(Pattern(XmsState.heapTop - 1000, 1000, false));

    // On to all but 1 MB of the memory left.
    const int32_t lastKb = static_cast<int32_t>(XmsQueryAnyFree().largest / 1024) + 65537 - 1024;
    const int32_t end = XmsState.heapTop;
    const int32_t more = XmsHeapAlloc((lastKb - 1) * 1024 + 1 - end - 6);
    CHECK_EQ(more, end + 6);
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), lastKb);
    Pattern(XmsState.heapTop - 1000, 1000, true);
    CHECK(Pattern(XmsState.heapTop - 1000, 1000, false));
    CHECK(Pattern(end - 1000, 1000, false));
    CHECK(FirstBlockIntact());
    CHECK_EQ(XmsTakeStatus(), 0);

    XmsResetForTest(XmsReset::heapOnly);
    CHECK_EQ(XmsHeapAlloc(10), 6);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), 1);
}

void RunPast64MbChecks()
{
    CheckGroup("XMS heap past 65535 KB");
    if (!ExtendedMemoryFor(4))
        return;
    const uint16_t version = Low16(XmsCallDriver(kXmsVersion, 0, 0).eax);
    if (version < 0x0300) {
        TheConsole() << "  not run: the driver's version is " << int32_t{version >> 8} << "."
                     << int32_t{(version >> 4) & 0xF} << int32_t{version & 0xF} << "\n";
        return;
    }
    QueryChecks();
    WideRegisterChecks();

    // Past any heap's offsets: refused before the driver is asked.
    XmsResetForTest(XmsReset::heapOnly);
    CHECK_EQ(XmsHeapAlloc(0x7FFFFC00), 0);
    CHECK_EQ(XmsTakeStatus(), 0);

    // Drivers hand out pages of 4 KB or so: the free figures are compared
    // for EMBs of the same size.
    CHECK_EQ(XmsHeapAlloc(0), 6);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), 1);
    const int32_t freeAtStart = static_cast<int32_t>(XmsQueryAnyFree().total / 1024);
    XmsResetForTest(XmsReset::heapOnly);
    CHECK_EQ(XmsHeapAlloc(kFirstPayload), 6);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), 3);
    WriteFirstBlock();
    const int32_t freeKb = static_cast<int32_t>(XmsQueryAnyFree().total / 1024);
    const int32_t payload = XmsHeapAlloc(SizeForKb(65537));
    const int32_t status = XmsTakeStatus();
    if (payload != 0) {
        CHECK_EQ(status, 0);
        GrownChecks(payload);
        TheConsole() << "  heap past 65535 KB: grown\n";
    } else {
        // Nothing lost: the heap, its block's bytes, the EMB and the memory
        // are as they were.
        const bool truncates = XmsState.driverAbilities.resizeAny == XmsAbility::no;
        CHECK_EQ(status, truncates ? 0 : 0xA0);
        CHECK_EQ(XmsState.heapTop, kFirstEnd);
        CHECK_EQ(BlockKb(XmsState.xmsHandle), 3);
        CHECK(FirstBlockIntact());
        CHECK_EQ(static_cast<int32_t>(XmsQueryAnyFree().total / 1024), freeKb);
        TheConsole() << "  heap past 65535 KB: refused, "
                     << (truncates ? "8Fh keeps 16 bits" : "not enough memory") << "\n";
    }
    XmsResetForTest(XmsReset::heapOnly);
    CHECK_EQ(XmsHeapAlloc(0), 6);
    CHECK_EQ(BlockKb(XmsState.xmsHandle), 1);
    CHECK_EQ(static_cast<int32_t>(XmsQueryAnyFree().total / 1024), freeAtStart);
    CHECK_EQ(XmsTakeStatus(), 0);
    XmsResetForTest(XmsReset::heapOnly);
}

const SelfTestGroup past64MbGroup(70, RunPast64MbChecks);

}  // namespace
