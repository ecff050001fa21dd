// Startup of every DOS program: sets up the small model the compiled code
// assumes, runs the static constructors and main, and leaves through exit(),
// which runs the exit hooks and passes main's result to DOS.
    .code16
    .section .text.crt0,"ax",@progbits
    .globl _start
_start:
    // DOS enters with DS = ES = the PSP and SS:SP from the header, SS being
    // the data segment. The compiled code takes DS = ES = SS.
    mov %es, %bx
    mov %ss, %ax
    mov %ax, %ds
    mov %ax, %es
    // Compiled code addresses the stack through ESP and EBP, so their upper
    // halves must be zero; DOS leaves them undefined.
    movl $__stack_top, %esp
    xorl %ebp, %ebp
    cld

    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movw %bx, dosPspSegment

    fninit

    movl $__init_array_start, %esi
1:  cmpl $__init_array_end, %esi
    jae 2f
    calll *(%esi)
    addl $4, %esi
    jmp 1b
2:
    calll main
    pushl %eax
    calll exit

    // The segment of the program segment prefix, for the few tools that read
    // their command line.
    .section .bss
    .balign 2
    .globl dosPspSegment
dosPspSegment:
    .skip 2

    .section .note.GNU-stack,"",@progbits
