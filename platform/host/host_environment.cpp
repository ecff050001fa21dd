// The runtime's environment lookup on the host: getenv.
#include <cstdlib>
#include <cstring>

#include "dos_runtime.h"

int16_t DosEnvironmentValue(const char* name, char* value, uint16_t capacity)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    const char* found = std::getenv(name);
    if (found == nullptr)
        return -1;
    const size_t length = std::strlen(found);
    if (length > INT16_MAX)
        return INT16_MAX;   // never fits: as DOS, whose environment is at most 32 KB
    if (length < capacity && value != nullptr)
        std::memcpy(value, found, length + 1);
    return static_cast<int16_t>(length);
}
