/* libgcc2.c's configuration headers, for its 64-bit helpers compiled
 * alone for DOS (gcc/CMakeLists.txt). GCC's own build generates them; the
 * helpers need only the word size (tm.h) and abort (tsystem.h): the modes
 * and float formats come from -fbuilding-libgcc. This one and
 * coretypes.h and libgcc_tm.h are empty. */
