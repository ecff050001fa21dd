#include "host_far_address.h"

namespace {

uint8_t* bases[kHostFarSlots];
int used;      // entries filled so far
int newest;    // entry made last; searched first, then older ones
int lastHit;   // the entry that answered the previous lookup

bool Covers(int slot, const uint8_t* p)
{
    return bases[slot] != nullptr && p >= bases[slot] && p - bases[slot] <= 0xFFFF;
}

XmsFarAddress Make(int slot, const uint8_t* p)
{
    lastHit = slot;
    return XmsFarAddress{static_cast<uint16_t>(p - bases[slot]),
                         static_cast<uint16_t>(kHostFirstSegment + slot)};
}

}  // namespace

XmsFarAddress HostFarAddress(const void* bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (Covers(lastHit, p))
        return Make(lastHit, p);
    for (int i = 0; i < used; ++i) {
        const int slot = (newest - i + kHostFarSlots) % kHostFarSlots;
        if (Covers(slot, p))
            return Make(slot, p);
    }
    newest = used == 0 ? 0 : (newest + 1) % kHostFarSlots;
    if (used < kHostFarSlots)
        ++used;
    bases[newest] = const_cast<uint8_t*>(p);
    return Make(newest, p);
}

uint8_t* HostResolveFarAddress(uint32_t segmentOffset)
{
    const int slot = static_cast<int>(segmentOffset >> 16) - kHostFirstSegment;
    if (slot < 0 || slot >= kHostFarSlots || bases[slot] == nullptr)
        return nullptr;
    return bases[slot] + (segmentOffset & 0xFFFF);
}
