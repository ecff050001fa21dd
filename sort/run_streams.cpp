#include "run_streams.h"

SortError RunWriter::begin()
{
    used = 0;
    length = 0;
    const SortError error = space.take(first, pool);
    current = first;
    return error;
}

SortError RunWriter::putAcross(const uint8_t* line, uint16_t lineLength)
{
    const uint8_t header[kRecordHeader] = {static_cast<uint8_t>(lineLength),
                                           static_cast<uint8_t>(lineLength >> 8)};
    if (const SortError error = putBytes(header, kRecordHeader); error != SortError::none)
        return error;
    return putBytes(line, lineLength);
}

SortError RunWriter::putBytes(const uint8_t* bytes, uint16_t count)
{
    while (count != 0) {
        if (used == payload) {
            // The block is full and the run goes on: name the next block in
            // this one's last two bytes, then write it whole.
            uint16_t next;
            if (const SortError error = space.take(next, pool); error != SortError::none)
                return error;
            buffer[payload] = static_cast<uint8_t>(next);
            buffer[payload + 1] = static_cast<uint8_t>(next >> 8);
            if (const SortError error = space.write(current, 0, buffer, space.blockBytes());
                error != SortError::none)
                return error;
            current = next;
            used = 0;
        }
        const uint16_t room = static_cast<uint16_t>(payload - used);
        const uint16_t n = count < room ? count : room;
        __builtin_memcpy(buffer + used, bytes, n);
        used = static_cast<uint16_t>(used + n);
        bytes += n;
        count = static_cast<uint16_t>(count - n);
        length += n;
    }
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
    return space.write(current, 0, buffer, static_cast<uint16_t>(EvenUp(used)));
}

void RunReader::start(BlockSpace& given, const RunInfo& run, uint8_t* bytes, uint16_t bytesSize)
{
    line = nullptr;
    length = 0;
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
    if (pos + kRecordHeader + recordLength > used)
        if (const SortError error = fill(static_cast<uint16_t>(kRecordHeader + recordLength));
            error != SortError::none)
            return error;
    line = buffer + pos + kRecordHeader;
    length = recordLength;
    pos = static_cast<uint16_t>(pos + kRecordHeader + recordLength);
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
    const uint16_t payload = space->payloadBytes();
    const uint32_t end = EvenUp(runLength);
    while (used < pos + wanted) {
        const uint32_t fetched = base + used;
        if (fetched >= end || wanted > size - pos)
            return SortError::transferFailed;   // a record past the run's end: not a run
        const uint16_t room = static_cast<uint16_t>(size - used);
        const uint16_t blockLeft = static_cast<uint16_t>(payload - inBlock);
        uint16_t n = room < blockLeft ? room : blockLeft;
        if (end - fetched < n)
            n = static_cast<uint16_t>(end - fetched);
        const bool moreBlocks = runLength > blockEnd;
        if (inBlock + n == payload && moreBlocks) {
            // The block's last bytes: its link to the next block comes with
            // them when the buffer has room for it, else in a move of its own.
            uint8_t link[2];
            if (room >= n + 2u) {
                const uint16_t withLink = static_cast<uint16_t>(n + 2);
                if (const SortError e = space->read(block, inBlock, buffer + used, withLink);
                    e != SortError::none)
                    return e;
                link[0] = buffer[used + n];
                link[1] = buffer[used + n + 1];
            } else if (n >= 4) {
                n = static_cast<uint16_t>(n - 2);   // stop short; the rest comes next time
                if (const SortError e = space->read(block, inBlock, buffer + used, n);
                    e != SortError::none)
                    return e;
                used = static_cast<uint16_t>(used + n);
                inBlock = static_cast<uint16_t>(inBlock + n);
                continue;
            } else {
                if (const SortError e = space->read(block, inBlock, buffer + used, n);
                    e != SortError::none)
                    return e;
                if (const SortError e = space->read(block, payload, link, 2); e != SortError::none)
                    return e;
            }
            used = static_cast<uint16_t>(used + n);
            space->give(block);
            block = Little16(link);
            inBlock = 0;
            blockEnd += payload;
            continue;
        }
        if (const SortError e = space->read(block, inBlock, buffer + used, n); e != SortError::none)
            return e;
        used = static_cast<uint16_t>(used + n);
        inBlock = static_cast<uint16_t>(inBlock + n);
        if (fetched + n >= end && holding) {
            space->give(block);   // the run's last bytes are in the buffer
            holding = false;
        }
    }
    return SortError::none;
}
