/*
 * Prints the C library's current time as one decimal number.
 */
#include <stdio.h>
#include <time.h>

int main()
{
    printf("%ld\n", static_cast<long>(time(nullptr)));
    return 0;
}
