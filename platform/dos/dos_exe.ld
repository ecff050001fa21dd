/* Small-model MZ executable: one code segment and one data segment.
 *
 * File:    32-byte MZ header | code (linked at 0) | data image (linked at 0)
 * Memory:  CS -> code, padded to a paragraph
 *          SS = DS = ES -> .rodata .data .init_array | .bss | heap -> ... <- stack
 *
 * The data segment always gets its full 64 KB: minalloc covers everything
 * past the data image, so SS:FFFEh is inside the program's memory. The
 * header has no relocations; DOS adds the load segment to CS and SS, and the
 * startup copies SS into DS and ES.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The heap's end must stay this far below the stack pointer (see dos_heap.cpp
 * and docs/dos-build.md for why 16 KB); a program sets its own with
 * add_dos_program's STACK_MARGIN (--defsym=__heap_stack_margin=BYTES). */
__heap_stack_margin = DEFINED(__heap_stack_margin) ? __heap_stack_margin : 16384;
__stack_top = 0xFFFC;   /* the top of the segment, kept dword-aligned */

PHDRS
{
  header PT_LOAD;
  code PT_LOAD;
  data PT_LOAD;
}

SECTIONS
{
  .mz_header 0 : AT(0)
  {
    SHORT(0x5A4D)                        /* "MZ" */
    SHORT(__file_size % 512)             /* bytes in the last page, 0 = full */
    SHORT((__file_size + 511) / 512)     /* pages of 512 bytes */
    SHORT(0)                             /* relocations */
    SHORT(2)                             /* header paragraphs */
    SHORT(__min_alloc)                   /* paragraphs needed past the image */
    SHORT(__min_alloc)                   /* and no more: nothing uses a bigger block */
    SHORT(__data_paragraph)              /* SS, relative to the load segment */
    SHORT(__stack_top)                   /* SP */
    SHORT(0)                             /* checksum, unused */
    SHORT(_start)                        /* IP */
    SHORT(0)                             /* CS, relative to the load segment */
    SHORT(0x1C)                          /* relocation table offset (empty) */
    SHORT(0)                             /* overlay number */
    LONG(0)                              /* pad to 32 bytes */
  } :header

  .text 0 : AT(0x20)
  {
    KEEP(*(.text.crt0))
    *(.text.unlikely .text.unlikely.*)
    *(.text.startup .text.startup.*)
    *(.text .text.*)
    . = ALIGN(16);
  } :code
  __code_size = SIZEOF(.text);
  __data_paragraph = __code_size / 16;

  .data 0 : AT(0x20 + __code_size)
  {
    /* Offset 0 is the null pointer: no object may lie there, or a test of a
     * pointer to it for null would be wrong (a program whose data is all BSS
     * had its first buffer there). */
    LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(16);
  } :data
  __data_image_size = SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  } :data
  __heap_start = __bss_end;

  __file_size = 0x20 + __code_size + __data_image_size;
  __min_alloc = (0x10000 - __data_image_size) / 16;

  /* Sections ld makes for dynamic linking and position-independent code;
   * with -fno-pic and a static link they stay empty. */
  .no_dynamic_linking 0 (NOLOAD) :
  {
    *(.got .got.plt .igot.plt .iplt .plt) *(.rel.*)
  }
  ASSERT(SIZEOF(.no_dynamic_linking) == 0, "DOS programs must not need a GOT, PLT or relocations")

  /DISCARD/ :
  {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
  }
}

ASSERT(__code_size <= 0x10000, "DOS code segment exceeds 64 KB")
ASSERT(__heap_start + __heap_stack_margin <= 0x10000,
       "DOS data segment exceeds 64 KB: data and BSS leave no room for the stack")
