#include <initializer_list>

int CheckInitializerList()
{
    int sum = 0;
    for (const int v : {1, 2, 3})
        sum += v;
    return sum == 6 ? 1 : 0;
}
