/* The i386's word, as GCC's i386.h has it for 32-bit code (-m16 included). */
#define UNITS_PER_WORD 4
#define MIN_UNITS_PER_WORD 4
