// The array core: window geometry, the payload and buffer, window transfers.
#include "xms_array.h"

#include "xms.h"
#include "xms_platform.h"
#include "xms_state.h"

namespace {

// Windows and transfer lengths must fit the 16-bit lengths of the layer.
constexpr int32_t kMaxWindowBytes = 32767;

// The XMS standard wants even move lengths: an odd window (one odd-sized item)
// moves one byte more, which the payload has room for.
int32_t TransferBytes(int32_t windowBytes)
{
    return windowBytes + (windowBytes & 1);
}

// The byte after an odd window belongs to the next item. The buffer's copy of
// it is stale when the window's load failed, so it is read afresh before the
// window goes back. When that read fails, the window must not go back: its
// changes are lost, as with a failed write-back, but the next item is not.
bool RefreshPadByte(XmsWindow* w)
{
    uint8_t around[2] = {0, 0};
    if (!XmsTryCopyFromXms(XmsPlatformFarAddress(around),
                           w->xmsOffset + w->windowStart + w->windowBytes - 1, 2))
        return false;
    w->buffer[w->windowBytes] = around[1];
    return true;
}

// The heap's ends: what function 0Fh can give the EMB, and what a driver's
// 8Fh can (XMS 3.0), each holding a payload and its 6-byte header.
constexpr int32_t kSmallHeapEnd = 65535L * 1024;
constexpr int32_t kHeapEnd = 0x7FFFFC00;

// A driver move moves at most this many bytes: even, in 16 bits.
constexpr int32_t kLargestMove = 32766;

// The driver's code for "not enough memory".
constexpr uint8_t kOutOfMemory = 0xA0;

// Writes a dirty window back to the place it was loaded from; the pad byte of
// an odd window is read afresh first (a failure there keeps the window back).
XMS_HOT void WriteBack(XmsWindow* w, XmsFarAddress buffer, int16_t length)
{
    if ((w->state & kWindowDirty) && (length == w->windowBytes || RefreshPadByte(w)))
        XmsCopyToXms(buffer, w->xmsOffset + w->windowStart, length);
}

// Why an array got no payload: the layer's reason, the heap's limit, or the
// driver's refusal to grow the EMB.
void NoteRefusedPayload(XmsWindow* w, uint32_t payloadBytes)
{
    w->asked = payloadBytes > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(payloadBytes);
    const XmsStatus layer = XmsLayerStatus();
    const int64_t end = int64_t{XmsState.heapTop} + payloadBytes + 6;   // appended there
    if (payloadBytes > static_cast<uint32_t>(kHeapEnd) - 6u) {
        w->problem = XmsProblem::tooLarge;   // the heap was not asked
    } else if (layer.problem != XmsProblem::none) {
        w->problem = layer.problem;
        w->driverError = layer.driverError;
    } else if (XmsState.growError != 0) {
        w->problem = XmsProblem::extendedMemory;
        w->driverError = XmsState.growError;
    } else if (end > kHeapEnd ||
               (end > kSmallHeapEnd && XmsState.driverAbilities.resizeAny == XmsAbility::no)) {
        // Not beside the heap's other blocks, or past 65535 KB on a driver
        // that cannot resize past it.
        w->problem = XmsProblem::tooLarge;
    } else {
        w->problem = XmsProblem::driverFailed;   // a header transfer of the heap failed
        w->driverError = static_cast<uint8_t>(XmsState.lastError);
    }
}

// A count raised to whole windows of mask + 1 items.
uint32_t WholeWindows(uint32_t items, int16_t mask)
{
    return (items + static_cast<uint32_t>(mask)) & ~static_cast<uint32_t>(mask);
}

// The payload for `items` (whole windows): the items, and the pad byte of an
// odd window.
uint64_t PayloadBytes(uint32_t items, int16_t itemSize, int32_t windowBytes)
{
    return static_cast<uint64_t>(items) * static_cast<uint64_t>(itemSize > 0 ? itemSize : 0) +
           static_cast<uint64_t>(TransferBytes(windowBytes) - windowBytes);
}

void ClearProblem(XmsWindow* w)
{
    w->problem = XmsProblem::none;
    w->driverError = 0;
    w->asked = 0;
}

// What status() tells of an array whose record could not be allocated.
constexpr int32_t kRecordBytes = sizeof(XmsWindow);

// Moves `length` (2 or more) bytes: even pieces of at most kLargestMove, and
// for an odd length a last 2-byte move of the run's last two bytes.
void MoveRun(bool toXms, int32_t at, uint8_t* conventional, int32_t length)
{
    const int32_t even = length & ~1;
    for (int32_t done = 0; done < even;) {
        const int16_t piece = static_cast<int16_t>(even - done < kLargestMove ? even - done
                                                                               : kLargestMove);
        const XmsFarAddress buffer = XmsPlatformFarAddress(conventional + done);
        if (toXms)
            XmsCopyToXms(buffer, at + done, piece);
        else
            XmsCopyFromXms(buffer, at + done, piece);
        done += piece;
    }
    if ((length & 1) == 0)
        return;
    if (toXms) {
        XmsCopyToXms(XmsPlatformFarAddress(conventional + length - 2), at + length - 2, 2);
    } else {
        uint8_t last[2] = {0, 0};
        XmsCopyFromXms(XmsPlatformFarAddress(last), at + length - 2, 2);
        conventional[length - 1] = last[1];
    }
}

// The part of [at, at + length) that the window in the buffer holds, as the
// offset in the run and in the window and its length; false when none.
bool Overlap(const XmsWindow* w, int32_t at, int32_t length, int32_t& inRun, int32_t& inWindow,
             int32_t& bytes)
{
    if (!(w->state & kWindowLoaded))
        return false;
    const int32_t from = at > w->windowStart ? at : w->windowStart;
    const int32_t windowEnd = w->windowStart + w->windowBytes;
    const int32_t to = at + length < windowEnd ? at + length : windowEnd;
    if (from >= to)
        return false;
    inRun = from - at;
    inWindow = from - w->windowStart;
    bytes = to - from;
    return true;
}

}  // namespace

