#include "run_streams.h"

SortError RunWriter::begin()
{
    used = 0;
    inBlock = 0;
    limit = limitAt(0);
    length = 0;
    inFile = 0;
    const SortError error = take(first);
    current = first;
    return error;
}

SortError RunWriter::take(uint16_t& block)
{
    const uint32_t left = runBytes > length ? runBytes - length : 0;
    const bool toFile = diskBytes != 0 && left + inFile <= diskBytes;
    const SortError error =
        space.take(block, toFile ? BlockSpace::Pool::disk : BlockSpace::Pool::any);
    if (error == SortError::none && space.inFile(block))
        inFile += payload;
    return error;
}

SortError RunWriter::putAcross(const uint8_t* line, uint16_t lineLength)
{
    if (const SortError error = putHeader(lineLength); error != SortError::none)
        return error;
    return putBytes(line, lineLength);
}

SortError RunWriter::putHeader(uint16_t lineLength)
{
    const uint8_t header[kRecordHeader] = {static_cast<uint8_t>(lineLength),
                                           static_cast<uint8_t>(lineLength >> 8)};
    return putBytes(header, kRecordHeader);
}

SortError RunWriter::putBytes(const uint8_t* bytes, uint16_t count)
{
    while (count != 0) {
        uint8_t* at;
        uint16_t n;
        if (const SortError error = room(at, n); error != SortError::none)
            return error;
        if (n > count)
            n = count;
        __builtin_memcpy(at, bytes, n);
        wrote(n);
        bytes += n;
        count = static_cast<uint16_t>(count - n);
    }
    return SortError::none;
}

SortError RunWriter::room(uint8_t*& at, uint16_t& bytes)
{
    if (used == limit)
        if (const SortError error = inBlock + used == payload ? nextBlock() : nextPiece();
            error != SortError::none)
            return error;
    at = buffer + used;
    bytes = static_cast<uint16_t>(limit - used);
    return SortError::none;
}

// The buffer is full, the block is not: its bytes go into the block, whose
// next ones the buffer takes then.
SortError RunWriter::nextPiece()
{
    if (const SortError error = space.write(current, inBlock, buffer, used);
        error != SortError::none)
        return error;
    inBlock = static_cast<uint16_t>(inBlock + used);
    used = 0;
    limit = limitAt(inBlock);
    return SortError::none;
}

// The block is full and the run goes on: name the next block in this one's
// last two bytes, then write what the buffer holds of it.
SortError RunWriter::nextBlock()
{
    uint16_t next;
    if (const SortError error = take(next); error != SortError::none)
        return error;
    buffer[used] = static_cast<uint8_t>(next);
    buffer[used + 1] = static_cast<uint8_t>(next >> 8);
    if (const SortError error =
            space.write(current, inBlock, buffer, static_cast<uint16_t>(used + 2));
        error != SortError::none)
        return error;
    current = next;
    inBlock = 0;
    used = 0;
    limit = limitAt(0);
    return SortError::none;
}

SortError RunWriter::finish(RunInfo& run)
{
    run.first = first;
    run.length = length;
    if (used == 0)
        return SortError::none;
    if (used & 1)
        buffer[used] = 0;   // the pad byte of an even move
    return space.write(current, inBlock, buffer, static_cast<uint16_t>(EvenUp(used)));
}

void RunReader::start(BlockSpace& given, const RunInfo& run, uint8_t* bytes, uint16_t bytesSize)
{
    line = nullptr;
    length = 0;
    rest = 0;
    space = &given;
    buffer = bytes;
    size = static_cast<uint16_t>(bytesSize & ~1u);
    used = pos = 0;
    base = 0;
    runLength = run.length;
    blockEnd = space->payloadBytes();
    block = run.first;
    inBlock = 0;
    holding = run.length != 0;
    done = run.length == 0;
    if (done && run.first != kNoBlock)
        space->give(run.first);
}

SortError RunReader::advanceFromBlocks()
{
    if (base + pos >= runLength) {
        done = true;
        return SortError::none;
    }
    if (pos + kRecordHeader > used)
        if (const SortError error = fill(kRecordHeader); error != SortError::none)
            return error;
    const uint16_t recordLength = Little16(buffer + pos);
    const uint32_t record = kRecordHeader + uint32_t{recordLength};
    if (pos + record > used) {
        // The record, or as much of it as the buffer holds from its start.
        const uint16_t capacity = static_cast<uint16_t>(size - (pos & 1u));
        const uint16_t wanted = record < capacity ? static_cast<uint16_t>(record) : capacity;
        if (const SortError error = fill(wanted); error != SortError::none)
            return error;
    }
    line = buffer + pos + kRecordHeader;
    length = recordLength;
    const uint16_t inBuffer = static_cast<uint16_t>(used - pos - kRecordHeader);
    if (inBuffer >= recordLength) {
        pos = static_cast<uint16_t>(pos + record);
    } else {
        rest = static_cast<uint16_t>(recordLength - inBuffer);
        pos = used;   // the buffer holds nothing but the line's first bytes
    }
    return SortError::none;
}

