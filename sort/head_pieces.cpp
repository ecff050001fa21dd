/*
 * Walks a head line from a given byte, first through what the reader's buffer holds, in place,
 * then through pieces peeked into scratch. HeadPrefix uses that walk only when the key's first
 * four bytes, or fewer in a short key, are not all buffered.
 */
#include "head_pieces.h"

HeadPieces::HeadPieces(const RunReader& head, uint16_t fromByte, uint8_t* scratchBytes,
                       uint16_t scratchBytesSize)
    : reader(head), scratch(scratchBytes), scratchSize(scratchBytesSize), from(fromByte)
{
    reader.peekStart(peek);
}

// A piece from scratch lasts only until the next call, which reads over it.
bool HeadPieces::next(const uint8_t*& bytes, uint16_t& count)
{
    const uint16_t have = reader.have();
    if (!buffered) {
        buffered = true;
        if (from < have) {
            bytes = reader.line + from;
            count = static_cast<uint16_t>(have - from);
            from = have;
            return true;
        }
    }
    // Past the buffer: bytes up to `from` are read and passed over.
    for (;;) {
        uint16_t got;
        if ((error = reader.peek(peek, scratch, scratchSize, got)) != SortError::none)
            return false;
        // Without this stop, an empty piece would be passed over below and the loop would never
        // end.
        if (got == 0) {
            error = SortError::transferFailed;   // asked for more than the line has
            return false;
        }
        // Line offset of the piece. With `from` 10, a piece of 6 bytes at 8 gives skip 2, count 4,
        // and `from` becomes 14.
        const uint16_t at = static_cast<uint16_t>(reader.length - peek.left - got);
        if (at + got <= from)
            continue;
        const uint16_t skip = from > at ? static_cast<uint16_t>(from - at) : 0;
        bytes = scratch + skip;
        count = static_cast<uint16_t>(got - skip);
        from = static_cast<uint16_t>(at + got);
        return true;
    }
}

SortError HeadPrefix(const LineOrder& order, const RunReader& head, uint8_t* scratch,
                     uint16_t scratchSize, uint32_t& prefix)
{
    const uint16_t start = order.keyStart(head.length);
    const uint16_t keyLength = static_cast<uint16_t>(head.length - start);
    const uint16_t n = keyLength < 4 ? keyLength : 4;
    if (start + n <= head.have()) {
        prefix = order.prefix(head.line, head.length);
        return SortError::none;
    }
    uint8_t key[4];
    HeadPieces pieces(head, start, scratch, scratchSize);
    // A key can straddle the buffer's end: with start 50 and 52 bytes buffered, two bytes come
    // from each side.
    for (uint16_t got = 0; got < n;) {
        const uint8_t* bytes;
        uint16_t count;
        if (!pieces.next(bytes, count))
            return pieces.error;
        for (uint16_t i = 0; i < count && got < n; ++i)
            key[got++] = bytes[i];
    }
    prefix = order.keyPrefix(key, n);
    return SortError::none;
}
