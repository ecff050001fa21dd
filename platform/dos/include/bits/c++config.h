// libstdc++'s configuration for the DOS programs. The machine's g++ has the
// one libstdc++ configured for the host (x86_64 GNU/Linux, glibc); its
// headers serve DOS as they are but for what that configuration says of
// the system. This file stands first in the DOS include path: it takes the
// host's c++config.h, then withdraws what DOS lacks (threads, thread-local
// storage, Linux futexes). The rest of the system-dependent headers, for
// newlib (os_defines.h, ctype_base.h, ctype_inline.h) and for a C library
// without glibc's locales (c++locale.h, messages_members.h,
// time_members.h, error_constants.h), are libstdc++'s own, taken from GCC's
// source (platform/dos/gcc/CMakeLists.txt) into the DOS include path
// beside this file, and bits/gthr-default.h is libstdc++'s single-threaded
// model.
#include_next <bits/c++config.h>

#undef _GLIBCXX_HAS_GTHREADS
#undef _GLIBCXX_HAVE_TLS
#undef _GLIBCXX_HAVE_LINUX_FUTEX
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_T

// newlib declares C99's long double functions (acoshl, ...) only where long
// double is double; the DOS build ships no math library at all
// (docs/library.md), so <cmath> keeps to C89's functions and the
// classification macros.
#undef _GLIBCXX_USE_C99_MATH_TR1
