// TICKS.COM FILE: writes the BIOS tick count (INT 1Ah function 00h), 4 bytes,
// low word first, to FILE. The benchmark takes it before and after a program
// to time it. It ends with the exit code of the program that ran before it
// (INT 21h function 4Dh), so that the errorlevel still tells that program's
// code; with 255 when the file cannot be written.
#include "tool_io.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    movb    $0x4D, %ah          // the exit code of the program before
    int     $0x21
    movb    %al, previous
    TAIL_WORD_TO_DX             // the file name

    pushw   %dx
    xorb    %ah, %ah
    int     $0x1A
    movw    %dx, count
    movw    %cx, count + 2
    popw    %dx

    WRITE_FILE count, 4, fail
    movb    previous, %al
    movb    $0x4C, %ah
    int     $0x21
fail:
    movw    $0x4CFF, %ax
    int     $0x21

    .bss
count:  .space 4
previous: .space 1

    .section .note.GNU-stack, "", @progbits
