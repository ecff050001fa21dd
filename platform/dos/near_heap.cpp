#include "near_heap.h"

namespace {

constexpr uint16_t kSmallestBlock = DosNearHeap::kHeaderBytes + DosNearHeap::kAlignment;

}  // namespace

DosNearHeap::Header* DosNearHeap::next(Header* header) const
{
    uint8_t* following = reinterpret_cast<uint8_t*>(header) + SizeOf(header);
    return following < end ? At(following) : nullptr;
}

void DosNearHeap::setPreviousOfNext(Header* header)
{
    if (Header* following = next(header))
        following->previous = SizeOf(header);
}

void* DosNearHeap::allocate(size_t bytes, const uint8_t* limit)
{
    if (bytes > kLargestRequest)
        return nullptr;
    size_t rounded = (bytes + kAlignment - 1) & ~size_t{kAlignment - 1};
    if (rounded == 0)
        rounded = kAlignment;
    const uint16_t wanted = static_cast<uint16_t>(rounded + kHeaderBytes);

    for (uint8_t* block = begin; block < end; block += SizeOf(At(block))) {
        Header* header = At(block);
        if (!IsFree(header) || SizeOf(header) < wanted)
            continue;
        const uint16_t rest = static_cast<uint16_t>(SizeOf(header) - wanted);
        if (rest >= kSmallestBlock) {
            // The remainder stays free. Its upper neighbour is in use (free
            // neighbours are always merged), so nothing merges here.
            header->size = wanted;
            Header* remainder = At(block + wanted);
            remainder->size = static_cast<uint16_t>(rest | 1);
            remainder->previous = wanted;
            setPreviousOfNext(remainder);
        } else {
            header->size = SizeOf(header);
        }
        return block + kHeaderBytes;
    }

    // Appending. Compared as distances, so that no pointer past the limit is
    // ever formed; the span cap keeps every merged size within 16 bits.
    if (limit <= end || static_cast<size_t>(limit - end) < wanted ||
        static_cast<size_t>(end - begin) + wanted > kLargestSpan)
        return nullptr;
    Header* header = At(end);
    header->size = wanted;
    header->previous = last != nullptr ? SizeOf(last) : 0;
    last = header;
    end += wanted;
    return reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
}

size_t DosNearHeap::largestAvailable(const uint8_t* limit) const
{
    size_t largest = 0;
    for (uint8_t* block = begin; block < end; block += SizeOf(At(block))) {
        const Header* header = At(block);
        const size_t payload = static_cast<size_t>(SizeOf(header) - kHeaderBytes);
        if (IsFree(header) && payload > largest)
            largest = payload;
    }
    // Appending: the same two bounds as allocate, as distances.
    if (limit > end) {
        size_t room = static_cast<size_t>(limit - end);
        const size_t spanRoom = kLargestSpan - static_cast<size_t>(end - begin);
        if (room > spanRoom)
            room = spanRoom;
        if (room >= kSmallestBlock) {
            const size_t payload = (room - kHeaderBytes) & ~size_t{kAlignment - 1};
            if (payload > largest)
                largest = payload;
        }
    }
    return largest < kLargestRequest ? largest : kLargestRequest;
}

void DosNearHeap::release(void* payload)
{
    if (payload == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(payload) - kHeaderBytes;
    if (block < begin || block >= end)
        return;
    Header* header = At(block);
    if (IsFree(header))
        return;

    Header* following = next(header);
    if (following != nullptr && IsFree(following))
        header->size = static_cast<uint16_t>(SizeOf(header) + SizeOf(following));
    if (header->previous != 0) {
        Header* below = At(block - header->previous);
        if (IsFree(below)) {
            below->size = static_cast<uint16_t>(SizeOf(below) + SizeOf(header));
            header = below;
        }
    }

    if (next(header) == nullptr) {
        // The free run reaches the end: give it back. The block below it is
        // in use, since free neighbours never stay side by side.
        end = reinterpret_cast<uint8_t*>(header);
        last = header->previous != 0 ? At(end - header->previous) : nullptr;
        return;
    }
    header->size = static_cast<uint16_t>(SizeOf(header) | 1);
    setPreviousOfNext(header);
}
