/* newlib's configuration header for the DOS build (what its configure
 * writes into newlib.h), for the settings of libc/CMakeLists.txt:
 *
 *   --enable-newlib-io-long-long --enable-newlib-io-c99-formats
 *   --enable-newlib-reent-small --enable-lite-exit
 *   --disable-newlib-multithread --disable-newlib-wide-orient
 *   --disable-newlib-fvwrite-in-streamio --disable-newlib-unbuf-stream-opt
 *   --disable-newlib-supplied-syscalls
 *
 * newlib 3.3.0's configure, run with those options for --host=i386-elf and
 * CC="gcc -m16 -march=i386", defines exactly these; everything else of its
 * newlib.hin stays undefined (no multibyte, no iconv, no long double in
 * printf, no positional arguments).
 */
#ifndef __NEWLIB_H__
#define __NEWLIB_H__ 1

#include <_newlib_version.h>

#define _WANT_IO_C99_FORMATS 1
#define _WANT_IO_LONG_LONG 1
#define _WANT_REENT_SMALL 1
#define _REENT_CHECK_VERIFY 1
#define _MB_LEN_MAX 1
#define _ATEXIT_DYNAMIC_ALLOC 1
#define _HAVE_LONG_DOUBLE 1
#define _HAVE_CC_INHIBIT_LOOP_TO_LIBCALL 1
#define _FSEEK_OPTIMIZATION 1
#define _LITE_EXIT 1

#endif /* !__NEWLIB_H__ */
