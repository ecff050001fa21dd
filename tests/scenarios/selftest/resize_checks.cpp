// Arrays that change size on the real driver: growing and shrinking where
// they lie (the EMB's size as the driver reports it, function 0Eh), moving in
// one driver move from the EMB into the EMB, the window across both, two
// arrays growing in turn, a refused growth that leaves the array as it was,
// push_back, and past 64 KB; past 65535 KB where the driver has the memory:
//   past 65535 KB: grown | not run: ...
#include "check.h"
#include "items.h"
#include "memory_hog.h"
#include "selftest_group.h"
#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kGetHandleInformation = 0x0E;

int32_t EmbKb()
{
    return static_cast<uint16_t>(XmsCallDriver(kGetHandleInformation, XmsState.xmsHandle, 0).edx);
}

uint8_t PatternByte(int32_t index, uint16_t i, uint8_t salt)
{
    return static_cast<uint8_t>(index * 7 + i * 3 + salt);
}

template <class T>
__attribute__((noinline)) void Store(XmsArray<T>& array, int32_t index, uint8_t salt = 1)
{
    T item;
    for (uint16_t i = 0; i < sizeof(T); ++i)
        item.bytes[i] = PatternByte(index, i, salt);
    array[index] = item;
}

template <class T>
__attribute__((noinline)) bool Holds(XmsArray<T>& array, int32_t index, uint8_t salt = 1)
{
    T read;
    array[index].readInto(read);
    for (uint16_t i = 0; i < sizeof(T); ++i)
        if (read.bytes[i] != PatternByte(index, i, salt))
            return false;
    return true;
}

// The items first to end - 1 that do not hold their pattern.
template <class T>
int32_t Wrong(XmsArray<T>& array, int32_t first, int32_t end, uint8_t salt = 1)
{
    int32_t wrong = 0;
    for (int32_t i = first; i < end; ++i)
        wrong += !Holds(array, i, salt);
    return wrong;
}

template <class T>
void StoreAll(XmsArray<T>& array, int32_t first, int32_t end, uint8_t salt = 1)
{
    for (int32_t i = first; i < end; ++i)
        Store(array, i, salt);
}

void EmptyHeap()
{
    XmsResetForTest(XmsReset::heapOnly);
}

__attribute__((noinline)) void InPlaceChecks()
{
    EmptyHeap();
    XmsArray<Item100> a(20, 1000);   // 8 to an 800-byte window
    if (!CHECK(a.usable != 0))
        return;
    StoreAll(a, 0, 20);
    CHECK(a.resize(300));
    CHECK_EQ(a.window->xmsOffset, 6);
    CHECK_EQ(EmbKb(), 30);   // 304 items and a header
    CHECK_EQ(Wrong(a, 0, 20), 0);
    StoreAll(a, 20, 300);
    CHECK(a.resize(10));
    CHECK_EQ(EmbKb(), 2);   // the tail went back to the driver
    CHECK_EQ(Wrong(a, 0, 10), 0);
    CHECK_EQ(a.size(), 10);

    // Past 64 KB.
    XmsArray<Item1000> big(10, 4096);   // 4 to a window, after the first
    if (!CHECK(big.usable != 0))
        return;
    StoreAll(big, 0, 10);
    CHECK(big.resize(200));
    CHECK_EQ(Wrong(big, 0, 10), 0);
    StoreAll(big, 10, 200);
    CHECK_EQ(Wrong(big, 0, 200), 0);
    CHECK(big.resize(50));
    CHECK_EQ(Wrong(big, 0, 50), 0);
    CHECK_EQ(XmsTakeStatus(), 0);
}

