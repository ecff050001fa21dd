// The XMS heap: first-fit sub-allocation of the single EMB. Its only
// bookkeeping is a 6-byte header in front of every block, inside the EMB;
// conventional memory holds heapTop alone.
#include "xms.h"
#include "xms_state.h"

namespace {

// The stored block header: little-endian, 6 bytes, nothing between or after.
struct __attribute__((packed)) XmsBlockHeader {
    int32_t payloadSize;   // bytes after the header
    int16_t isFree;        // 0 in use, 1 free (any nonzero value counts as free)
};
static_assert(sizeof(XmsBlockHeader) == 6, "a block header is 6 bytes");

constexpr int16_t kHeaderBytes = 6;
// Function 0Fh takes a 16-bit KB count: up to 65535 KB it resizes the EMB.
constexpr int32_t kHeapLimit = 65535L * 1024;
// Past that only a driver's 8Fh can (XmsResizeAny). The offsets are signed 32
// bits: the heap ends 1 KB short of 2 GB at most, so that sizes, ends and KB
// counts are all formed without overflow.
constexpr int32_t kAnyHeapLimit = 0x7FFFFC00;

// A header transfer either happened or the operation stops before it writes
// anything else: a header written from a failed read, or after a lost write,
// could cover a block in use.
bool ReadHeader(int32_t offset, XmsBlockHeader& header)
{
    return XmsTryCopyFromXms(XmsPlatformFarAddress(&header), offset, kHeaderBytes) != 0;
}

bool WriteHeader(int32_t offset, const XmsBlockHeader& header)
{
    return XmsTryCopyToXms(XmsPlatformFarAddress(&header), offset, kHeaderBytes) != 0;
}

enum class Search { taken, nothingFits, failed };

// First fit from offset 0, merging free neighbours on the way and splitting
// the block it takes; cuts a trailing free run off when nothing fits.
// size is at most kAnyHeapLimit - 6, so size + 6 cannot overflow.
Search FindFree(int32_t size, int32_t& payload)
{
    int32_t cur = 0;
    int32_t prev = 0;
    XmsBlockHeader header = {0, 0};
    XmsBlockHeader prevHeader = {0, 0};

    while (cur < XmsState.heapTop) {
        if (!ReadHeader(cur, header))
            return Search::failed;
        // A header that does not describe a block inside [cur, heapTop) is not
        // the heap's: stop rather than walk or write by it.
        if (header.payloadSize < 0 || header.payloadSize > XmsState.heapTop - cur - kHeaderBytes)
            return Search::failed;
        if (prevHeader.isFree && header.isFree) {
            prevHeader.payloadSize += header.payloadSize + kHeaderBytes;
            header = prevHeader;
            cur = prev;
            if (!WriteHeader(cur, header))
                return Search::failed;
        }
        if (header.isFree && size + kHeaderBytes <= header.payloadSize) {
            const XmsBlockHeader remainder = {header.payloadSize - size - kHeaderBytes, 1};
            const XmsBlockHeader taken = {size, 0};
            if (!WriteHeader(cur + kHeaderBytes + size, remainder) || !WriteHeader(cur, taken))
                return Search::failed;
            payload = cur + kHeaderBytes;
            return Search::taken;
        }
        prevHeader = header;
        prev = cur;
        cur += header.payloadSize + kHeaderBytes;
    }
    if (prevHeader.isFree)
        XmsState.heapTop = prev;
    return Search::nothingFits;
}

bool SizeAllowed(int32_t size)
{
    return size >= 0 && size <= kAnyHeapLimit - kHeaderBytes;
}

}  // namespace

int32_t XmsHeapFindFree(int32_t size)
{
    int32_t payload = 0;
    if (!SizeAllowed(size) || FindFree(size, payload) != Search::taken)
        return 0;
    return payload;
}

int32_t XmsHeapAlloc(int32_t size)
{
    XmsState.growError = 0;
    // A negative size, or one no heap can hold, is refused before anything
    // is touched.
    if (!SizeAllowed(size) || !XmsInit())
        return 0;

    int32_t payload = 0;
    switch (FindFree(size, payload)) {
    case Search::taken: return payload;
    case Search::failed: return 0;
    case Search::nothingFits: break;
    }

    if (size > kAnyHeapLimit - kHeaderBytes - XmsState.heapTop)
        return 0;
    const int32_t kb = (XmsState.heapTop + size + 1029) / 1024;
    if (XmsState.heapTop + size + kHeaderBytes > kHeapLimit) {
        // Past what function 0Fh can express, where a truncated KB count would
        // shrink the EMB under blocks in use.
        if (!XmsResizeAny(kb, XmsState.heapTop))
            return 0;
    } else {
        const XmsRegisters regs =
            XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, static_cast<uint16_t>(kb));
        if (static_cast<uint16_t>(regs.eax) == 0) {
            XmsRecordError(regs);
            XmsState.growError = static_cast<uint8_t>(regs.ebx & 0xFF);
            return 0;
        }
    }
    const XmsBlockHeader header = {size, 0};
    if (!WriteHeader(XmsState.heapTop, header))
        return 0;
    payload = XmsState.heapTop + kHeaderBytes;
    XmsState.heapTop += size + kHeaderBytes;
    return payload;
}

void XmsHeapFree(int32_t payloadOffset)
{
    // No payload starts below 6, nor has its header at heapTop or beyond: such
    // an offset (0 among them) is left alone, and payloadOffset - 6 is formed
    // only where it cannot overflow.
    if (payloadOffset < kHeaderBytes || payloadOffset - kHeaderBytes >= XmsState.heapTop)
        return;
    XmsBlockHeader header = {0, 0};
    if (!ReadHeader(payloadOffset - kHeaderBytes, header))
        return;
    header.isFree = 1;
    WriteHeader(payloadOffset - kHeaderBytes, header);
}
