// The windowed XMS array: fixed-size items kept back to back in one XMS heap
// payload and reached through one window buffer in conventional memory that
// holds a power-of-two number of consecutive items. A modified window goes
// back to extended memory only when another window is loaded.
#ifndef XMS_ARRAY_H
#define XMS_ARRAY_H

#include <stdint.h>

#include "xms.h"

// The hit path (subscript, window check, item copy) must be inlined into the
// caller's loop on every target, also where the build optimizes for size.
#define XMS_HOT inline __attribute__((always_inline))

#include <stddef.h>

// The smallest k with 2^k >= value (0 for 0 and 1, 16 above 2^15). Inline, so
// that the archives export no name without the library's prefix.
constexpr int16_t CeilLog2(uint16_t value)
{
    int16_t k = 0;
    uint16_t b = 1;
    while (b != 0 && b < value) {
        ++k;
        b = static_cast<uint16_t>(b << 1);
    }
    return k;
}

// The window record, one per array, shared by every copy of its handle.
struct XmsWindow {
    int16_t mask;          // items per window - 1
    int32_t xmsOffset;     // payload's EMB offset, 0 when none was obtained
    int16_t windowBytes;   // (mask + 1) * item size
    uint8_t* buffer;       // the window buffer, windowBytes rounded up to even
    int32_t windowStart;   // payload offset of the window in the buffer, kNoWindow when none
    uint8_t state;         // kWindowLoaded | kWindowDirty
    XmsProblem problem;    // why the array is unusable, or its last resize was refused
    uint8_t driverError;   // the driver's code where it refused
    int32_t asked;         // the bytes of the refused request
    int32_t capacity;      // items the payload holds: whole windows, 0 when none
};

constexpr uint8_t kWindowLoaded = 1;   // XmsWindow::state: the buffer holds the window
constexpr uint8_t kWindowDirty = 2;    // XmsWindow::state: stored into since it was loaded

// windowStart while nothing is loaded (state 0). Every window starts at 0 or
// above, so this never matches, and a hit is one 32-bit comparison.
constexpr int32_t kNoWindow = -1;

// What reading a small item yields where there is no element to read.
inline constexpr uint8_t kXmsZeroItem[16] = {};

// Copies one item of N bytes. Small items move as whole 8-, 4-, 2- and 1-byte
// pieces, which a size-optimizing build would otherwise copy byte by byte
// with a string instruction.
template <size_t N>
XMS_HOT void XmsCopyItem(uint8_t* to, const uint8_t* from)
{
    if constexpr (N > 16) {
        __builtin_memcpy(to, from, N);
    } else {
        constexpr size_t four = N / 8 * 8;   // where each smaller piece goes
        constexpr size_t two = four + (N % 8 >= 4 ? 4 : 0);
        constexpr size_t one = two + (N % 4 >= 2 ? 2 : 0);
        for (size_t at = 0; at < four; at += 8)
            __builtin_memcpy(to + at, from + at, 8);
        if constexpr (two > four)
            __builtin_memcpy(to + four, from + four, 4);
        if constexpr (one > two)
            __builtin_memcpy(to + two, from + two, 2);
        if constexpr (N > one)
            __builtin_memcpy(to + one, from + one, 1);
    }
}

// The array handle, the untyped core of XmsArray<T> (programs use the typed
// array). Copies are shallow: they share the record, the buffer and the
// payload and own nothing; only the owner calls release, once.
class XmsArrayBase {
public:
    // `count` items of `itemSize` bytes, behind a window of about bufferSize
    // bytes (the window geometry in docs/library.md). A buffer size over 32767
    // is refused (status badBufferSize); 0 or less gives one item per window.
    XmsArrayBase(int32_t count, int16_t itemSize, int32_t bufferSize);
    // A second handle of the same array, sharing everything; it owns nothing.
    XMS_HOT XmsArrayBase(const XmsArrayBase& other) : window(other.window), usable(other.usable) {}
    XmsArrayBase& operator=(const XmsArrayBase&) = delete;

    // Frees the payload, the buffer and the record. A dirty window is dropped.
    void release();

