// The far calls into the XMS driver.
//
// void XmsPlatformCallEntry(XmsFarAddress entry, XmsRegisters& regs)
// Far call to the XMS driver with EAX, EBX, ECX, EDX, SI and DS from regs;
// EAX, EBX, ECX and EDX come back into regs whole (the XMS 3.0 functions pass
// sizes and addresses in all 32 bits). The target is called through SS
// (ESP-relative), because DS may be the caller's regs.ds by the time of the
// call. A regs.ds of 0 keeps the program's own DS.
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
    .globl XmsPlatformCallEntry
XmsPlatformCallEntry:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    pushw %ds
    pushw %es                   // 20 bytes: entry at 24(%esp), &regs at 28(%esp)

    movl 28(%esp), %edi         // &regs: eax 0, ebx 4, ecx 8, edx 12, si 16, ds 18
    movl 0(%di), %eax
    movl 4(%di), %ebx
    movl 8(%di), %ecx
    movl 12(%di), %edx
    movzwl 16(%di), %esi
    cmpw $0, 18(%di)
    je 1f
    movw 18(%di), %ds           // the last access through DI in the program's DS
1:
    lcallw *24(%esp)            // SS-relative: ESP's upper half is zero

    // Some drivers leave the direction flag or ESP's upper half changed.
    cld
    movzwl %sp, %esp
    popw %es
    popw %ds
    movl 24(%esp), %edi         // &regs again (16 bytes still pushed)
    movl %eax, 0(%di)
    movl %ebx, 4(%di)
    movl %ecx, 8(%di)
    movl %edx, 12(%di)

    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retl

    .globl XmsPlatformCallMove
XmsPlatformCallMove:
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
