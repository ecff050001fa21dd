// SORTMEAS's sampling profile on DOS: the timer (PIT channel 0) runs faster
// than the BIOS's 18.2 Hz, and every timer interrupt counts the interrupted
// instruction's address: a 32-bit count for each byte of the program's code
// segment, and one count for all addresses elsewhere (DOS, the BIOS, the XMS
// driver). The counts lie in DOS memory (function 48h), 256 KB of it beside
// the program, so that the sort gets the same conventional memory as without
// a profile: the counts of code address A lie at segment counts + (A >> 14) *
// 1000h, offset (A & 3FFFh) * 4; the count outside at counts + 4000h : 0.
// The BIOS still sees its 18.2 Hz (every 65536 timer counts an interrupt is
// chained to it), so its tick count stays right.
//
// uint16_t ProfilerInstall(uint16_t divisor)  the timer at 1193182 / divisor Hz;
//                                             0 when DOS has no memory for the counts
// void ProfilerRemove()                       the timer and its handler as they were
//                                             (again: nothing); the counts stay
// void ProfilerCopy(uint16_t address, uint32_t* to, uint16_t count)
//                                             the counts of code addresses address
//                                             on, all in one 16 KB stretch
// uint32_t ProfilerOutside()                  the count outside the program's code
// void ProfilerFree()                         gives the counts' memory back
//
// Called from 32-bit (i386 ABI) code: 4-byte return address, arguments on the
// stack, EBX, ESI, EDI, EBP, DS and ES preserved.
    .code16
    .text

    .set PARAGRAPHS, 0x4001                  // 64K counts of 4 bytes, and one more

// The handler runs with whatever DS the interrupted code had: its state lies
// in the code segment.
counts:     .word 0                          // segment of the counts, 0: none
divisor:    .word 0
countdown:  .word 0                          // chains to the BIOS each time it wraps
installed:  .word 0
oldHandler: .long 0

    .globl ProfilerInstall
ProfilerInstall:
    pushl %ebx
    pushl %edi
    pushw %es                                // 10 bytes: divisor at 14(%esp)
    movw 14(%esp), %ax
    movw %ax, %cs:divisor
    movw $0, %cs:countdown
    xorl %eax, %eax
    cmpw $0, %cs:installed
    jne 9f
    movw $PARAGRAPHS, %bx
    movb $0x48, %ah
    int $0x21
    jc 8f
    movw %ax, %cs:counts
    movw $4, %dx                             // zero the counts: 4 x 64 KB, then the one outside
1:  movw %ax, %es
    xorl %edi, %edi
    movl $0x4000, %ecx
    pushw %ax
    xorl %eax, %eax
    cld
    addr32 rep stosl
    popw %ax
    addw $0x1000, %ax
    decw %dx
    jnz 1b
    movw %ax, %es
    movl $0, %es:0
    movw $0x3508, %ax                        // the old INT 08h into ES:BX
    int $0x21
    movw %bx, %cs:oldHandler
    movw %es, %cs:oldHandler + 2
    pushw %ds
    pushw %cs
    popw %ds
    movw $timerHandler, %dx
    movw $0x2508, %ax
    int $0x21
    popw %ds
    movw $1, %cs:installed
    cli
    movb $0x36, %al                          // channel 0, low then high byte, mode 3
    outb %al, $0x43
    movw %cs:divisor, %ax
    outb %al, $0x40
    movb %ah, %al
    outb %al, $0x40
    sti
    movl $1, %eax
    jmp 9f
8:  xorl %eax, %eax
9:  popw %es
    popl %edi
    popl %ebx
    retl

    .globl ProfilerRemove
ProfilerRemove:
    cmpw $0, %cs:installed
    je 1f
    cli
    movb $0x36, %al                          // divisor 0: 65536, the BIOS's rate
    outb %al, $0x43
    xorb %al, %al
    outb %al, $0x40
    outb %al, $0x40
    sti
    pushw %ds
    ldsw %cs:oldHandler, %dx
    movw $0x2508, %ax
    int $0x21
    popw %ds
    movw $0, %cs:installed
1:  retl

    .globl ProfilerCopy
ProfilerCopy:
    pushl %esi
    pushl %edi
    pushw %ds                                // 10 bytes: arguments from 14(%esp)
    movzwl 14(%esp), %esi                    // the code address
    movl 18(%esp), %edi
    movzwl 22(%esp), %ecx
    movw %si, %ax
    shrw $14, %ax
    shlw $12, %ax
    addw %cs:counts, %ax
    movw %ax, %ds
    andw $0x3FFF, %si
    shlw $2, %si
    cld
    addr32 rep movsl
    popw %ds
    popl %edi
    popl %esi
    retl

    .globl ProfilerOutside
ProfilerOutside:
    pushw %ds
    movw %cs:counts, %ax
    addw $0x4000, %ax
    movw %ax, %ds
    movl 0, %eax
    popw %ds
    retl

    .globl ProfilerFree
ProfilerFree:
    cmpw $0, %cs:counts
    je 1f
    pushw %es
    movw %cs:counts, %ax
    movw %ax, %es
    movb $0x49, %ah
    int $0x21
    popw %es
    movw $0, %cs:counts
1:  retl

timerHandler:
    pushw %bp
    movw %sp, %bp                            // BP+2: IP, BP+4: CS of the interrupted code
    pushw %ax
    pushw %bx
    pushw %ds
    movw %cs, %ax
    cmpw 4(%bp), %ax
    jne 1f
    movw 2(%bp), %bx
    movw %bx, %ax
    shrw $14, %ax
    shlw $12, %ax
    addw %cs:counts, %ax
    movw %ax, %ds
    andw $0x3FFF, %bx
    shlw $2, %bx
    jmp 2f
1:  movw %cs:counts, %ax
    addw $0x4000, %ax
    movw %ax, %ds
    xorw %bx, %bx
2:  addl $1, (%bx)
    movw %cs:divisor, %ax
    subw %ax, %cs:countdown
    popw %ds
    popw %bx
    jc 3f                                    // 65536 timer counts since the last chain
    movb $0x20, %al                          // end of interrupt
    outb %al, $0x20
    popw %ax
    popw %bp
    iretw
3:  popw %ax
    popw %bp
    ljmpw *%cs:oldHandler

    .section .note.GNU-stack,"",@progbits
