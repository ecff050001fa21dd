#include "sort_plan.h"

#include "dos_runtime.h"
#include "xms.h"

namespace {

// The bytes of the runs' records of the input from its position to its end
// or a Ctrl-Z (which ends it early): each line's bytes, its line end (LF, or
// CR LF) replaced by a 2-byte length. Read through once, the position then
// put back; false when a read fails (the sort meets the fault).
bool CountRecords(int16_t input, uint8_t* buffer, uint16_t bufferBytes, uint32_t& records,
                  uint32_t& lineCount)
{
    int32_t start = 0;
    if (DosSeek(input, 0, kDosSeekCurrent, start) != 0)
        return false;
    uint32_t bytes = 0;
    uint32_t lineEnds = 0;   // their bytes
    uint32_t lines = 0;
    uint8_t last = 0x0A;     // the byte before those read
    bool read = true;
    for (bool more = true; more;) {
        uint16_t got = 0;
        if (DosRead(input, buffer, bufferBytes, got) != 0) {
            read = false;
            break;
        }
        if (const void* end = __builtin_memchr(buffer, 0x1A, got)) {
            got = static_cast<uint16_t>(static_cast<const uint8_t*>(end) - buffer);
            more = false;
        }
        if (got == 0)
            break;
        bytes += got;
        for (const uint8_t* at = buffer; at < buffer + got;) {
            const void* lf = __builtin_memchr(at, 0x0A, static_cast<size_t>(buffer + got - at));
            if (lf == nullptr)
                break;
            const uint8_t* p = static_cast<const uint8_t*>(lf);
            // A CR before the LF is the line end's (a line starts after an LF,
            // so the byte before the LF is always the line's own).
            lineEnds += (p > buffer ? p[-1] : last) == 0x0D ? 2 : 1;
            ++lines;
            at = p + 1;
        }
        last = buffer[got - 1];
    }
    if (bytes != 0 && last != 0x0A)
        ++lines;   // a last line without a line end
    int32_t back;
    DosSeek(input, start, kDosSeekStart, back);
    records = bytes - lineEnds + 2 * lines;
    lineCount = lines;
    return read;
}

// Blocks a sort of `records` bytes of records in `lines` lines holds: those
// bytes, and a block for each run (its last, partly filled, and while it is
// read, the one being read: half a block each in the mean), at most 386 (256
// runs in the table, 130 in a merge), and a few. A run holds what its
// conventional memory holds, about `chunk` bytes of its lines' records and
// 10 bytes each.
uint32_t BlocksFor(uint32_t records, uint32_t lines, uint32_t chunk,
                   const BlockSpaceLimits& limits)
{
    const uint32_t runs = records / chunk + lines / (chunk / 10u) + 2;
    return records / (limits.blockBytes - 2u) + 2 + (runs < 386 ? runs : 386);
}

// value * numerator / denominator for numerator <= denominator, without
// 64-bit arithmetic (which DOS's build lacks): both made smaller than 2^16
// first, which is close enough for a figure in MB.
uint32_t Scale(uint32_t value, uint32_t numerator, uint32_t denominator)
{
    while (denominator > 0xFFFFu) {
        numerator >>= 1;
        denominator >>= 1;
    }
    if (denominator == 0)
        return value;
    return value / denominator * numerator + value % denominator * numerator / denominator;
}

// a + b, or 0xFFFFFFFF when that does not fit.
uint32_t Sum(uint32_t a, uint32_t b)
{
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// The blocks and the table for a sort that holds `records` in extended
// memory (`extended` bytes free) and the file: enough for the memory's and
// the file's blocks at once.
BlockSpaceLimits LimitsFor(uint32_t records, uint32_t lines, uint32_t chunk, uint32_t extended)
{
    BlockSpaceLimits limits = BlockSpace::LimitsFor(Sum(records, extended));
    const uint32_t held = BlocksFor(records, lines, chunk, limits);
    const uint32_t bytes = held > 0xFFFFFFFFu / limits.blockBytes ? 0xFFFFFFFFu
                                                                  : held * limits.blockBytes;
    return BlockSpace::LimitsFor(Sum(bytes, extended));
}

}  // namespace

// What can be known before the input is read, where its size is: the
// blocks and the table of the sort, and whether it fits. Its records take at
// most twice the input's bytes (empty lines with LF), and about the input's
// bytes at least. When extended memory, and the disk's free space where the
// records may need it, hold the most the sort of twice the input takes,
// nothing more is asked. Else the input is read through once to count its
// records (up to a Ctrl-Z, which ends it early), so that a refusal, if any,
// comes now and names what the sort takes: an input the table of blocks
// cannot hold, or one whose records extended memory and the disk's free
// space together cannot. Records that do not fit extended memory need the
// temporary file: it is made now, so that a folder it cannot be made in is
// reported at once.
SortPlan PlanSort(int16_t input, uint32_t size, SortSettings& settings, TemporaryFile& spill,
                  uint8_t* buffer, uint16_t bufferBytes)
{
    SortPlan plan;
    SortResult& result = plan.result;
    const uint32_t extended = XmsQueryAnyFree().largest;
    plan.extendedFree = extended;
    uint32_t records = size > 0x7FFFFFFFu ? 0xFFFFFFFFu : 2 * size;
    uint32_t lines = size;
    // The run's part of the sort's memory: what the tables and a merge's
    // writer leave.
    const uint32_t chunk = bufferBytes > 18432u ? bufferBytes - 10240u : 8192u;
    bool counted = false;
    bool fileMade = false;
    for (;;) {
        settings.space = LimitsFor(records, lines, chunk, extended);
        const uint32_t blockBytes = settings.space.blockBytes;
        const uint32_t payload = blockBytes - 2u;
        const uint32_t held = BlocksFor(records, lines, chunk, settings.space);
        // The records' own blocks (of the input's bytes, not counted yet):
        // what the sort takes at least.
        const uint32_t least = ((counted ? records : size) + payload - 1) / payload;
        const uint32_t memoryBlocks = extended / blockBytes;
        plan.needed = least > 0xFFFFFFFFu / blockBytes ? 0xFFFFFFFFu : least * blockBytes;
        const bool reachable = held < 65536u;   // by a block's 16-bit number
        if (reachable && held <= memoryBlocks)
            return plan;   // all of it fits extended memory
        if (!reachable && counted) {
            const uint32_t room = held - records / payload;   // the runs' blocks
            plan.inputFitting = Scale(size, (65535u - room) * payload, records);
            result.error = SortError::tooLarge;
            return plan;
        }
        // The records alone past extended memory: the file is needed.
        if (!fileMade && least > memoryBlocks) {
            if (const uint16_t error = spill.create()) {
                if (!counted && CountRecords(input, buffer, bufferBytes, records, lines)) {
                    counted = true;   // a Ctrl-Z may end it before it needs the file
                    continue;
                }
                result.error = SortError::tempCreateFailed;
                result.dosError = error;
                return plan;
            }
            fileMade = true;
        }
        if (reachable) {
            if (DosDiskFree(spill.folder(), plan.diskFree) != 0)
                return plan;   // the disk cannot tell (or the folder is not there): the sort finds out
            const uint32_t room = memoryBlocks + plan.diskFree / blockBytes;
            if (held <= room)
                return plan;
            // Refused only where even the records cannot fit: the runs' blocks
            // past them are a few hundred KB, and what they take depends on
            // where the runs end.
            if (counted) {
                if (least > room)
                    result.error = SortError::noExtendedMemory;
                return plan;
            }
        }
        if (!CountRecords(input, buffer, bufferBytes, records, lines))
            return plan;   // the sort meets the fault
        counted = true;
    }
}
