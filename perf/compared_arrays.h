// The arrays the performance benchmarks compare with the windowed XMS array,
// and the four access patterns of xmsbench over any of them.
#ifndef COMPARED_ARRAYS_H
#define COMPARED_ARRAYS_H

#include <stdint.h>

#include "xms.h"
#include "xms_platform.h"

// The limit: the same items in conventional memory, no extended memory at all.
template <class T>
class PlainArray {
public:
    explicit PlainArray(int32_t count)
        : items(static_cast<T*>(XmsPlatformAlloc(static_cast<size_t>(count) * sizeof(T)))),
          usable(items != nullptr)
    {
    }
    ~PlainArray() { XmsPlatformFree(items); }
    PlainArray(const PlainArray&) = delete;
    PlainArray& operator=(const PlainArray&) = delete;

    T& operator[](int32_t index) { return items[index]; }

    T* items;
    bool usable;
};

// What a programmer without a window would write: every store and every read
// is its own driver move of one item.
template <class T>
class NaiveXmsArray {
    static_assert(sizeof(T) % 2 == 0, "the XMS standard moves even lengths");

public:
    class Ref {
    public:
        Ref& operator=(const T& value)
        {
            XmsCopyToXms(XmsPlatformFarAddress(&value), at, sizeof(T));
            return *this;
        }
        operator T() const
        {
            T value;
            XmsCopyFromXms(XmsPlatformFarAddress(&value), at, sizeof(T));
            return value;
        }
        Ref& operator=(const Ref& right)
        {
            const T value = right;
            return *this = value;
        }
        Ref(const Ref&) = default;

    private:
        friend class NaiveXmsArray;
        explicit Ref(int32_t offset) : at(offset) {}
        int32_t at;
    };

    explicit NaiveXmsArray(int32_t count)
        : payload(XmsHeapAlloc(count * static_cast<int32_t>(sizeof(T)))), usable(payload != 0)
    {
    }
    ~NaiveXmsArray()
    {
        if (payload != 0)
            XmsHeapFree(payload);
    }
    NaiveXmsArray(const NaiveXmsArray&) = delete;
    NaiveXmsArray& operator=(const NaiveXmsArray&) = delete;

    Ref operator[](int32_t index) { return Ref(payload + index * static_cast<int32_t>(sizeof(T))); }

    int32_t payload;
    bool usable;
};

// The four patterns of xmsbench, one pass each.
enum class Phase : uint8_t { writing, reading, copyingSame, copyingLast };

constexpr Phase kPhases[] = {Phase::writing, Phase::reading, Phase::copyingSame,
                             Phase::copyingLast};

inline const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::writing: return "writing";
    case Phase::reading: return "reading";
    case Phase::copyingSame: return "copy0to0";
    case Phase::copyingLast: return "copyLastTo0";
    }
    return "";
}

// Makes the compiler treat the item as used, so that no read is optimized
// away; it emits no instruction.
template <class T>
inline void KeepItem(const T& item)
{
    asm volatile("" : : "m"(item));
}

// item = array[i], with the one copy of readInto where the array has it;
// inlined into the pass's loop, as the plain array's read is.
template <class Array, class T>
inline __attribute__((always_inline)) void ReadItem(Array& array, int32_t i, T& item)
{
    if constexpr (requires { array[i].readInto(item); })
        array[i].readInto(item);
    else
        item = array[i];
}

template <class Array, class T>
void RunPass(Array& array, Phase phase, int32_t count, T& item)
{
    const int32_t last = count - 1;
    switch (phase) {
    case Phase::writing:
        for (int32_t i = 0; i < count; ++i)
            array[i] = item;
        break;
    case Phase::reading:
        for (int32_t i = 0; i < count; ++i) {
            ReadItem(array, i, item);
            KeepItem(item);
        }
        break;
    case Phase::copyingSame:
        for (int32_t i = 0; i < count; ++i)
            array[0] = array[0];
        break;
    case Phase::copyingLast:
        for (int32_t i = 0; i < count; ++i)
            array[0] = array[last];
        break;
    }
}

// Driver moves one steady-state pass makes (after a pass of the same phase):
// the window protocol's loads and write-backs for the windowed array, one
// move per item access for the naive one.
inline int32_t WindowedMovesPerPass(Phase phase, int32_t count, int32_t itemsPerWindow)
{
    const int32_t windows = (count + itemsPerWindow - 1) / itemsPerWindow;
    if (windows <= 1)
        return 0;
    switch (phase) {
    case Phase::writing: return 2 * windows;       // write back the last one, load the next
    case Phase::reading: return windows;           // clean windows: loads only
    case Phase::copyingSame: return 0;             // always a hit
    case Phase::copyingLast: return 3 * count;     // write back 0, load last, load 0
    }
    return 0;
}

inline int32_t NaiveMovesPerPass(Phase phase, int32_t count)
{
    return phase == Phase::writing || phase == Phase::reading ? count : 2 * count;
}

#endif
