// Ctrl-C and Ctrl-Break. DOS calls INT 23h when it sees either during one of
// the program's DOS calls; without a handler of the program's own it ends
// the program on the spot, the exit hooks unrun, so the EMB stays allocated
// until the machine restarts (XMS drivers do not free a program's blocks
// when it ends). With this handler the program ends through exit() instead,
// with the status kExitInterrupted (DosExitInterrupted, dos_process.h). DOS puts
// the parent's INT 23h back from the PSP when the program ends.
    .code16
    .text
    .globl DosBreakHandlerInstall
DosBreakHandlerInstall:
    // INT 21h function 25h: vector 23h = CS:breakHandler.
    pushw %ds
    pushw %cs
    popw %ds
    movw $breakHandler, %dx
    movw $0x2523, %ax
    int $0x21
    popw %ds
    retl

breakHandler:
    // DOS calls this from inside an INT 21h call, on the program's stack as
    // it was at that call: the INT 21h return frame lies just above this
    // interrupt's own. The handler points that frame at DosBreakExit and lets
    // DOS go on (IRET): DOS finishes the call, and its return lands in
    // DosBreakExit. So the hooks run from the program's own level, not nested
    // inside DOS (where ending the program is not handled alike by all DOS
    // versions), and may call DOS themselves.
    //   BP+2: IP, CS, FLAGS of INT 23h; BP+8: IP, CS, FLAGS of INT 21h
    pushw %bp
    movw %sp, %bp
    movw $DosBreakExit, 8(%bp)
    movw %cs, 10(%bp)
    popw %bp
    iretw

    .globl DosBreakExit
DosBreakExit:
    // Back from DOS with the registers of the interrupted call's return, or
    // called by DosCheckBreak (dos_break.cpp), which found a Ctrl-C itself; a
    // second Ctrl-C while the hooks run comes here again and goes on with
    // the hooks not yet run. The keys typed ahead, the Ctrl-C among them
    // where DOS left it there, are dropped through the BIOS (INT 16h), so
    // that they do not reach the next program.
1:  movb $0x01, %ah
    int $0x16
    jz 2f
    movb $0x00, %ah
    int $0x16
    jmp 1b
2:  movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    calll DosExitInterrupted

    .section .note.GNU-stack,"",@progbits
