// The math coprocessor. The compiled code uses x87 instructions for double
// (and printf's %f). A 386 without a 387 does not run them: depending on the
// machine they hang, trap or give garbage. So the startup looks for the
// coprocessor (DosCoprocessorCheck) and, where there is none, makes every
// x87 instruction trap (CR0.EM) into a handler that ends the program with
// one line, "This program needs a math coprocessor (80387) for floating
// point.", and exit status 1, through the exit hooks. A program that does
// no floating point runs as ever. DosCoprocessorRestore, at process end,
// gives INT 07h and CR0.EM back.
    .code16
    .text
    .globl DosCoprocessorCheck
DosCoprocessorCheck:
    // CR0.EM set already (by the BIOS or a memory manager): no coprocessor to
    // use, and FNINIT itself would trap.
    smsw %ax
    testb $0x04, %al
    jnz 1f
    // FNSTSW stores nothing where there is no coprocessor.
    fninit
    movw $0x5A5A, coprocessorProbe
    fnstsw coprocessorProbe
    cmpb $0, coprocessorProbe
    jne 1f
    retl
1:
    // INT 21h 35h: the old INT 07h; 25h: ours.
    pushw %es
    movw $0x3507, %ax
    int $0x21
    movw %bx, savedVector
    movw %es, savedVector+2
    popw %es
    pushw %ds
    pushw %cs
    popw %ds
    movw $noCoprocessorTrap, %dx
    movw $0x2507, %ax
    int $0x21
    popw %ds
    smsw %ax
    movw %ax, savedMsw
    orw $0x04, %ax
    lmsw %ax
    movb $1, trapInstalled
    retl

noCoprocessorTrap:
    // An x87 instruction: the program goes no further with it (the trap's
    // return frame is dropped; exit does not come back).
    sti
    addw $6, %sp
    calll DosNoCoprocessor

    .globl DosCoprocessorRestore
DosCoprocessorRestore:
    cmpb $0, trapInstalled
    je 2f
    movw savedMsw, %ax
    lmsw %ax
    pushw %ds
    movw savedVector, %dx
    movw savedVector+2, %ax
    movw %ax, %ds
    movw $0x2507, %ax
    int $0x21
    popw %ds
    movb $0, trapInstalled
2:
    retl

    .bss
    .balign 2
coprocessorProbe:
    .skip 2
savedVector:
    .skip 4
savedMsw:
    .skip 2
trapInstalled:
    .skip 1

    .section .note.GNU-stack,"",@progbits