XmsArrayBase::XmsArrayBase(int32_t count, int16_t itemSize, int32_t bufferSize)
    : window(nullptr), usable(0)
{
    XmsWindow* w = static_cast<XmsWindow*>(XmsPlatformAlloc(sizeof(XmsWindow)));
    if (w == nullptr)
        return;
    window = w;
    w->buffer = nullptr;
    w->xmsOffset = 0;
    w->capacity = 0;
    ClearProblem(w);
    // A buffer size that a window cannot have is refused like any other
    // request that cannot be met, before anything is allocated.
    if (bufferSize > kMaxWindowBytes) {
        w->mask = 0;
        w->windowBytes = 0;
        w->problem = XmsProblem::badBufferSize;
        w->asked = bufferSize;
        return;
    }

    // Items per window: 2^(CeilLog2(buffer) - CeilLog2(item)), at most what
    // keeps the window within kMaxWindowBytes.
    int16_t shift = 0;
    if (itemSize > 0 && itemSize <= bufferSize) {
        shift = static_cast<int16_t>(CeilLog2(static_cast<uint16_t>(bufferSize)) -
                                     CeilLog2(static_cast<uint16_t>(itemSize)));
        while (shift > 0 && (static_cast<int32_t>(itemSize) << shift) > kMaxWindowBytes)
            --shift;
    }
    w->mask = static_cast<int16_t>((1 << shift) - 1);
    const int32_t windowBytes = (static_cast<int32_t>(w->mask) + 1) * itemSize;
    const int32_t transferBytes = TransferBytes(windowBytes);

    // The count goes up to whole windows; the payload is that many items plus
    // the pad byte of an odd window, and must stay below 2^31 bytes.
    const uint32_t wholeWindows =
        WholeWindows(static_cast<uint32_t>(count < 0 ? 0 : count), w->mask);
    const uint64_t payloadBytes = PayloadBytes(wholeWindows, itemSize, windowBytes);
    if (itemSize > 0 && transferBytes <= kMaxWindowBytes && payloadBytes < 0x80000000u)
        w->xmsOffset = XmsHeapAlloc(static_cast<int32_t>(payloadBytes));
    if (w->xmsOffset == 0)
        NoteRefusedPayload(w, payloadBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                         : static_cast<uint32_t>(payloadBytes));
    w->capacity = w->xmsOffset != 0 ? static_cast<int32_t>(wholeWindows) : 0;

    w->windowBytes = static_cast<int16_t>(windowBytes);
    w->buffer = static_cast<uint8_t*>(XmsPlatformAlloc(static_cast<size_t>(transferBytes)));
    if (w->buffer == nullptr) {
        if (w->problem == XmsProblem::none) {
            w->problem = XmsProblem::conventionalMemory;
            w->asked = transferBytes;
        }
        return;
    }
    w->windowStart = kNoWindow;
    w->state = 0;
    usable = w->xmsOffset != 0;
}