    // The element's position inside its window (0 when not usable).
    XMS_HOT int16_t indexInWindow(int16_t index) const
    {
        return usable ? static_cast<int16_t>(index & window->mask) : 0;
    }

    // The buffer holding the window that starts windowStart bytes into the
    // payload, plus offsetInWindow; null when not usable. Valid until the next
    // readPtr or writePtr through any handle of the array.
    XMS_HOT uint8_t* readPtr(int32_t windowStart, int16_t offsetInWindow) const
    {
        if (!usable)
            return nullptr;
        XmsWindow* w = window;
        if (__builtin_expect(w->windowStart != windowStart, 0))
            LoadWindow(w, windowStart);
        return w->buffer + offsetInWindow;
    }

    // As readPtr, and the window is marked dirty.
    XMS_HOT uint8_t* writePtr(int32_t windowStart, int16_t offsetInWindow) const
    {
        if (!usable)
            return nullptr;
        uint8_t* p = readPtr(windowStart, offsetInWindow);
        // Stored only when it changes: the window is loaded, so its state
        // becomes loaded and dirty whatever it was, and a hit on a dirty
        // window, the common case, only compares.
        if (window->state != (kWindowLoaded | kWindowDirty))
            window->state = kWindowLoaded | kWindowDirty;
        return p;
    }

    // The window at windowStart in the buffer, marked dirty, without loading
    // it: for a caller that overwrites all of its windowBytes bytes. A dirty
    // window of another start is written back first. Null when not usable.
    uint8_t* overwritePtr(int32_t windowStart) const;

    // Moves `length` bytes from the payload, from payload offset `at` on, to
    // conventional memory, straight and not through the window, in as few
    // driver moves as even lengths of at most 32766 bytes allow (an odd byte
    // count takes one more, a 2-byte move of its last two bytes); the window
    // buffer's bytes are taken where it holds newer ones (a dirty window).
    // The caller keeps the run inside the payload.
    void readRange(int32_t at, uint8_t* to, int32_t length) const;
    // Moves `length` bytes from conventional memory into the payload from
    // payload offset `at` on, as readRange does the other way; the window
    // buffer's copy of those bytes is changed too, so the window stays right.
    void writeRange(int32_t at, const uint8_t* from, int32_t length) const;

    // Makes the payload hold `count` items of itemSize bytes, raised to whole
    // windows (the capacity), keeping the items both hold: in place where the
    // heap can (XmsHeapResize), else in a new payload that the items move to
    // in one driver move, the old one freed and the heap's free end given
    // back to the driver. A window in the buffer stays, dirty or not, where it
    // is still inside the payload, and is dropped where it is not. False,
    // with the array as it was and status() saying why, when the memory is
    // not there or a driver call failed (its code in the last error), and on
    // an unusable array or a negative count.
    bool resizePayload(int32_t count, int16_t itemSize);

    // At least `count` items of room: twice the capacity where the heap gives
    // that, else count raised to whole windows; no change when there is room.
    bool makeRoom(int32_t count, int16_t itemSize);

    // Why the array is unusable, or why its last resize was refused (problem
    // none when it is usable and no resize was refused since the last that
    // held): what was asked for, and the most of that memory one request
    // could have now (for extended memory the heap's largestNow, for a resize
    // also how far the payload could grow where it lies).
    XmsStatus status() const;

    XmsWindow* window;   // the record every handle of the array shares
    int16_t usable;      // 1 when the payload and the buffer were obtained, else 0, for good

private:
    // The miss path: writes a dirty window back, then loads the new one. It
    // takes the record, not the handle, so that the hit path keeps the handle
    // in registers.
    static void LoadWindow(XmsWindow* w, int32_t windowStart);
};

template <class T>
class XmsArray;

// What a subscript yields: stores, reads and copies one element. Outside 0
// to count - 1, or on an unusable array, it stores nothing and reads a
// zero-filled T.
template <class T>
class XmsElementRef {
public:
    // a[i] = value: stores value (nothing where there is no element).
    XMS_HOT XmsElementRef& operator=(const T& value)
    {
        if (handle.usable)
            XmsCopyItem<sizeof(T)>(handle.writePtr(windowStart, offsetInWindow),
                                   reinterpret_cast<const uint8_t*>(&value));
        return *this;
    }

