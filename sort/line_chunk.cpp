#include "line_chunk.h"

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kCtrlZ = 0x1A;

// What the reads take a line to be, line end included, before any is seen.
constexpr uint32_t kFirstGuess = 32;

}  // namespace

LineChunk::LineChunk(uint8_t* given, uint16_t bytes, uint16_t longestLine, uint16_t pendingBytes,
                     const LineOrder& lineOrder)
    : area(given),
      size(static_cast<uint16_t>(bytes - ((reinterpret_cast<uintptr_t>(given) + bytes) & 3u))),
      maxLine(longestLine),
      maxPending(pendingBytes),
      order(lineOrder)
{
}

uint16_t LineChunk::readRoom(uint16_t most) const
{
    // Room for one more entry is kept, as split needs it for the open line.
    const uint32_t taken = textEnd + static_cast<uint32_t>(kPerLine) * (count + 1u);
    if (taken >= size)
        return 0;
    // The bytes read make lines, and each line takes an entry: read what
    // the free space holds of both, by the lines seen so far.
    const uint32_t perLine = linesSplit != 0 ? bytesSplit / linesSplit + 1 : kFirstGuess;
    uint32_t room = (size - taken) * perLine / (perLine + kPerLine);
    const uint32_t pendingRoom = static_cast<uint32_t>(lineStart) + maxPending - textEnd;
    if (room > pendingRoom)
        room = pendingRoom;
    if (room > most)
        room = most;
    if (room < kLeastRead && count != 0)
        return 0;
    return static_cast<uint16_t>(room);
}

void LineChunk::received(uint16_t got)
{
    const uint8_t* bytes = area + textEnd;
    if (const void* end = __builtin_memchr(bytes, kCtrlZ, got)) {
        got = static_cast<uint16_t>(static_cast<const uint8_t*>(end) - bytes);
        inputEnded = true;
    }
    textEnd = static_cast<uint16_t>(textEnd + got);
}

LineChunk::Step LineChunk::split()
{
    for (;;) {
        const void* found = __builtin_memchr(area + scanned, kLf, textEnd - scanned);
        if (found == nullptr)
            break;
        const uint16_t lf = static_cast<uint16_t>(static_cast<const uint8_t*>(found) - area);
        uint16_t length = static_cast<uint16_t>(lf - lineStart);
        if (length != 0 && area[lf - 1] == kCr)
            --length;
        if (length > maxLine)
            return Step::tooLong;
        if (textEnd + static_cast<uint32_t>(kPerLine) * (count + 1u) > size)
            return Step::full;   // scanned stays: the same LF is found after restart
        addLine(lineStart, length);
        bytesSplit += lf + 1u - lineStart;
        lineStart = scanned = static_cast<uint16_t>(lf + 1);
    }
    scanned = textEnd;
    const uint16_t open = static_cast<uint16_t>(textEnd - lineStart);
    if (!inputEnded) {
        // The open line may yet lose a CR to its line end, no more.
        return open > maxLine + 1u ? Step::tooLong : Step::needInput;
    }
    if (open == 0)
        return Step::done;
    // The last line has no line end: a CR at its end is one of its bytes.
    if (open > maxLine)
        return Step::tooLong;
    if (textEnd + static_cast<uint32_t>(kPerLine) * (count + 1u) > size)
        return Step::full;
    addLine(lineStart, open);
    lineStart = textEnd;
    return Step::done;
}

void LineChunk::addLine(uint16_t offset, uint16_t length)
{
    Entry* entry = reinterpret_cast<Entry*>(area + size) - 1 - count;
    entry->key = order.prefix(area + offset, length);
    entry->offset = offset;
    entry->length = length;
    ++count;
    ++linesSplit;
    if (length + 2u > longest)
        longest = static_cast<uint16_t>(length + 2);
}

void LineChunk::restart()
{
    const uint16_t pending = static_cast<uint16_t>(textEnd - lineStart);
    __builtin_memmove(area, area + lineStart, pending);
    textEnd = pending;
    scanned = static_cast<uint16_t>(scanned - lineStart);
    lineStart = 0;
    count = 0;
    longest = 0;
}

bool LineChunk::tieBefore(uint16_t b, uint16_t a) const
{
    return order.compare(line(b), length(b), line(a), length(a)) < 0;
}

// Merges the sorted entries [a, aEnd) and [aEnd, bEnd), the second from later
// in the input, into out: of equal lines the first run's go first.
void LineChunk::merge(const uint16_t* a, const uint16_t* aEnd, const uint16_t* bEnd,
                      uint16_t* out)
{
    const uint16_t* b = aEnd;
    const uint16_t* const start = out;
    uint32_t keyA = keyOf(*a);
    uint32_t keyB = keyOf(*b);
    for (;;) {
        if (before(*b, *a, keyB, keyA)) {
            *out++ = *b++;
            if (b == bEnd)
                break;
            keyB = keyOf(*b);
        } else {
            *out++ = *a++;
            if (a == aEnd) {
                a = b;   // the rest of the second run follows
                aEnd = bEnd;
                break;
            }
            keyA = keyOf(*a);
        }
    }
    comparisons += static_cast<uint32_t>(out - start);
    __builtin_memcpy(out, a, static_cast<size_t>(aEnd - a) * sizeof(uint16_t));
}

const uint16_t* LineChunk::sort()
{
    const uint16_t n = count;
    uint16_t* from = reinterpret_cast<uint16_t*>(area + size - sizeof(Entry) * n) - n;
    uint16_t* to = from - n;
    // Line i's entry lies i entries below the top. Pairs first: one
    // comparison each.
    for (uint16_t i = 0; i < n; ++i)
        from[i] = static_cast<uint16_t>(size - sizeof(Entry) * (i + 1u));
    for (uint16_t i = 0; i + 1 < n; i += 2) {
        const uint16_t a = from[i];
        const uint16_t b = from[i + 1];
        const bool swap = before(b, a, keyOf(b), keyOf(a));
        to[i] = swap ? b : a;
        to[i + 1] = swap ? a : b;
    }
    if (n & 1)
        to[n - 1] = from[n - 1];
    comparisons += n / 2u;
    uint16_t* t = from;
    from = to;
    to = t;

    // Then runs of 2, 4, 8, ... merged pairwise, back and forth.
    for (uint32_t width = 2; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            const uint32_t mid = lo + width < n ? lo + width : n;
            const uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            if (mid < hi) {
                // Already in order (often so for sorted input): one comparison.
                ++comparisons;
                const uint16_t last = from[mid - 1];
                const uint16_t next = from[mid];
                if (before(next, last, keyOf(next), keyOf(last))) {
                    merge(from + lo, from + mid, from + hi, to + lo);
                    continue;
                }
            }
            __builtin_memcpy(to + lo, from + lo, (hi - lo) * sizeof(uint16_t));
        }
        t = from;
        from = to;
        to = t;
    }
    return from;
}