XmsStatus XmsArrayBase::status() const
{
    XmsStatus status = {XmsProblem::conventionalMemory, 0, kRecordBytes, 0};
    if (window != nullptr)
        status = XmsStatus{window->problem, window->driverError, window->asked, 0};
    switch (status.problem) {
    case XmsProblem::conventionalMemory:
        status.available = static_cast<int32_t>(XmsPlatformLargestAlloc());
        break;
    case XmsProblem::none:
    case XmsProblem::badBufferSize:
    case XmsProblem::movedFrom:
        break;
    default:
        // What the heap could give now, the room inside the EMB included;
        // for a refused resize also where the payload lies.
        status.available = XmsHeapLargestFor(usable ? window->xmsOffset : 0);
        break;
    }
    return status;
}

bool XmsArrayBase::resizePayload(int32_t count, int16_t itemSize)
{
    if (!usable || count < 0 || itemSize <= 0)
        return false;
    XmsWindow* w = window;
    const uint32_t items = WholeWindows(static_cast<uint32_t>(count), w->mask);
    const uint64_t wide = PayloadBytes(items, itemSize, w->windowBytes);
    if (items == static_cast<uint32_t>(w->capacity)) {
        ClearProblem(w);
        return true;
    }
    if (wide >= 0x80000000u) {
        ClearProblem(w);
        NoteRefusedPayload(w, wide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wide));
        return false;
    }
    const int32_t bytes = static_cast<int32_t>(wide);
    const int16_t errorBefore = XmsState.lastError;
    switch (XmsHeapResizeInPlace(w->xmsOffset, bytes)) {
    case XmsInPlace::held:
        // Windows lie wholly inside or wholly past the payload's items.
        if (w->windowStart >= static_cast<int32_t>(items) * itemSize) {
            w->windowStart = kNoWindow;
            w->state = 0;
        }
        w->capacity = static_cast<int32_t>(items);
        ClearProblem(w);
        return true;
    case XmsInPlace::failed:
        ClearProblem(w);
        w->problem = XmsProblem::driverFailed;
        w->driverError = static_cast<uint8_t>(XmsState.lastError);
        w->asked = bytes;
        return false;
    case XmsInPlace::noRoom:
        break;
    }
    // Not where it lies (a shrink always is): the items move. A driver that
    // had no memory to grow the EMB there was asked a question: its A0h is
    // no failure of the program's. Any other code stays.
    if (XmsState.growError == kOutOfMemory)
        XmsState.lastError = errorBefore;
    const int32_t moved = XmsHeapAlloc(bytes);
    if (moved == 0) {
        ClearProblem(w);
        NoteRefusedPayload(w, static_cast<uint32_t>(bytes));
        return false;
    }
    // Every item of the old payload, in even bytes that both payloads hold.
    const uint32_t kept = TransferBytes(w->capacity * itemSize);
    if (kept != 0 && !XmsTryCopyWithinXms(w->xmsOffset, moved, kept)) {
        XmsHeapFree(moved);
        ClearProblem(w);
        w->problem = XmsProblem::driverFailed;
        w->driverError = static_cast<uint8_t>(XmsState.lastError);
        w->asked = bytes;
        return false;
    }
    // The window's bytes are the payload's, wherever it lies.
    XmsHeapFree(w->xmsOffset);
    w->xmsOffset = moved;
    w->capacity = static_cast<int32_t>(items);
    ClearProblem(w);
    XmsHeapGiveBack();
    return true;
}