__attribute__((noinline)) void MoveChecks()
{
    EmptyHeap();
    XmsArray<Item100> a(16, 1000);
    const int32_t after = XmsHeapAlloc(10);
    if (!CHECK(a.usable != 0) || !CHECK(after != 0))
        return;
    StoreAll(a, 0, 16);   // the window of items 8 to 15 stays dirty
    CHECK(a.resize(40));
    CHECK(a.window->xmsOffset > after);   // moved past the block in use
    CHECK_EQ(Wrong(a, 0, 16), 0);
    CHECK_EQ(XmsTakeStatus(), 0);

    // A window past the new end is dropped, not written back into what the
    // heap gives out next.
    EmptyHeap();
    XmsArray<Item10> b(100, 100);   // 8 to an 80-byte window
    const int32_t next = XmsHeapAlloc(10);
    if (!CHECK(b.usable != 0) || !CHECK(next != 0))
        return;
    StoreAll(b, 0, 100);
    Store(b, 90, 2);   // dirty
    CHECK(b.resize(10));
    uint8_t bytes[800];
    for (uint16_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<uint8_t>(i + 5);
    const int32_t reused = XmsHeapAlloc(sizeof bytes);
    CHECK_EQ(reused, 6 + 160 + 6);
    XmsCopyToXms(XmsPlatformFarAddress(bytes), reused, sizeof bytes);
    CHECK_EQ(Wrong(b, 0, 10), 0);
    uint8_t back[800] = {};
    XmsCopyFromXms(XmsPlatformFarAddress(back), reused, sizeof back);
    int32_t changed = 0;
    for (uint16_t i = 0; i < sizeof back; ++i)
        changed += back[i] != bytes[i];
    CHECK_EQ(changed, 0);
    CHECK_EQ(XmsTakeStatus(), 0);
}

__attribute__((noinline)) void TwoArrayChecks()
{
    EmptyHeap();
    XmsArray<Item100> a(10, 1000), b(10, 1000);
    if (!CHECK(a.usable != 0 && b.usable != 0))
        return;
    StoreAll(a, 0, 10, 1);
    StoreAll(b, 0, 10, 2);
    int32_t wrong = 0;
    for (int round = 0; round < 4; ++round) {
        const int32_t old = a.size();
        CHECK(a.resize(old * 2));
        StoreAll(a, old, old * 2, 1);
        CHECK(b.resize(old * 2));
        StoreAll(b, old, old * 2, 2);
        wrong += Wrong(a, 0, a.size(), 1) + Wrong(b, 0, b.size(), 2);
    }
    CHECK_EQ(wrong, 0);
    CHECK_EQ(a.size(), 160);
    CHECK_EQ(XmsTakeStatus(), 0);
}

// More than the machine has left: refused with A0h, the array as it was.
__attribute__((noinline)) void RefusalChecks()
{
    EmptyHeap();
    MemoryHog hog(64);
    if (!CHECK(hog.ok()))
        return;
    XmsArray<Item1000> a(40, 4096);
    if (!CHECK(a.usable != 0))
        return;
    StoreAll(a, 0, 40);
    Store(a, 1, 3);   // window 0, dirty
    const int32_t wanted = hog.beyondReachKb() * 1024 / 1000 + 1;
    CHECK(!a.resize(wanted));
    CHECK_EQ(XmsTakeStatus(), 0xA0);
    CHECK_EQ(a.size(), 40);
    CHECK_EQ(a.window->xmsOffset, 6);
    const XmsStatus why = a.status();
    CHECK_EQ(static_cast<int32_t>(why.problem), static_cast<int32_t>(XmsProblem::extendedMemory));
    CHECK(why.available >= 40 * 1000 && why.available < why.asked);
    CHECK(Holds(a, 1, 3));
    CHECK_EQ(Wrong(a, 2, 40), 0);
    TheConsole() << "  refused: " << why.asked << " bytes wanted, " << why.available << " free\n";
    CHECK_EQ(XmsTakeStatus(), 0);
}

__attribute__((noinline)) void PushBackChecks()
{
    EmptyHeap();
    XmsArray<int32_t> v(0, 256);
    for (int32_t i = 0; i < 20000; ++i)
        if (!v.push_back(i * 5))
            break;
    CHECK_EQ(v.size(), 20000);
    int32_t wrong = 0;
    for (int32_t i = 0; i < 20000; ++i)
        wrong += static_cast<int32_t>(v[i]) != i * 5;
    CHECK_EQ(wrong, 0);
    CHECK_EQ(XmsTakeStatus(), 0);
}

// Where the driver has more than 66 MB: grown past 65535 KB with 8Fh.
__attribute__((noinline)) void Past65535KbChecks()
{
    EmptyHeap();
    const uint32_t freeKb = XmsQueryAnyFree().largest / 1024;
    if (freeKb < 67000) {
        TheConsole() << "  past 65535 KB: not run: " << static_cast<int32_t>(freeKb)
                     << " KB free\n";
        return;
    }
    XmsArray<Item1000> a(1000, 4096);
    if (!CHECK(a.usable != 0))
        return;
    StoreAll(a, 0, 4);
    Store(a, 999);
    CHECK(a.resize(67200));   // 65625 KB
    CHECK_EQ(XmsTakeStatus(), 0);
    CHECK_EQ(static_cast<int32_t>(XmsCallDriver(kXmsHandleInformationAny, XmsState.xmsHandle, 0).edx),
             65626);
    Store(a, 67199);
    CHECK(Holds(a, 67199));
    CHECK_EQ(Wrong(a, 0, 4) + !Holds(a, 999), 0);
    CHECK(a.resize(1000));
    CHECK_EQ(EmbKb(), 977);
    CHECK_EQ(Wrong(a, 0, 4) + !Holds(a, 999), 0);
    CHECK_EQ(XmsTakeStatus(), 0);
    TheConsole() << "  past 65535 KB: grown\n";
}

void RunResizeChecks()
{
    CheckGroup("XMS array resize");
    if (!ExtendedMemoryFor(512))
        return;
    InPlaceChecks();
    MoveChecks();
    TwoArrayChecks();
    RefusalChecks();
    PushBackChecks();
    Past65535KbChecks();
    EmptyHeap();
}

const SelfTestGroup resizeGroup(90, RunResizeChecks);

}  // namespace
