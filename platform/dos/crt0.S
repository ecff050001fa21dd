// Startup of every DOS program: checks for a 386, sets up the small model
// the compiled code assumes, installs the Ctrl-C handler, runs the static
// constructors and main, and leaves through exit(), which runs the exit
// hooks and passes main's result to DOS.
    .code16
    .section .text.crt0,"ax",@progbits
    .globl _start
_start:
    // DOS enters with DS = ES = the PSP and SS:SP from the header, SS being
    // the data segment. The compiled code takes DS = ES = SS.
    //
    // Up to __start_386 only 8086 instructions: the compiled code is i386
    // code, which an 8086, 186 or 286 cannot run (it would hang or worse).
    // FLAGS bits 12-15 tell them apart: always set on an 8086 and a 186,
    // always clear on a 286 in real mode, free on a 386 or later.
    mov %es, %bx
    mov %ss, %ax
    mov %ax, %ds
    mov %ax, %es
    pushfw
    pop %cx
    mov %cx, %ax
    and $0x0FFF, %ax
    push %ax
    popfw
    pushfw
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lneeds_386
    mov %cx, %ax
    or $0xF000, %ax
    push %ax
    popfw
    pushfw
    pop %ax
    push %cx
    popfw
    test $0xF000, %ax
    jnz __start_386
.Lneeds_386:
    push %cx
    popfw
    mov $cpuMessage, %dx
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21

    .globl __start_386
__start_386:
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
    movw %bx, DosPspSegment

    // The guard above the (empty) heap, which the stack check watches.
    pushl $__heap_start
    calll DosStackGuardPlace
    addl $4, %esp

    // The coprocessor, or a trap for x87 instructions where there is none
    // (dos_coprocessor.S); FNINIT on a coprocessor that is there.
    calll DosCoprocessorCheck
    calll DosBreakHandlerInstall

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

    .section .rodata
cpuMessage:
    .ascii "This program needs an 80386 or later processor.\r\n$"

    // The segment of the program segment prefix, where DosArg finds the
    // command line.
    .section .bss
    .balign 2
    .globl DosPspSegment
DosPspSegment:
    .skip 2

    .section .note.GNU-stack,"",@progbits