    // value = a[i]; zero-filled where there is no element to read. The value
    // is a temporary, which the assignment then copies again: readInto
    // copies once.
    XMS_HOT operator T() const
    {
        T value;
        readInto(value);
        return value;
    }

    // a[i].readInto(value): value = a[i] with one copy of the item, from the
    // window straight into `value`; zero-filled where there is no element.
    XMS_HOT void readInto(T& value) const
    {
        uint8_t* const to = reinterpret_cast<uint8_t*>(&value);
        if constexpr (sizeof(T) <= sizeof(kXmsZeroItem)) {
            // One copy on both paths, from the window or from zeroes.
            XmsCopyItem<sizeof(T)>(to, handle.usable ? handle.readPtr(windowStart, offsetInWindow)
                                                     : kXmsZeroItem);
        } else if (handle.usable) {
            XmsCopyItem<sizeof(T)>(to, handle.readPtr(windowStart, offsetInWindow));
        } else {
            __builtin_memset(to, 0, sizeof(T));
        }
    }

    // a[j] = a[k], also across two windows or two arrays. Both share the one
    // window buffer, so the source is read whole into a temporary before the
    // destination's window is fetched. Nothing when the left array is
    // unusable.
    XMS_HOT XmsElementRef& operator=(const XmsElementRef& right)
    {
        if (handle.usable) {
            const T temporary = right;
            XmsCopyItem<sizeof(T)>(handle.writePtr(windowStart, offsetInWindow),
                                   reinterpret_cast<const uint8_t*>(&temporary));
        }
        return *this;
    }

    // a[i] += v, -=, *=, /=, %=, &=, |=, ^=, <<= and >>=, for items that have
    // the operator (the arithmetic types): the element changes in place in
    // the window, which is marked dirty, at the cost of a store (a hit: no
    // move); nothing where there is no element.
#define XMS_ELEMENT_UPDATE(op)                                                                  \
    template <class V>                                                                         \
    XMS_HOT auto operator op(const V& v)->decltype(*static_cast<T*>(nullptr) op v, *this)      \
    {                                                                                          \
        if (handle.usable)                                                                     \
            *item() op v;                                                                      \
        return *this;                                                                          \
    }
    XMS_ELEMENT_UPDATE(+=)
    XMS_ELEMENT_UPDATE(-=)
    XMS_ELEMENT_UPDATE(*=)
    XMS_ELEMENT_UPDATE(/=)
    XMS_ELEMENT_UPDATE(%=)
    XMS_ELEMENT_UPDATE(&=)
    XMS_ELEMENT_UPDATE(|=)
    XMS_ELEMENT_UPDATE(^=)
    XMS_ELEMENT_UPDATE(<<=)
    XMS_ELEMENT_UPDATE(>>=)
#undef XMS_ELEMENT_UPDATE

    // ++a[i]: the element goes up by one in place; gives the reference.
    template <class U = T>
    XMS_HOT auto operator++() -> decltype(++*static_cast<U*>(nullptr), *this)
    {
        if (handle.usable)
            ++*item();
        return *this;
    }
    // --a[i]: the element goes down by one in place; gives the reference.
    template <class U = T>
    XMS_HOT auto operator--() -> decltype(--*static_cast<U*>(nullptr), *this)
    {
        if (handle.usable)
            --*item();
        return *this;
    }
    // a[i]++: the element goes up by one in place; gives the value before.
    template <class U = T>
    XMS_HOT auto operator++(int) -> decltype((*static_cast<U*>(nullptr))++, U())
    {
        const T before = *this;
        if (handle.usable)
            ++*item();
        return before;
    }
    // a[i]--: the element goes down by one in place; gives the value before.
    template <class U = T>
    XMS_HOT auto operator--(int) -> decltype((*static_cast<U*>(nullptr))--, U())
    {
        const T before = *this;
        if (handle.usable)
            --*item();
        return before;
    }

    // Changes the element where the window holds it, without copying it:
    // change(T&) is called once with the item in the window buffer, which is
    // marked dirty. The reference is valid during the call only, and the
    // call must not use the array. Costs what a store costs. Returns false,
    // and calls nothing, where there is no element.
    template <class F>
    XMS_HOT bool update(F change)
    {
        if (!handle.usable)
            return false;
        change(*item());
        return true;
    }

