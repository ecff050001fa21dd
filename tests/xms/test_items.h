// Items for the array's tests: N bytes of a pattern that tells elements (and
// versions of one element, by salt) apart.
#ifndef TEST_ITEMS_H
#define TEST_ITEMS_H

#include <stdint.h>

#include <cstring>

template <int N>
struct Bytes {
    uint8_t b[N];
};

template <int N>
Bytes<N> Pattern(int32_t index, int salt = 0)
{
    Bytes<N> item;
    for (int i = 0; i < N; ++i)
        item.b[i] = static_cast<uint8_t>(index * 131 + i * 7 + salt);
    return item;
}

template <int N>
bool Same(const Bytes<N>& a, const Bytes<N>& b)
{
    return std::memcmp(a.b, b.b, N) == 0;
}

#endif
