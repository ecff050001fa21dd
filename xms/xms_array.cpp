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

}  // namespace

XmsArrayBase::XmsArrayBase(int32_t count, int16_t itemSize, int16_t bufferSize)
    : window(nullptr), usable(0)
{
    XmsWindow* w = static_cast<XmsWindow*>(XmsPlatformAlloc(sizeof(XmsWindow)));
    if (w == nullptr)
        return;
    window = w;
    w->buffer = nullptr;
    w->xmsOffset = 0;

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
    const uint32_t items = static_cast<uint32_t>(count < 0 ? 0 : count);
    const uint32_t wholeWindows = (items + static_cast<uint32_t>(w->mask)) &
                                  ~static_cast<uint32_t>(w->mask);
    const uint64_t payloadBytes =
        static_cast<uint64_t>(wholeWindows) * static_cast<uint64_t>(itemSize > 0 ? itemSize : 0) +
        static_cast<uint64_t>(transferBytes - windowBytes);
    if (itemSize > 0 && transferBytes <= kMaxWindowBytes && payloadBytes < 0x80000000u)
        w->xmsOffset = XmsHeapAlloc(static_cast<int32_t>(payloadBytes));

    w->windowBytes = static_cast<int16_t>(windowBytes);
    w->buffer = static_cast<uint8_t*>(XmsPlatformAlloc(static_cast<size_t>(transferBytes)));
    if (w->buffer == nullptr)
        return;
    w->windowStart = kNoWindow;
    w->state = 0;
    usable = w->xmsOffset != 0;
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
    const bool writeBack =
        (w->state & kWindowDirty) && (length == w->windowBytes || RefreshPadByte(w));
    const XmsFarAddress buffer = XmsPlatformFarAddress(w->buffer);
    if (writeBack)
        XmsCopyToXms(buffer, w->xmsOffset + w->windowStart, length);
    XmsCopyFromXms(buffer, w->xmsOffset + windowStart, length);
    w->state = kWindowLoaded;
    w->windowStart = windowStart;
}
