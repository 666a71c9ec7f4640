// VECTORS.COM FILE: writes the interrupt vectors 1Bh (Ctrl-Break), 23h
// (Ctrl-C) and 24h (critical error), 4 bytes each, to FILE. The DOSBox tests
// take them before and after KORMILAN.COM to see that the program put back
// every vector it took. Exit code 0, or 1 when the file cannot be written.
#include "tool_io.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    TAIL_WORD_TO_DX             // the file name

    pushw   %ds
    xorw    %ax, %ax
    movw    %ax, %ds
    movw    $vectors, %di
    movw    $0x1B * 4, %si
    movsl
    movw    $0x23 * 4, %si
    movsl
    movsl                       // 24h follows 23h
    popw    %ds

    WRITE_FILE vectors, 12, fail
    EXIT_ZERO_ELSE_ONE fail

    .bss
vectors: .space 12

    .section .note.GNU-stack, "", @progbits