bool XmsArrayBase::makeRoom(int32_t count, int16_t itemSize)
{
    if (!usable || count < 0)
        return false;
    const int32_t capacity = window->capacity;
    if (count <= capacity)
        return true;
    const int16_t errorBefore = XmsState.lastError;
    if (capacity <= 0x3FFFFFFF && capacity * 2 > count && resizePayload(capacity * 2, itemSize))
        return true;
    // Doubling was a wish: where memory was short, only the least growth's
    // refusal is the program's.
    if (window->problem == XmsProblem::tooLarge ||
        (window->problem == XmsProblem::extendedMemory && window->driverError == kOutOfMemory))
        XmsState.lastError = errorBefore;
    return resizePayload(count, itemSize);
}

uint8_t* XmsArrayBase::overwritePtr(int32_t windowStart) const
{
    if (!usable)
        return nullptr;
    XmsWindow* w = window;
    if (w->windowStart != windowStart) {
        WriteBack(w, XmsPlatformFarAddress(w->buffer),
                  static_cast<int16_t>(TransferBytes(w->windowBytes)));
        w->windowStart = windowStart;
    }
    w->state = kWindowLoaded | kWindowDirty;
    return w->buffer;
}

void XmsArrayBase::readRange(int32_t at, uint8_t* to, int32_t length) const
{
    if (!usable || length <= 0)
        return;
    XmsWindow* w = window;
    if (length == 1) {
        // No even move holds one byte alone: it comes through the window.
        const int32_t inWindow = at % w->windowBytes;
        *to = *readPtr(at - inWindow, static_cast<int16_t>(inWindow));
        return;
    }
    MoveRun(false, w->xmsOffset + at, to, length);
    // A dirty window's bytes are newer than the payload's.
    int32_t inRun = 0, inWindow = 0, bytes = 0;
    if ((w->state & kWindowDirty) && Overlap(w, at, length, inRun, inWindow, bytes))
        __builtin_memcpy(to + inRun, w->buffer + inWindow, static_cast<size_t>(bytes));
}

void XmsArrayBase::writeRange(int32_t at, const uint8_t* from, int32_t length) const
{
    if (!usable || length <= 0)
        return;
    XmsWindow* w = window;
    if (length == 1) {
        const int32_t inWindow = at % w->windowBytes;
        *writePtr(at - inWindow, static_cast<int16_t>(inWindow)) = *from;
        return;
    }
    // The driver reads the caller's bytes; it does not change them.
    MoveRun(true, w->xmsOffset + at, const_cast<uint8_t*>(from), length);
    // The window in the buffer keeps matching what it covers.
    int32_t inRun = 0, inWindow = 0, bytes = 0;
    if (Overlap(w, at, length, inRun, inWindow, bytes))
        __builtin_memcpy(w->buffer + inWindow, from + inRun, static_cast<size_t>(bytes));
}

void XmsArrayBase::release()
{
    if (window == nullptr)
        return;
    if (window->xmsOffset != 0)
        XmsHeapFree(window->xmsOffset);
    XmsPlatformFree(window->buffer);
    XmsPlatformFree(window);
}

void XmsArrayBase::LoadWindow(XmsWindow* w, int32_t windowStart)
{
    const int16_t length = static_cast<int16_t>(TransferBytes(w->windowBytes));
    const XmsFarAddress buffer = XmsPlatformFarAddress(w->buffer);
    WriteBack(w, buffer, length);
    XmsCopyFromXms(buffer, w->xmsOffset + windowStart, length);
    w->state = kWindowLoaded;
    w->windowStart = windowStart;
}
