#include <utility>

int CheckUtility()
{
    std::pair<int, int> p(1, 2);
    std::swap(p.first, p.second);
    int moved = std::move(p.first);
    return moved == 2 && p.second == 1 ? 1 : 0;
}
