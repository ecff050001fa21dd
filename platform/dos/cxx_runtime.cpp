// What the compiled C++ needs of a runtime beyond the heap and the exit
// hooks: the handler of a call to a pure virtual function, and the compiled
// parts of libstdc++ that its headers call: the std::__throw_* functions and
// std::string's explicit instantiation.
//
// DOS programs have no exceptions (-fno-exceptions). Where libstdc++ would
// throw (a vector past max_size(), string::at out of range, ...) the program
// ends instead, through the exit hooks, with one line on standard error that
// names the exception and libstdc++'s own words for what failed,
//
//     std::length_error: vector::_M_realloc_insert
//
// and exit status kExitAborted (134), the status of a program on the host
// that an exception nobody catches ends.
#include <bits/functexcept.h>
#include <stdarg.h>
#include <string.h>

#include <new>
#include <string>

#include "dos_process.h"

// std::string is instantiated here once: the headers declare it extern for
// C++17 and before (C++20's headers instantiate what a program uses inline).
template class std::basic_string<char>;

namespace {

void WriteError(const char* text, uint16_t length)
{
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(2), "c"(length), "d"(text) : "cc", "memory");
}

}  // namespace

// Only a broken object can get here; the exit hooks still return the EMB.
extern "C" void __cxa_pure_virtual()
{
    static const char kMessage[] = "pure virtual function called\r\n";
    WriteError(kMessage, sizeof kMessage - 1);
    exit(255);
}

namespace std {

// The tag of new (std::nothrow), which libstdc++ defines in its library.
extern const nothrow_t nothrow{};

void __throw_bad_exception()
{
    DosLibraryFailure("std::bad_exception", "bad exception");
}

void __throw_bad_alloc()
{
    DosLibraryFailure("std::bad_alloc", "no room in the near heap");
}

void __throw_bad_array_new_length()
{
    DosLibraryFailure("std::bad_array_new_length", "array length out of range");
}

void __throw_bad_cast()
{
    DosLibraryFailure("std::bad_cast", "bad cast");
}

void __throw_bad_typeid()
{
    DosLibraryFailure("std::bad_typeid", "typeid of a null pointer");
}

void __throw_bad_function_call()
{
    DosLibraryFailure("std::bad_function_call", "call of an empty std::function");
}

void __throw_logic_error(const char* what)
{
    DosLibraryFailure("std::logic_error", what);
}

void __throw_domain_error(const char* what)
{
    DosLibraryFailure("std::domain_error", what);
}

void __throw_invalid_argument(const char* what)
{
    DosLibraryFailure("std::invalid_argument", what);
}

void __throw_length_error(const char* what)
{
    DosLibraryFailure("std::length_error", what);
}

void __throw_out_of_range(const char* what)
{
    DosLibraryFailure("std::out_of_range", what);
}

// libstdc++'s format of these messages knows %s, %zu and %%, as its own
// formatter does (snprintf_lite.cc); what does not fit is cut.
void __throw_out_of_range_fmt(const char* format, ...)
{
    char text[160];
    char* at = text;
    char* const end = text + sizeof text - 1;
    va_list arguments;
    va_start(arguments, format);
    for (const char* f = format; *f != '\0' && at < end; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            for (const char* s = va_arg(arguments, const char*); *s != '\0' && at < end; ++s)
                *at++ = *s;
            ++f;
        } else if (f[0] == '%' && f[1] == 'z' && f[2] == 'u') {
            char digits[10];
            int count = 0;
            for (size_t value = va_arg(arguments, size_t); count == 0 || value != 0; value /= 10)
                digits[count++] = static_cast<char>('0' + value % 10);
            while (count > 0 && at < end)
                *at++ = digits[--count];
            f += 2;
        } else {
            if (f[0] == '%' && f[1] == '%')
                ++f;
            *at++ = *f;
        }
    }
    va_end(arguments);
    *at = '\0';
    DosLibraryFailure("std::out_of_range", text);
}

void __throw_runtime_error(const char* what)
{
    DosLibraryFailure("std::runtime_error", what);
}

void __throw_range_error(const char* what)
{
    DosLibraryFailure("std::range_error", what);
}

void __throw_overflow_error(const char* what)
{
    DosLibraryFailure("std::overflow_error", what);
}

void __throw_underflow_error(const char* what)
{
    DosLibraryFailure("std::underflow_error", what);
}

void __throw_system_error(int)
{
    DosLibraryFailure("std::system_error", "system error");
}

}  // namespace std

// _GLIBCXX_ASSERTIONS's checks (operator[] in range, front() of an empty
// vector, ...), for a program that turns them on.
namespace std {
void __glibcxx_assert_fail(const char* file, int line, const char* function,
                           const char* condition) noexcept
{
    (void)file;
    (void)line;
    char text[160] = "";
    strncat(text, function, 80);
    strncat(text, ": ", 2);
    strncat(text, condition, 70);
    DosLibraryFailure("assertion failed", text);
}
}  // namespace std
