/* The DOS build's stand-in for the C library's gnu/stubs-32.h.
 *
 * The DOS programs are compiled with the machine's g++ in its 32-bit (i386)
 * mode, and libstdc++'s headers, <new> and <cstdint> among them, include the
 * C library's <features.h>, which includes this file for 32-bit code. Only
 * the 32-bit C library's development files have it, and the DOS programs
 * use no C library at all: the file lists the functions that C library
 * lacks (as __stub_ macros), none of which a DOS program can call anyway.
 * Empty, it lets the freestanding headers compile; what they declare must
 * still be defined by the DOS runtime to link (docs/library.md lists what).
 */
