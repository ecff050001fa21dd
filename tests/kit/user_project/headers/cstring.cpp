#include <cstring>

int CheckCstring()
{
    const char* text = "alpha beta";
    char copy[12];
    std::memcpy(copy, text, std::strlen(text) + 1);
    return std::strstr(copy, "beta") == copy + 6 && std::memcmp(copy, text, 10) == 0 ? 1 : 0;
}