    // A second reference to the same element. A reference holds no pointer:
    // it finds its element afresh on every use, so keeping one in a variable
    // is safe while the array lives (not longer). Two references into one
    // array share its one window: using one may move the window the other's
    // element was in.
    XmsElementRef(const XmsElementRef&) = default;

    XmsArrayBase handle;       // shares the array's record; owns nothing
    int32_t windowStart;       // payload offset of the element's window
    int16_t offsetInWindow;    // the element's offset inside it

private:
    friend class XmsArray<T>;
    XMS_HOT XmsElementRef(const XmsArrayBase& array, int32_t start, int16_t offset)
        : handle(array), windowStart(start), offsetInWindow(offset)
    {
    }

    // The element in the window buffer, for a change: the window is dirty.
    XMS_HOT T* item() { return reinterpret_cast<T*>(handle.writePtr(windowStart, offsetInWindow)); }
};

// An array of `count` items of T in extended memory. T is copied byte for byte
// and has at most 32766 bytes (checked at compile time).
template <class T>
class XmsArray : public XmsArrayBase {
    static_assert(__is_trivially_copyable(T), "items are moved byte for byte");
    // A window moves in one 16-bit, even length: one odd item of 32767 bytes
    // would need a move of 32768.
    static_assert(sizeof(T) <= 32766, "an item may have at most 32766 bytes");

public:
    // Allocates the window record and buffer (conventional heap) and the
    // payload of `count` items (XMS heap): a header move or two of the heap,
    // no other driver move. bufferSize: the window buffer wanted, in bytes (at
    // most 32767; over it the array is refused, badBufferSize, with nothing
    // allocated but the record; 0 or less gives one item per window). A
    // negative count counts as 0; the count is raised to whole windows, and
    // the payload must stay below 2^31 bytes and fit the EMB beside the
    // heap's other blocks. Never fails loudly: the outcome is `usable`, the
    // reason status(). Clears nothing: the elements hold whatever extended
    // memory held (fill(T{}) clears, one move per window).
    XmsArray(int32_t count, int32_t bufferSize)
        : XmsArrayBase(count, static_cast<int16_t>(sizeof(T)), bufferSize),
          bound(static_cast<int32_t>(static_cast<uint32_t>(count < 0 ? 0 : count) + 1u))
    {
    }
    // Frees the payload (two header moves), the buffer and the record. A
    // dirty window is not written back.
    virtual ~XmsArray() { release(); }

    // Not copied: two owners would release one core.
    XmsArray(const XmsArray&) = delete;
    // Not copied: two owners would release one core.
    XmsArray& operator=(const XmsArray&) = delete;
    // Hands the storage over without a driver call and leaves the source
    // empty and unusable (size() 0, status() movedFrom). A table that
    // outgrows its array builds a bigger one, copies over and moves it in.
    XmsArray(XmsArray&& other) noexcept
        : XmsArrayBase(other), bound(other.bound), outside(other.outside)
    {
        other.abandon();
    }
    // As the move constructor, after freeing what this array had (a heap
    // free: two header moves).
    XmsArray& operator=(XmsArray&& other) noexcept
    {
        if (this != &other) {
            release();
            window = other.window;
            usable = other.usable;
            bound = other.bound;
            outside = other.outside;
            other.abandon();
        }
        return *this;
    }
    // Exchanges the two arrays' storage, outside counts included, without
    // a driver call.
    void swap(XmsArray& other) noexcept
    {
        XmsWindow* const w = window;
        const int16_t u = usable;
        const int32_t b = bound;
        const int32_t o = outside;
        window = other.window;
        usable = other.usable;
        bound = other.bound;
        outside = other.outside;
        other.window = w;
        other.usable = u;
        other.bound = b;
        other.outside = o;
    }
    // a.swap(b), for generic code that calls swap(a, b).
    friend void swap(XmsArray& a, XmsArray& b) noexcept { a.swap(b); }

