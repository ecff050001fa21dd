// The windowed XMS array on the real driver: arrays of the benchmark's four
// item sizes stored and read back across windows, element copies, and an
// array whose storage the driver cannot provide.
#include "check.h"
#include "items.h"
#include "memory_hog.h"
#include "selftest_checks.h"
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

template <class T>
void StoreAndReadBack(int32_t count, int16_t bufferSize)
{
    XmsArray<T> array(count, bufferSize);
    if (!CHECK(array.usable != 0)) {
        TheConsole() << "  " << int32_t{sizeof(T)} << "-byte items, buffer " << int32_t{bufferSize}
                     << "\n";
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

}  // namespace

void RunArrayChecks()
{
    CheckGroup("XMS array");
    if (!ExtendedMemoryFor(128))
        return;
    heapTop = 0;   // the heap checks left their blocks behind
    const int16_t buffers[] = {0, 1000, 16384, 32767};
    for (const int16_t buffer : buffers) {
        StoreAndReadBack<Item10>(3000, buffer);
        StoreAndReadBack<Item100>(300, buffer);
        StoreAndReadBack<Item1000>(70, buffer);
        StoreAndReadBack<Item10000>(7, buffer);
    }
    CHECK_EQ(XmsTakeStatus(), 0);

    // More than the machine has left: the payload is refused with A0h.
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
