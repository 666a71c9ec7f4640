// SCRDUMP.COM FILE: writes the text screen as it stands (video memory
// B800:0000 to 0F9F, 80 x 25 cells of character and attribute) and then the
// cursor's column and row (BIOS data area 0040:0050) and the 16 palette
// registers and the border colour (INT 10h function 1009h) to FILE. Exit code 0, or
// 1 when the file cannot be written. A tool of the DOSBox tests.
#include "tool_io.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    TAIL_WORD_TO_DX             // the file name

    // Copy the screen and the cursor into the program's segment first.
    pushw   %ds
    movw    $0xB800, %ax
    movw    %ax, %ds
    xorw    %si, %si
    movw    $buffer, %di
    movw    $4000, %cx
    rep movsb
    movw    $0x40, %ax
    movw    %ax, %ds
    movw    $0x50, %si
    movsw
    popw    %ds
    pushw   %dx                 // the file name
    movw    $0x1009, %ax        // palette registers into ES:DX
    movw    $buffer + 4002, %dx
    int     $0x10
    popw    %dx

    WRITE_FILE buffer, 4019, fail
    EXIT_ZERO_ELSE_ONE fail

    .bss
buffer: .space 4019

    .section .note.GNU-stack, "", @progbits