    // The number of elements: the count given (0 if negative) when the array
    // is usable, else 0.
    XMS_HOT int32_t size() const
    {
        return usable ? static_cast<int32_t>(static_cast<uint32_t>(bound) - 1u) : 0;
    }

    // Items the payload holds (whole windows; at least size()), 0 when the
    // array is not usable.
    int32_t capacity() const { return usable ? window->capacity : 0; }

    // Makes the array `count` items long (count >= 0), keeping the first
    // min(size(), count) items; the items it grows by hold whatever extended
    // memory held (fill them). The payload follows: it grows where it lies
    // when the heap can (the EMB grows when the payload ends the heap),
    // else the items move to a new payload; it shrinks where it lies, and
    // the bytes it gives up go back to the heap, or to the driver where they
    // end the heap. The capacity becomes what count needs. Every handle of
    // the array sees the new payload; a window past the new end is dropped,
    // a dirty one inside is kept. False, with the array as it was and
    // status() saying why (with what could be had), when the memory is not
    // there, a driver call failed, the array is unusable or count is negative.
    bool resize(int32_t count)
    {
        if (count < 0 || !resizePayload(count, static_cast<int16_t>(sizeof(T))))
            return false;
        bound = count + 1;
        return true;
    }

    // Room for `count` items without a resize (the size stays): the capacity
    // grows to what count needs when it is smaller. False as for resize.
    bool reserve(int32_t count)
    {
        if (!usable || count < 0)
            return false;
        return count <= window->capacity || resizePayload(count, static_cast<int16_t>(sizeof(T)));
    }

    // Stores value as a new last element. When the capacity is reached it
    // doubles first (or grows to one more window, where doubling is not
    // there): stores cost a resize only now and then. False, storing
    // nothing, when the array cannot grow (status() says why).
    bool push_back(const T& value)
    {
        const int32_t count = size();
        if (!usable || count == 0x7FFFFFFE ||
            (count >= window->capacity && !makeRoom(count + 1, static_cast<int16_t>(sizeof(T)))))
            return false;
        bound = count + 2;
        (*this)[count] = value;
        return true;
    }

    // Why the array is unusable, or why its last resize, reserve or push_back
    // was refused, with the figures (XmsStatus in xms.h): problem none when
    // usable and no resize was refused since the last that held, movedFrom
    // after its storage moved to another array. A walk of the heap's headers
    // and a free query when the problem is extended memory.
    XmsStatus status() const
    {
        if (window == nullptr && bound == 0)
            return XmsStatus{XmsProblem::movedFrom, 0, 0, 0};
        return XmsArrayBase::status();
    }

    // How many subscripts, range calls and fills named an element that is
    // not there (outside 0 to size() - 1, so any on an unusable array); at
    // most 2^31 - 1. Each stored nothing and read zeros.
    int32_t outsideCount() const { return outside; }

    // Copies elements first to first + count - 1 into to[0] to to[count - 1],
    // straight from extended memory in moves of up to 32766 bytes (one move
    // for 3276 10-byte items), and from the window buffer where it holds newer
    // bytes. False, with `to` zero-filled and the outside count raised, when
    // the range is not wholly inside the array; a count of 0 is always fine.
    // Driver moves: one per 32766 bytes, one more for an odd byte count (a
    // 2-byte move of its last two bytes), none for one byte the window holds.
    bool read(int32_t first, int32_t count, T* to) const
    {
        if (!holds(first, count)) {
            if (count > 0)
                __builtin_memset(static_cast<void*>(to), 0, sizeof(T) * static_cast<uint32_t>(count));
            return false;
        }
        readRange(first * static_cast<int32_t>(sizeof(T)), reinterpret_cast<uint8_t*>(to),
                  count * static_cast<int32_t>(sizeof(T)));
        return true;
    }

    // Stores from[0] to from[count - 1] into elements first on, straight into
    // extended memory in moves of up to 32766 bytes; the window buffer's copy
    // of them is updated too. False, storing nothing, when the range is not
    // wholly inside the array. Driver moves: as read.
    bool write(int32_t first, int32_t count, const T* from)
    {
        if (!holds(first, count))
            return false;
        writeRange(first * static_cast<int32_t>(sizeof(T)),
                   reinterpret_cast<const uint8_t*>(from), count * static_cast<int32_t>(sizeof(T)));
        return true;
    }

