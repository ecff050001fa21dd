// THROWS: what libstdc++ would throw, on DOS where there are no exceptions:
// vector::at past the end ends the program with one line naming the
// exception and what failed, and exit status 134.
#include <stdio.h>

#include <vector>

int main()
{
    std::vector<int> numbers(3, 7);
    printf("%d\n", numbers.at(5));
    return 0;
}
