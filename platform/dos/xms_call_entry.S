// The far calls into the XMS driver.
//
// void XmsPlatformCallEntry(XmsFarAddress entry, XmsRegisters& regs)
// Far call to the XMS driver with AX, BX, DX, SI and DS from regs; AX, BX and
// DX come back into regs. The target is called through SS (ESP-relative),
// because DS may be the caller's regs.ds by the time of the call. A regs.ds
// of 0 keeps the program's own DS.
//
// uint16_t XmsPlatformCallMove(XmsFarAddress entry, const void* record,
//                              uint8_t& errorCode)
// Function 0Bh with DS:SI = record (in the program's DS): returns AX and
// stores BL in errorCode. Every window the array moves goes through it.
//
// Both are called from 32-bit (i386 ABI) code: 4-byte return address,
// arguments on the stack, EBX, ESI, EDI and EBP preserved, DS and ES kept as
// they were. The driver is trusted with nothing beyond its results: all of
// these are saved whole, since a driver may use the upper halves of 32-bit
// registers. They are kept short (no frame; arguments found again from ESP
// after the call) because they lie on every move's path.
    .code16
    .text
    .globl _Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters
_Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    pushw %ds
    pushw %es                   // 20 bytes: entry at 24(%esp), &regs at 28(%esp)

    movl 28(%esp), %edi         // &regs: ax 0, bx 2, dx 4, si 6, ds 8
    movw 0(%di), %ax
    movw 2(%di), %bx
    movw 4(%di), %dx
    movw 6(%di), %si
    movw 8(%di), %cx
    jcxz 1f
    movw %cx, %ds
1:
    lcallw *24(%esp)            // SS-relative: ESP's upper half is zero

    // Some drivers leave the direction flag or ESP's upper half changed.
    cld
    movzwl %sp, %esp
    popw %es
    popw %ds
    movl 24(%esp), %edi         // &regs again (16 bytes still pushed)
    movw %ax, 0(%di)
    movw %bx, 2(%di)
    movw %dx, 4(%di)

    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retl

    .globl _Z19XmsPlatformCallMove13XmsFarAddressPKvRh
_Z19XmsPlatformCallMove13XmsFarAddressPKvRh:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    pushw %ds
    pushw %es                   // 20 bytes: entry 24(%esp), record 28, &errorCode 32

    movw $0x0B00, %ax
    movw 28(%esp), %si
    lcallw *24(%esp)

    cld
    movzwl %sp, %esp
    popw %es
    popw %ds
    movl 28(%esp), %edi         // &errorCode (16 bytes still pushed)
    movb %bl, (%di)
    movzwl %ax, %eax

    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retl

    .section .note.GNU-stack,"",@progbits
