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

// Reads the header of the block at `offset`; false also when it does not
// describe a block inside [offset, heapTop), which is not the heap's: an
// operation stops rather than walk or write by it.
bool ReadBlock(int32_t offset, XmsBlockHeader& header)
{
    return ReadHeader(offset, header) && header.payloadSize >= 0 &&
           header.payloadSize <= XmsState.heapTop - offset - kHeaderBytes;
}

// The KB an EMB needs to hold the heap up to `end`.
int32_t KbFor(int32_t end)
{
    return static_cast<int32_t>((static_cast<uint32_t>(end) + 1023u) / 1024u);
}

// Sets the EMB to kb KB: function 0Fh up to 65535 KB, past it 8Fh
// (XmsResizeAny, which keeps the bytes below heapEnd whatever the driver
// does). False when the driver refused, with its code in lastError and
// growError (8Fh: where it is one).
bool SetEmbKb(int32_t kb, int32_t heapEnd)
{
    if (kb > 65535) {
        if (!XmsResizeAny(kb, heapEnd))
            return false;
    } else {
        const XmsRegisters regs =
            XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, static_cast<uint16_t>(kb));
        if (static_cast<uint16_t>(regs.eax) == 0) {
            XmsRecordError(regs);
            XmsState.growError = static_cast<uint8_t>(regs.ebx & 0xFF);
            return false;
        }
    }
    XmsState.embKb = kb;
    return true;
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
        if (!ReadBlock(cur, header))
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
    // Past 65535 KB, where a truncated KB count of 0Fh would shrink the EMB
    // under blocks in use, by 8Fh.
    if (!SetEmbKb(KbFor(XmsState.heapTop + size + kHeaderBytes), XmsState.heapTop))
        return 0;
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

namespace {

// What one read-only walk of the headers found.
struct HeapWalk {
    int32_t inUse = 0;         // payload bytes of the blocks in use
    int32_t inUseBlocks = 0;
    int32_t largestRun = 0;    // the most the search takes from a free run inside the heap
    int32_t tailStart = 0;     // where the free run that ends the heap starts (heapTop: none)
    int32_t ownRunEnd = 0;     // for `own`: where the free run after its block ends
};

// Walks [0, heapTop); `own`, when not 0, is a payload whose following free
// run is wanted. False when a header cannot be read.
bool Walk(HeapWalk& walk, int32_t own)
{
    int32_t cur = 0;
    int32_t runStart = -1;
    bool afterOwn = false;
    while (cur < XmsState.heapTop) {
        XmsBlockHeader header = {0, 0};
        if (!ReadBlock(cur, header))
            return false;
        if (header.isFree) {
            if (runStart < 0)
                runStart = cur;
        } else {
            // The search takes `size` from a run of R bytes when size + 6
            // fits the merged block's payload, R - 6.
            if (runStart >= 0 && cur - runStart - 2 * kHeaderBytes > walk.largestRun)
                walk.largestRun = cur - runStart - 2 * kHeaderBytes;
            runStart = -1;
            walk.inUse += header.payloadSize;
            ++walk.inUseBlocks;
            if (afterOwn)
                walk.ownRunEnd = cur;
            afterOwn = false;
        }
        cur += header.payloadSize + kHeaderBytes;
        if (cur - header.payloadSize == own)
            afterOwn = true;
    }
    if (afterOwn)
        walk.ownRunEnd = XmsState.heapTop;
    walk.tailStart = runStart >= 0 ? runStart : XmsState.heapTop;
    return true;
}

int32_t Largest(int64_t a, int64_t b)
{
    const int64_t most = a > b ? a : b;
    return most < 0 ? 0 : most > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(most);
}

// The EMB's end as far as the driver can take it now: its own KB and the
// driver's largest free block, within what the heap's resizes can reach.
int64_t ReachableEnd()
{
    const uint32_t freeKb = XmsQueryAnyFree().largest / 1024;
    const bool past65535 = XmsState.driverAbilities.version3 == XmsAbility::yes &&
                           XmsState.driverAbilities.resizeAny != XmsAbility::no;
    const int64_t limitKb = past65535 ? kAnyHeapLimit / 1024 : 65535;
    const int64_t kb = int64_t{XmsState.embKb} + freeKb;
    return (kb < limitKb ? kb : limitKb) * 1024;
}

// What a payload grows into where it lies: the free run after it.
enum class Run { endsInside, endsHeap, failed };
Run FreeRunAfter(int32_t end, int32_t enough, int32_t& runEnd)
{
    runEnd = end;
    while (runEnd < XmsState.heapTop && runEnd < enough) {
        XmsBlockHeader header = {0, 0};
        if (!ReadBlock(runEnd, header))
            return Run::failed;
        if (!header.isFree)
            return Run::endsInside;
        runEnd += header.payloadSize + kHeaderBytes;
    }
    return runEnd >= XmsState.heapTop ? Run::endsHeap : Run::endsInside;
}

// The heap's figures, and for the payload `own` (0: none) the size it could
// be resized to in place now.
void Measure(int32_t own, XmsHeapUsage& usage, int32_t& inPlace)
{
    if (!XmsInit())
        return;
    usage.embBytes = XmsState.embKb * 1024;
    HeapWalk walk;
    if (!Walk(walk, own))
        return;
    usage.inUse = walk.inUse;
    usage.freeInside = usage.embBytes - walk.inUse - walk.inUseBlocks * kHeaderBytes;
    // A request the search does not take is appended where the free run at
    // the heap's end starts.
    const int64_t reachable = ReachableEnd();
    usage.largestInside =
        Largest(walk.largestRun, int64_t{usage.embBytes} - walk.tailStart - kHeaderBytes);
    usage.largestNow = Largest(usage.largestInside, reachable - walk.tailStart - kHeaderBytes);
    if (walk.ownRunEnd != 0)
        inPlace = Largest(walk.ownRunEnd == XmsState.heapTop ? reachable : walk.ownRunEnd, 0) - own;
}

}  // namespace

