// SORTMEAS's sampling profile on DOS: the timer (PIT channel 0) runs faster
// than the BIOS's 18.2 Hz, and every timer interrupt counts the interrupted
// instruction's address. Addresses in the program's own code segment count
// in 8-byte buckets (so that a linker map names them); all others (DOS, the
// BIOS, the XMS driver) in one counter after the buckets. The counts lie in
// a block of DOS memory (function 48h), outside the program's data segment,
// so that the sort gets the same conventional memory as without a profile.
// Every chained interrupt the BIOS still sees at 18.2 Hz, so its tick count
// stays right.
//
// uint16_t ProfilerInstall(uint16_t divisor)  the timer at 1193182 / divisor Hz;
//                                             0 when DOS has no memory for the counts
// void ProfilerRemove()                       the timer and its handler as they were
//                                             (again: nothing); the counts stay
// void ProfilerCopy(uint16_t offset, void* to, uint16_t count)   bytes of the counts
// void ProfilerFree()                         gives the counts' memory back
//
// Called from 32-bit (i386 ABI) code: 4-byte return address, arguments on the
// stack, EBX, ESI, EDI, EBP, DS and ES preserved.
    .code16
    .text

    .set BUCKET_SHIFT, 3
    .set COUNTS_BYTES, 65536 / 8 * 4         // a 32-bit count per bucket
    .set OUTSIDE, COUNTS_BYTES               // the count of samples elsewhere
    .set PARAGRAPHS, (COUNTS_BYTES + 4 + 15) / 16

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
    movw %ax, %es                            // zero the counts
    xorl %edi, %edi
    movl $(PARAGRAPHS * 8), %ecx
    xorw %ax, %ax
    cld
    addr32 rep stosw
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
    movzwl 14(%esp), %esi
    movl 18(%esp), %edi
    movzwl 22(%esp), %ecx
    movw %cs:counts, %ax
    movw %ax, %ds
    cld
    addr32 rep movsb
    popw %ds
    popl %edi
    popl %esi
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
    movw %cs:counts, %ax
    movw %ax, %ds
    movw %cs, %ax
    movw $OUTSIDE, %bx
    cmpw 4(%bp), %ax
    jne 1f
    movw 2(%bp), %bx
    shrw $BUCKET_SHIFT, %bx
    shlw $2, %bx
1:  addl $1, (%bx)
    movw %cs:divisor, %ax
    subw %ax, %cs:countdown
    popw %ds
    popw %bx
    jc 2f                                    // 65536 timer counts since the last chain
    movb $0x20, %al                          // end of interrupt
    outb %al, $0x20
    popw %ax
    popw %bp
    iretw
2:  popw %ax
    popw %bp
    ljmpw *%cs:oldHandler

    .section .note.GNU-stack,"",@progbits
