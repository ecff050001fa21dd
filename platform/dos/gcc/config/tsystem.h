/* What libgcc2.c takes from the system: the trapping helpers (-ftrapv's
 * __addvsi3 and the like) call abort, which the DOS runtime has. */
#include <stddef.h>
#include <float.h>
#define inhibit_libc
extern void abort(void) __attribute__((__noreturn__));
