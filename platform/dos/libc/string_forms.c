/* newlib's string forms of its formatters, _svfprintf_r (sprintf,
 * snprintf, vsnprintf) and __ssvfscanf_r (sscanf), are second copies of
 * the stream forms, compiled for strings. The stream forms handle a string
 * as well (a FILE marked __SSTR, which is what these get), so the DOS build
 * keeps one copy of each: a program that uses both printf and snprintf
 * carries the 8 KB formatter once. */
#include <reent.h>
#include <stdarg.h>
#include <stdio.h>

int _vfprintf_r(struct _reent*, FILE*, const char*, va_list);
int __svfscanf_r(struct _reent*, FILE*, const char*, va_list);

int _svfprintf_r(struct _reent* reent, FILE* string, const char* format, va_list arguments)
{
    return _vfprintf_r(reent, string, format, arguments);
}

int __ssvfscanf_r(struct _reent* reent, FILE* string, const char* format, va_list arguments)
{
    return __svfscanf_r(reent, string, format, arguments);
}
