/* newlib's <limits.h>, which takes the compiler's: GCC's defines the long
 * long limits for C99 only, where C++11's <climits> has them too (the host's
 * C library would add them). */
#include_next <limits.h>

#ifndef LLONG_MAX
#define LLONG_MAX __LONG_LONG_MAX__
#define LLONG_MIN (-LLONG_MAX - 1LL)
#define ULLONG_MAX (LLONG_MAX * 2ULL + 1ULL)
#endif
