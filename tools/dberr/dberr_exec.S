// DOS function 4B00h, load and execute a program, for DBERR. DOS does not
// promise to keep SS:SP (nor any register but CS:IP) across the child's run,
// so they are kept in the code segment and put back before anything else.
//
//   int32_t DberrExec(const char* path, const void* parameterBlock)
//
// Both pointers are near pointers into the data segment (DS = ES = SS).
// Returns 0 when the program ran, else DOS's error code (2: not found, 8:
// not enough memory, ...).
    .code16
    .text
    .globl DberrExec
DberrExec:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 8(%ebp), %edx
    movl 12(%ebp), %ebx
    movw %ss, %cs:savedSS
    movw %sp, %cs:savedSP
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:savedSS, %ss
    movw %cs:savedSP, %sp
    sti
    popw %es
    popw %ds
    jc 1f
    xorl %eax, %eax
    jmp 2f
1:  movzwl %ax, %eax
2:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

savedSS:
    .word 0
savedSP:
    .word 0

    .section .note.GNU-stack,"",@progbits