    // Stores value into every element, or into elements first to
    // first + count - 1, through the window: a window the range covers
    // (to its end or the array's) is not loaded first, so that it costs one
    // move (its write-back, when the next window is needed); a window it
    // covers in part costs two (load, write-back), and an odd one-item window
    // one more (its pad byte). False, storing nothing, when the range is not
    // wholly inside the array.
    bool fill(const T& value) { return fill(0, size(), value); }
    bool fill(int32_t first, int32_t count, const T& value)
    {
        if (!holds(first, count))
            return false;
        const int32_t perWindow = window->mask + 1;
        const int32_t end = first + count;
        for (int32_t index = first; index < end;) {
            const int32_t from = index & window->mask;
            const int32_t windowFirst = index - from;
            const int32_t windowEnd = windowFirst + perWindow;
            const int32_t to = end < windowEnd ? end : windowEnd;
            const int32_t start = windowFirst * static_cast<int32_t>(sizeof(T));
            // Items past the last element are no element's: overwritten too.
            const bool whole = from == 0 && (to == windowEnd || to == size());
            uint8_t* const bytes = whole ? overwritePtr(start) : writePtr(start, 0);
            const int32_t last = whole ? perWindow : to - windowFirst;
            for (int32_t i = from; i < last; ++i)
                XmsCopyItem<sizeof(T)>(bytes + i * static_cast<int32_t>(sizeof(T)),
                                       reinterpret_cast<const uint8_t*>(&value));
            index = to;
        }
        return true;
    }

    // A reference to element `index`; building it touches no window. An index
    // outside 0 to count - 1 yields a reference that stores nothing and reads
    // a zero-filled item (and is counted, outsideCount()), so no access
    // passes the payload. So does
    // every index of an unusable array; a reference made past this test is
    // known to be usable, and its operations test nothing more.
    XMS_HOT XmsElementRef<T> operator[](int32_t index)
    {
        // index < count, written as index + 1 < bound for an index known to
        // be at least 0: then the compiler can drop the first test (as in
        // any loop counting up from 0) and compare with bound in place.
        const uint32_t next = static_cast<uint32_t>(index) + 1u;
        // The element's case first: a size-optimizing build lays blocks out
        // in this order, so the hit path runs straight through.
        if (__builtin_expect(index >= 0, 1) &&
            __builtin_expect(next < static_cast<uint32_t>(bound), 1) &&
            __builtin_expect(usable != 0, 1)) {
            // indexInWindow without its usable test. The position is below
            // 2^15 (mask is at most 32767) and times the item size it stays
            // within the window, so the offset is the same in 16 and 32 bits;
            // telling the compiler so spares a sign extension wherever it is
            // used.
            const int32_t mask = window->mask;
            const int32_t offset = (index & mask) * static_cast<int32_t>(sizeof(T));
            if (offset < 0 || offset > 32767)
                __builtin_unreachable();
            const int32_t start = static_cast<int32_t>(
                static_cast<uint32_t>(index) * sizeof(T) - static_cast<uint32_t>(offset));
            return XmsElementRef<T>(*this, start, static_cast<int16_t>(offset));
        }
        countOutside();
        XmsElementRef<T> none(*this, 0, 0);
        none.handle.usable = 0;
        return none;
    }

    // Reads element `index` of a const array: a[i] as a value, a zero-filled
    // item where there is no element.
    XMS_HOT T operator[](int32_t index) const { return const_cast<XmsArray&>(*this)[index]; }

    int32_t bound;   // max(count, 0) + 1, taken modulo 2^32; 0 once moved from (use size())

private:
    bool holds(int32_t first, int32_t count) const
    {
        if (count == 0)
            return true;
        if (count > 0 && first >= 0 && first <= size() - count)
            return true;
        countOutside();
        return false;
    }
    void countOutside() const { outside += outside != 0x7FFFFFFF; }
    void abandon()
    {
        window = nullptr;
        usable = 0;
        bound = 0;
        outside = 0;
    }

    mutable int32_t outside = 0;
};

#endif
