#include <array>

int CheckArray()
{
    std::array<int, 3> a = {4, 5, 6};
    int sum = 0;
    for (const int v : a)
        sum += v;
    return sum == 15 && a.size() == 3 ? 1 : 0;
}
