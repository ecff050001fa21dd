/* newlib's <fcntl.h> with the DOS flags of open(): O_BINARY and O_TEXT,
 * at the values newlib keeps for them (its Cygwin build defines them
 * alike). fopen's "b" gives O_BINARY (newlib's stdio/flags.c, compiled with
 * this header); without O_BINARY a file is opened in text mode. */
#include_next <fcntl.h>

#ifndef O_BINARY
#define O_BINARY 0x10000
#define O_TEXT 0x20000
#endif
