// void XmsPlatformCallEntry(XmsFarAddress entry, XmsRegisters& regs)
//
// Far call to the XMS driver with AX, BX, DX, SI and DS from regs; AX, BX and
// DX come back into regs. The target is pushed on the stack and called
// through SS, because DS may be the caller's regs.ds by the time of the call.
// A regs.ds of 0 keeps the program's own DS.
//
// Called from 32-bit (i386 ABI) code: 4-byte return address, arguments on
// the stack, EBX, ESI, EDI and EBP preserved, DS and ES kept as they were.
    .code16
    .text
    .globl _Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters
_Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es

    movl 12(%ebp), %edi         // &regs: ax 0, bx 2, dx 4, si 6, ds 8
    pushw %di
    pushl 8(%ebp)               // entry: offset, then segment, as lcall wants

    movw 0(%di), %ax
    movw 2(%di), %bx
    movw 4(%di), %dx
    movw 6(%di), %si
    movw 8(%di), %cx
    jcxz 1f
    movw %cx, %ds
1:
    lcallw *(%esp)              // SS-relative: ESP's upper half is zero

    // Some drivers leave the direction flag or ESP's upper half changed.
    cld
    movzwl %sp, %esp
    addw $4, %sp
    popw %di
    popw %es
    popw %ds
    movw %ax, 0(%di)
    movw %bx, 2(%di)
    movw %dx, 4(%di)

    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .note.GNU-stack,"",@progbits