XmsHeapUsage XmsQueryHeap()
{
    XmsHeapUsage usage = {0, 0, 0, 0, 0};
    int32_t inPlace = 0;
    Measure(0, usage, inPlace);
    return usage;
}

int32_t XmsHeapLargestFor(int32_t payloadOffset)
{
    XmsHeapUsage usage = {0, 0, 0, 0, 0};
    int32_t inPlace = 0;
    Measure(payloadOffset, usage, inPlace);
    return usage.largestNow > inPlace ? usage.largestNow : inPlace;
}

XmsInPlace XmsHeapResizeInPlace(int32_t payloadOffset, int32_t size)
{
    XmsState.growError = 0;
    if (!SizeAllowed(size) || payloadOffset < kHeaderBytes ||
        payloadOffset - kHeaderBytes >= XmsState.heapTop || size > kAnyHeapLimit - payloadOffset)
        return XmsInPlace::noRoom;
    const int32_t at = payloadOffset - kHeaderBytes;
    XmsBlockHeader header = {0, 0};
    if (!ReadBlock(at, header))
        return XmsInPlace::failed;
    if (header.isFree)
        return XmsInPlace::noRoom;   // not a payload in use
    const int32_t end = payloadOffset + header.payloadSize;
    const int32_t newEnd = payloadOffset + size;
    if (newEnd == end)
        return XmsInPlace::held;

    // A shrink takes the whole free run after the block into the freed
    // bytes' block; a growth looks no further than it needs (with room for
    // the header of what it leaves free).
    int32_t runEnd = end;
    const int32_t enough = size < header.payloadSize ? XmsState.heapTop : newEnd + kHeaderBytes;
    const Run run = FreeRunAfter(end, enough, runEnd);
    if (run == Run::failed)
        return XmsInPlace::failed;
    const XmsBlockHeader resized = {size, 0};

    if (run == Run::endsHeap) {
        // The payload ends the heap: the EMB follows its new end, growing
        // first and shrinking after the header says so.
        const int32_t kb = KbFor(newEnd);
        const bool grows = kb > XmsState.embKb;
        if (grows && !SetEmbKb(kb, XmsState.heapTop))
            return XmsInPlace::noRoom;
        if (!WriteHeader(at, resized))
            return XmsInPlace::failed;
        XmsState.heapTop = newEnd;
        if (!grows && kb < XmsState.embKb)
            SetEmbKb(kb, newEnd);   // a refusal only leaves its code
        return XmsInPlace::held;
    }
    if (runEnd < newEnd)
        return XmsInPlace::noRoom;   // a block in use comes first
    if (runEnd - newEnd < kHeaderBytes) {
        // No room for a free block's header: the payload keeps those bytes.
        if (runEnd == end)
            return XmsInPlace::held;
        const XmsBlockHeader whole = {runEnd - payloadOffset, 0};
        return WriteHeader(at, whole) ? XmsInPlace::held : XmsInPlace::failed;
    }
    // The free block first: until the payload's header says otherwise it
    // lies inside a block, where it is not read.
    const XmsBlockHeader rest = {runEnd - newEnd - kHeaderBytes, 1};
    if (!WriteHeader(newEnd, rest) || !WriteHeader(at, resized))
        return XmsInPlace::failed;
    return XmsInPlace::held;
}

int16_t XmsHeapResize(int32_t payloadOffset, int32_t size)
{
    return XmsHeapResizeInPlace(payloadOffset, size) == XmsInPlace::held;
}

void XmsHeapGiveBack()
{
    HeapWalk walk;
    if (XmsState.xmsHandle == 0 || !Walk(walk, 0))
        return;
    XmsState.heapTop = walk.tailStart;
    const int32_t kb = KbFor(walk.tailStart);
    if (kb < XmsState.embKb)
        SetEmbKb(kb, walk.tailStart);
}
