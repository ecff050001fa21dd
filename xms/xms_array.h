// The windowed XMS array: fixed-size items kept back to back in one XMS heap
// payload and reached through one window buffer in conventional memory that
// holds a power-of-two number of consecutive items. A modified window goes
// back to extended memory only when another window is loaded.
#ifndef XMS_ARRAY_H
#define XMS_ARRAY_H

#include <stdint.h>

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
};

constexpr uint8_t kWindowLoaded = 1;
constexpr uint8_t kWindowDirty = 2;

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

// The array handle. Copies are shallow: they share the record, the buffer and
// the payload and own nothing; only the owner calls release, once.
class XmsArrayBase {
public:
    XmsArrayBase(int32_t count, int16_t itemSize, int16_t bufferSize);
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

    XmsWindow* window;
    int16_t usable;

private:
    // The miss path: writes a dirty window back, then loads the new one. It
    // takes the record, not the handle, so that the hit path keeps the handle
    // in registers.
    static void LoadWindow(XmsWindow* w, int32_t windowStart);
};

template <class T>
class XmsArray;

// What a subscript yields: stores, reads and copies one element.
template <class T>
class XmsElementRef {
public:
    // a[i] = value
    XMS_HOT XmsElementRef& operator=(const T& value)
    {
        if (handle.usable)
            XmsCopyItem<sizeof(T)>(handle.writePtr(windowStart, offsetInWindow),
                                   reinterpret_cast<const uint8_t*>(&value));
        return *this;
    }

    // value = a[i]; zero-filled where there is no element to read.
    XMS_HOT operator T() const
    {
        T value;
        if constexpr (sizeof(T) <= sizeof(kXmsZeroItem)) {
            // One copy on both paths, from the window or from zeroes.
            XmsCopyItem<sizeof(T)>(reinterpret_cast<uint8_t*>(&value),
                                   handle.usable ? handle.readPtr(windowStart, offsetInWindow)
                                                 : kXmsZeroItem);
        } else if (handle.usable) {
            XmsCopyItem<sizeof(T)>(reinterpret_cast<uint8_t*>(&value),
                                   handle.readPtr(windowStart, offsetInWindow));
        } else {
            __builtin_memset(&value, 0, sizeof(T));
        }
        return value;
    }

    // a[j] = a[k]. Both share the one window buffer, so the source is read
    // whole into a temporary before the destination's window is fetched.
    XMS_HOT XmsElementRef& operator=(const XmsElementRef& right)
    {
        if (handle.usable) {
            const T temporary = right;
            XmsCopyItem<sizeof(T)>(handle.writePtr(windowStart, offsetInWindow),
                                   reinterpret_cast<const uint8_t*>(&temporary));
        }
        return *this;
    }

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
    XmsArray(int32_t count, int16_t bufferSize)
        : XmsArrayBase(count, static_cast<int16_t>(sizeof(T)), bufferSize),
          bound(static_cast<int32_t>(static_cast<uint32_t>(count < 0 ? 0 : count) + 1u))
    {
    }
    virtual ~XmsArray() { release(); }

    // Two owners would release one core.
    XmsArray(const XmsArray&) = delete;
    XmsArray& operator=(const XmsArray&) = delete;

    // An index outside 0 to count - 1 yields a reference that stores nothing
    // and reads a zero-filled item, so no access passes the payload. So does
    // every index of an unusable array; a reference made past this test is
    // known to be usable, and its operations test nothing more.
    XMS_HOT XmsElementRef<T> operator[](int32_t index)
    {
        // index < count, written as index + 1 < bound for an index known to
        // be at least 0: then the compiler can drop the first test (as in
        // any loop counting up from 0) and compare with bound in place.
        const uint32_t next = static_cast<uint32_t>(index) + 1u;
        if (__builtin_expect(index < 0, 0) ||
            __builtin_expect(next >= static_cast<uint32_t>(bound), 0) ||
            __builtin_expect(!usable, 0)) {
            XmsElementRef<T> outside(*this, 0, 0);
            outside.handle.usable = 0;
            return outside;
        }
        // indexInWindow without its usable test. The position is below 2^15
        // (mask is at most 32767) and times the item size it stays within
        // the window, so the offset is the same in 16 and 32 bits; telling
        // the compiler so spares a sign extension wherever it is used.
        const int32_t mask = window->mask;
        const int32_t offset = (index & mask) * static_cast<int32_t>(sizeof(T));
        if (offset < 0 || offset > 32767)
            __builtin_unreachable();
        const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(index) * sizeof(T) -
                                                   static_cast<uint32_t>(offset));
        return XmsElementRef<T>(*this, start, static_cast<int16_t>(offset));
    }

    int32_t bound;   // max(count, 0) + 1, taken modulo 2^32
};

#endif
