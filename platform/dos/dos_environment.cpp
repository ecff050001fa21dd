// The runtime's environment lookup on DOS: the program's environment block,
// whose segment DOS puts at PSP:2Ch. It holds NAME=value strings, each ended
// by a NUL, and an empty string after the last; it is at most 32 KB.
#include "dos_runtime.h"
#include "dos_far_memory.h"

namespace {

uint16_t FarWord(uint16_t segment, uint16_t offset)
{
    return static_cast<uint16_t>(DosFarByte(segment, offset) |
                                 DosFarByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

constexpr uint16_t kEnvironmentMost = 0x8000;

}  // namespace

int16_t DosEnvironmentValue(const char* name, char* value, uint16_t capacity)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    const uint16_t segment = FarWord(DosPspSegment, 0x2C);
    if (segment == 0)
        return -1;   // no environment at all
    uint16_t at = 0;
    while (at < kEnvironmentMost && DosFarByte(segment, at) != 0) {
        // One NAME=value string from `at`: does it start with name and '='?
        uint16_t i = 0;
        while (name[i] != '\0' && DosFarByte(segment, static_cast<uint16_t>(at + i)) ==
                                      static_cast<uint8_t>(name[i]))
            ++i;
        const uint16_t start = static_cast<uint16_t>(at + i + 1);
        const bool match = name[i] == '\0' && DosFarByte(segment, static_cast<uint16_t>(at + i)) == '=';
        // To the string's end.
        while (at < kEnvironmentMost && DosFarByte(segment, at) != 0)
            ++at;
        if (match) {
            const uint16_t length = static_cast<uint16_t>(at - start);
            if (length < capacity && value != nullptr) {
                for (uint16_t k = 0; k < length; ++k)
                    value[k] = static_cast<char>(DosFarByte(segment, static_cast<uint16_t>(start + k)));
                value[length] = '\0';
            }
            return static_cast<int16_t>(length);
        }
        ++at;   // past the NUL
    }
    return -1;
}