// Inlined: every fill goes through it, and a call costs on DOS.
__attribute__((always_inline)) inline SortError RunReader::fetch(uint8_t* to, uint16_t most, uint16_t room, uint16_t& got)
{
    got = 0;
    const uint16_t payload = space->payloadBytes();
    const uint32_t end = EvenUp(runLength);
    const uint32_t fetched = base + used;
    if (fetched >= end)
        return SortError::transferFailed;   // a record past the run's end: not a run
    const uint16_t blockLeft = static_cast<uint16_t>(payload - inBlock);
    uint16_t n = most < blockLeft ? most : blockLeft;
    if (end - fetched < n)
        n = static_cast<uint16_t>(end - fetched);
    if (inBlock + n == payload && runLength > blockEnd) {
        // The block's last bytes: its link to the next block comes with them
        // when there is room for it, else in a move of its own.
        uint8_t link[2];
        if (room >= n + 2u) {
            if (const SortError e = space->read(block, inBlock, to, static_cast<uint16_t>(n + 2));
                e != SortError::none)
                return e;
            link[0] = to[n];
            link[1] = to[n + 1];
        } else if (n >= 4) {
            n = static_cast<uint16_t>(n - 2);   // stop short; the rest comes next time
            if (const SortError e = space->read(block, inBlock, to, n); e != SortError::none)
                return e;
            inBlock = static_cast<uint16_t>(inBlock + n);
            got = n;
            return SortError::none;
        } else {
            if (const SortError e = space->read(block, inBlock, to, n); e != SortError::none)
                return e;
            if (const SortError e = space->read(block, payload, link, 2); e != SortError::none)
                return e;
        }
        space->give(block);
        block = Little16(link);
        inBlock = 0;
        blockEnd += payload;
        got = n;
        return SortError::none;
    }
    if (const SortError e = space->read(block, inBlock, to, n); e != SortError::none)
        return e;
    inBlock = static_cast<uint16_t>(inBlock + n);
    if (fetched + n >= end && holding) {
        space->give(block);   // the run's last bytes are fetched
        holding = false;
    }
    got = n;
    return SortError::none;
}

SortError RunReader::fill(uint16_t wanted)
{
    // Keep the bytes from the record on, from an even run offset, so that
    // every move starts at an even offset and has an even length.
    const uint16_t keepFrom = static_cast<uint16_t>(pos & ~1u);
    if (keepFrom != 0) {
        __builtin_memmove(buffer, buffer + keepFrom, used - keepFrom);
        used = static_cast<uint16_t>(used - keepFrom);
        pos = static_cast<uint16_t>(pos - keepFrom);
        base += keepFrom;
    }
    if (wanted > size - pos)
        return SortError::transferFailed;   // a record longer than the buffer can take
    while (used < pos + wanted) {
        const uint16_t room = static_cast<uint16_t>(size - used);
        uint16_t got;
        if (const SortError e = fetch(buffer + used, room, room, got); e != SortError::none)
            return e;
        used = static_cast<uint16_t>(used + got);
    }
    return SortError::none;
}

SortError RunReader::readRest(uint8_t* to, uint16_t room, uint16_t& got)
{
    got = 0;
    if (rest == 0 || room == 0)
        return SortError::none;
    if (pos < used) {
        // Bytes of the line that came into the buffer with its last byte.
        uint16_t n = static_cast<uint16_t>(used - pos);
        if (n > rest)
            n = rest;
        if (n > room)
            n = room;
        __builtin_memmove(to, buffer + pos, n);
        pos = static_cast<uint16_t>(pos + n);
        rest = static_cast<uint16_t>(rest - n);
        got = n;
        return SortError::none;
    }
    // Every byte in the buffer is taken: it starts again where the run goes on.
    base += used;
    used = pos = 0;
    if (rest >= 2 && room >= 2) {
        const uint16_t most = static_cast<uint16_t>((rest < room ? rest : room) & ~1u);
        if (const SortError e = fetch(to, most, room, got); e != SortError::none)
            return e;
        base += got;
        rest = static_cast<uint16_t>(rest - got);
        return SortError::none;
    }
    // One byte (the line's last, or all the room there is): through the
    // buffer, which takes what follows it as well.
    if (const SortError e = fill(1); e != SortError::none)
        return e;
    to[0] = buffer[0];
    pos = 1;
    rest = static_cast<uint16_t>(rest - 1);
    got = 1;
    return SortError::none;
}

void RunReader::peekStart(Peek& peek) const
{
    peek.block = block;
    peek.inBlock = inBlock;
    peek.left = rest;
}

SortError RunReader::peek(Peek& peek, uint8_t* to, uint16_t room, uint16_t& got) const
{
    got = 0;
    if (peek.left == 0)
        return SortError::none;
    // Even moves from even offsets: an odd last byte brings the one after
    // it; two bytes of room stay for a block's link.
    const uint16_t payload = space->payloadBytes();
    const uint16_t blockLeft = static_cast<uint16_t>(payload - peek.inBlock);
    uint16_t n = static_cast<uint16_t>(EvenUp(peek.left));
    if (n > ((room - 2u) & ~1u))
        n = static_cast<uint16_t>((room - 2u) & ~1u);
    if (n > blockLeft)
        n = blockLeft;
    const bool toNextBlock = peek.inBlock + n == payload && peek.left > n;
    if (const SortError e = space->read(peek.block, peek.inBlock, to,
                                        static_cast<uint16_t>(toNextBlock ? n + 2 : n));
        e != SortError::none)
        return e;
    got = n < peek.left ? n : peek.left;
    peek.left = static_cast<uint16_t>(peek.left - got);
    if (toNextBlock) {
        peek.block = Little16(to + n);
        peek.inBlock = 0;
    } else {
        peek.inBlock = static_cast<uint16_t>(peek.inBlock + n);
    }
    return SortError::none;
}
