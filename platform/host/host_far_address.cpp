#include "host_far_address.h"

namespace {

uint8_t* bases[kHostFarSlots];
uint64_t lastNamed[kHostFarSlots];   // the clock when the entry last answered
uint64_t clock;
int used;      // entries filled so far
int lastHit;   // the entry that answered the previous lookup

bool Covers(int slot, const uint8_t* p)
{
    return bases[slot] != nullptr && p >= bases[slot] && p - bases[slot] <= 0xFFFF;
}

XmsFarAddress Make(int slot, const uint8_t* p)
{
    lastHit = slot;
    lastNamed[slot] = ++clock;
    return XmsFarAddress{static_cast<uint16_t>(p - bases[slot]),
                         static_cast<uint16_t>(kHostFirstSegment + slot)};
}

// A free entry, or else the one named longest ago: the addresses named last
// (a move's buffer and its record) keep their entries.
int SlotToReuse()
{
    if (used < kHostFarSlots)
        return used++;
    int oldest = 0;
    for (int slot = 1; slot < kHostFarSlots; ++slot)
        if (lastNamed[slot] < lastNamed[oldest])
            oldest = slot;
    return oldest;
}

}  // namespace

XmsFarAddress HostFarAddress(const void* bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (Covers(lastHit, p))
        return Make(lastHit, p);
    for (int slot = 0; slot < used; ++slot)
        if (Covers(slot, p))
            return Make(slot, p);
    const int slot = SlotToReuse();
    bases[slot] = const_cast<uint8_t*>(p);
    return Make(slot, p);
}

uint8_t* HostResolveFarAddress(uint32_t segmentOffset)
{
    const int slot = static_cast<int>(segmentOffset >> 16) - kHostFirstSegment;
    if (slot < 0 || slot >= kHostFarSlots || bases[slot] == nullptr)
        return nullptr;
    return bases[slot] + (segmentOffset & 0xFFFF);
}

XmsFarAddress XmsPlatformFarAddress(const void* bytes)
{
    return HostFarAddress(bytes);
}
