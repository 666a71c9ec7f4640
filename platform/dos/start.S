// Start code and interrupt handlers of KORMILAN.COM.
// DOS loads a .COM at offset 100h of one segment with CS = DS = ES = SS = the
// PSP. The compiled code is 16-bit code with 32-bit operands (g++ -m16): calls
// push 32-bit return addresses, and addresses use the full 32-bit registers,
// so their high words must stay zero.
//
// Exit codes of the start code (run/exit_codes.h): kExitOldProcessor on a
// processor older than the 80386, kExitOutOfMemory when DOS cannot give the
// program its 64 KiB segment.

#undef i386                        // the preprocessor's, so that .arch can name it

#include "run/exit_codes.h"

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    // Until the processor is known to be an 80386 or later, only 8086
    // instructions: the assembler refuses anything else here.
    .arch i8086
    cld
    // FLAGS bits 12 to 15 are always set on an 8086, 8088 or 80186, always
    // clear on an 80286 in real mode, and can be changed (IOPL, NT) from the
    // 80386 on. Clearing them and then setting them tells the three apart;
    // the flags are put back as they were.
    pushf
    popw    %cx                    // the flags as DOS left them
    movw    %cx, %ax
    andw    $0x0FFF, %ax           // try bits 12 to 15 clear
    pushw   %ax
    popf
    pushf
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      old_processor          // they stay set: 8086, 8088, 80186
    movw    %cx, %ax
    orw     $0xF000, %ax           // try them set
    pushw   %ax
    popf
    pushf
    popw    %ax
    pushw   %cx
    popf
    testw   $0xF000, %ax
    jz      old_processor          // they stay clear: 80286

    // Keep 64 KiB for the program; the rest goes back to DOS for the heap.
    // This runs on the stack DOS set up, which lies inside what DOS gave: a
    // block smaller than 64 KiB cannot hold the program with its stack.
    movw    $0x1000, %bx
    movb    $0x4A, %ah
    int     $0x21
    jc      no_segment
    .arch i386

    xorl    %eax, %eax
    movl    $0xFFFC, %esp          // the stack at the top of the segment
    movl    %eax, %ebp
    movl    %eax, %esi
    movl    %eax, %edi

    // Zero .bss and the run storage behind it (the linker keeps them together).
    movl    $__bss_start, %edi
    movl    $__bss_end, %ecx
    subl    %edi, %ecx
    rep stosb

    calll   DosStartup             // takes the command tail before anything moves the DTA
    calll   _Z12KormilanMainv       // KormilanMain()
    movw    $(0x4C00 + kExitNormal), %ax   // KormilanMain never returns; be safe
    int     $0x21

    .arch i8086
old_processor:
    movw    $old_processor_text, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $(0x4C00 + kExitOldProcessor), %ax
    int     $0x21

no_segment:
    movw    $no_segment_text, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $(0x4C00 + kExitOutOfMemory), %ax
    int     $0x21
    .arch i386

    // The texts lie with the constants, not in the code.
    .section .rodata
old_processor_text:
    .ascii  "Sorry, KORMILAN needs an 80386 or later processor.\r\n$"
no_segment_text:
    .ascii  "Sorry, KORMILAN needs 64 KiB of memory to start.\r\n$"

// INT 24h, critical error: remember the error number (low byte of DI) and
// fail the call, so that DOS hands an error back to the program's call. Where
// DOS does not allow failing (AH bit 3 clear) but allows ignoring (bit 5),
// the error is ignored rather than the program aborted by DOS; the machine
// layer reports the call as failed all the same, since the error was seen.
    .text
    .globl DosCriticalHandler
DosCriticalHandler:
    movw    %di, %cs:CriticalError
    movb    $1, %cs:CriticalErrorSeen
    movb    $3, %al                // fail
    testb   $0x08, %ah
    jnz     1f
    testb   $0x20, %ah
    jz      1f
    movb    $0, %al                // ignore
1:  iret

// INT 1Bh, Ctrl-Break from the BIOS keyboard handler: set the flag that the
// console reads at its next output or key read.
    .globl DosBreakHandler
DosBreakHandler:
    movb    $1, %cs:BreakFlag
    iret

// INT 23h, Ctrl-C seen by DOS: put the vectors back and end with kExitBreak.
// DOS calls it on the program's own stack with the program's registers.
    .globl DosCtrlCHandler
DosCtrlCHandler:
    cli
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $0xFFFC, %esp
    sti
    cld
    movl    $kExitBreak, %eax      // the argument, in a register (-mregparm)
    pushl   %eax                   // and on the stack, for either convention
    calll   _Z11ProgramExith        // ProgramExit(uint8_t)

    .section .bss
    .globl CriticalError, CriticalErrorSeen, BreakFlag
CriticalError:      .word 0
CriticalErrorSeen:  .byte 0
BreakFlag:          .byte 0

    .section .note.GNU-stack, "", @progbits
