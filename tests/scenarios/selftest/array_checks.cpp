// The windowed XMS array on the real driver: arrays of the benchmark's four
// item sizes stored and read back across windows, element copies, and an
// array whose storage the driver cannot provide.
#include "check.h"
#include "items.h"
#include "memory_hog.h"
#include "selftest_group.h"
#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

// Each helper holds at most one item: the data segment's 64 KB hold the
// window buffer, the heap's stack margin and these frames together.
uint8_t PatternByte(int32_t index, uint16_t i)
{
    return static_cast<uint8_t>(index * 7 + i * 3 + 1);
}

template <class T>
__attribute__((noinline)) void Store(XmsArray<T>& array, int32_t index)
{
    T item;
    for (uint16_t i = 0; i < sizeof(T); ++i)
        item.bytes[i] = PatternByte(index, i);
    array[index] = item;
}

// Whether element `index` holds the pattern of element `patternOf`.
template <class T>
__attribute__((noinline)) bool Holds(XmsArray<T>& array, int32_t index, int32_t patternOf)
{
    const T read = array[index];
    for (uint16_t i = 0; i < sizeof(T); ++i)
        if (read.bytes[i] != PatternByte(patternOf, i))
            return false;
    return true;
}

template <class T>
__attribute__((noinline)) void CopyLastToFirst(XmsArray<T>& array, int32_t count)
{
    array[0] = array[count - 1];
}

// Not inlined: each item size's frame only while its own case runs, so that
// the largest window (32000 bytes) still finds its room in the data segment.
template <class T>
__attribute__((noinline)) void StoreAndReadBack(int32_t count, int16_t bufferSize)
{
    XmsArray<T> array(count, bufferSize);
    if (!CHECK(array.usable != 0)) {
        const XmsStatus why = array.status();
        TheConsole() << "  " << int32_t{sizeof(T)} << "-byte items, buffer " << int32_t{bufferSize}
                     << ": " << XmsProblemText(why.problem) << ", " << why.asked << " bytes wanted, "
                     << why.available << " free\n";
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        Store(array, i);
    int32_t wrong = 0;
    for (int32_t i = count - 1; i >= 0; --i)
        wrong += !Holds(array, i, i);
    // Copying the last element onto the first exchanges windows.
    CopyLastToFirst(array, count);
    wrong += !Holds(array, count - 1, count - 1);
    wrong += !Holds(array, 0, count - 1);
    if (!CHECK_EQ(wrong, 0))
        TheConsole() << "  " << int32_t{sizeof(T)} << "-byte items, buffer " << int32_t{bufferSize}
                     << "\n";
}

struct Odd3 {
    uint8_t bytes[3];
};

Odd3 OddItem(int32_t index)
{
    return Odd3{{PatternByte(index, 0), PatternByte(index, 1), PatternByte(index, 2)}};
}

// Fills, ranges and changes in place on the real driver: every move is even
// (DOSBox-X refuses an odd one with A7h) and the bytes land where they belong.
__attribute__((noinline)) void RangeChecks()
{
    XmsArray<Odd3> odd(101, 100);   // 32 items to a 96-byte window
    if (!CHECK(odd.usable != 0))
        return;
    CHECK(odd.fill(OddItem(-1)));
    Odd3 run[33];
    for (int32_t i = 0; i < 33; ++i)
        run[i] = OddItem(i);
    CHECK(odd.write(5, 33, run));   // 99 bytes: an odd run
    Odd3 back[41];
    CHECK(odd.read(1, 41, back));
    int32_t wrong = 0;
    for (int32_t i = 0; i < 41; ++i) {
        const Odd3 want = i + 1 >= 5 && i + 1 < 38 ? OddItem(i + 1 - 5) : OddItem(-1);
        wrong += back[i].bytes[0] != want.bytes[0] || back[i].bytes[2] != want.bytes[2];
    }
    CHECK_EQ(wrong, 0);
    const Odd3 last = odd[100];
    CHECK_EQ(last.bytes[1], OddItem(-1).bytes[1]);

    XmsArray<int32_t> counts(3000, 1024);
    CHECK(counts.fill(0));
    for (int32_t i = 0; i < 6000; ++i)
        counts[i * 7 % 3000] += 2;
    ++counts[2999];
    int32_t slice[100];
    CHECK(counts.read(2900, 100, slice));
    CHECK_EQ(slice[0] + slice[50], 8);
    CHECK_EQ(slice[99], 5);
    CHECK_EQ(XmsTakeStatus(), 0);
}

// More than the machine has left: the payload is refused with A0h. Not
// inlined, so that its 10000-byte item is on the stack only while it runs.
__attribute__((noinline)) void RefusalChecks()
{
    MemoryHog hog(1024);
    if (CHECK(hog.ok())) {
        XmsArray<Item10000> huge(hog.beyondReachKb() * 1024 / 10000 + 1, 10000);
        CHECK_EQ(huge.usable, 0);
        CHECK_EQ(XmsTakeStatus(), 0xA0);
        Store(huge, 3);
        CHECK(!Holds(huge, 3, 3));
        const Item10000 read = huge[3];
        CHECK_EQ(read.bytes[0] | read.bytes[9999], 0);
        CHECK_EQ(XmsTakeStatus(), 0);
    }
}

void RunArrayChecks()
{
    CheckGroup("XMS array");
    if (!ExtendedMemoryFor(128))
        return;
    XmsResetForTest(XmsReset::heapOnly);   // the heap checks left their blocks behind
    const int16_t buffers[] = {0, 1000, 16384, 32767};
    for (const int16_t buffer : buffers) {
        StoreAndReadBack<Item10>(3000, buffer);
        StoreAndReadBack<Item100>(300, buffer);
        StoreAndReadBack<Item1000>(70, buffer);
        StoreAndReadBack<Item10000>(7, buffer);
    }
    CHECK_EQ(XmsTakeStatus(), 0);
    RangeChecks();
    RefusalChecks();
}

const SelfTestGroup arrayGroup(80, RunArrayChecks);

}  // namespace
