#include <cstdint>

int CheckCstdint()
{
    const std::int16_t small = -1;
    const std::uint32_t big = static_cast<std::uint16_t>(small);
    return big == 0xFFFF ? 1 : 0;
}
