// A first-fit heap over near memory that grows upward from a start address
// towards a limit that the caller gives with every request (on DOS: the stack
// pointer less a margin, so that the heap never takes the stack's room).
//
// Blocks lie back to back from the start, each behind a 4-byte header (its
// size and its lower neighbour's size). Payloads are 4-byte aligned when the
// start is, hold at least 4 bytes (a zero-size request too, so every live
// payload is distinct), and each is at most 0xFFF0 bytes; all blocks together
// span less than 64 KB. A freed block merges with free neighbours at once; a
// free run at the end is handed back, lowering the heap's end. Portable: the
// DOS build uses it for its one near heap, the host tests it on a plain array.
#ifndef NEAR_HEAP_H
#define NEAR_HEAP_H

#include <stddef.h>
#include <stdint.h>

class DosNearHeap {
public:
    static constexpr uint16_t kAlignment = 4;
    static constexpr uint16_t kHeaderBytes = 4;
    static constexpr size_t kLargestRequest = 0xFFF0;
    // The blocks together never span more, as in one 64 KB data segment.
    static constexpr size_t kLargestSpan = 0xFFFC;

    constexpr explicit DosNearHeap(uint8_t* start) : begin(start), end(start), last(nullptr) {}

    // A payload of at least `bytes` bytes, or null. A free block is reused
    // first fit (split when the rest can hold a block of its own); otherwise
    // the heap's end moves up, but never past `limit`.
    void* allocate(size_t bytes, const uint8_t* limit);

    // Frees a payload that allocate returned; null, a pointer outside the
    // heap and a payload already free are ignored.
    void release(void* payload);

    // The largest request that allocate(bytes, limit) would grant now: a
    // free block's payload, or what fits between the end and the limit.
    size_t largestAvailable(const uint8_t* limit) const;

    // The bytes a payload that allocate returned can hold (at least what was
    // asked for, rounded up to the alignment).
    size_t payloadSize(const void* payload) const
    {
        return SizeOf(reinterpret_cast<const Header*>(static_cast<const uint8_t*>(payload) -
                                                      kHeaderBytes)) -
               kHeaderBytes;
    }

    // Just past the last block: where the next block would be appended.
    const uint8_t* top() const { return end; }

private:
    struct Header {
        uint16_t size;       // whole block, header included; bit 0 set when free
        uint16_t previous;   // size of the block just below, 0 for the first
    };

    static Header* At(uint8_t* block) { return reinterpret_cast<Header*>(block); }
    static uint16_t SizeOf(const Header* header) { return header->size & ~uint16_t{1}; }
    static bool IsFree(const Header* header) { return (header->size & 1) != 0; }

    Header* next(Header* header) const;
    void setPreviousOfNext(Header* header);

    uint8_t* begin;
    uint8_t* end;
    Header* last;   // the highest block (never free), null when the heap is empty
};

#endif
