// BREAKAT.COM N: stays resident and, at the N-th BIOS character write (INT 10h
// function 09h) from then on, does what the BIOS keyboard handler does for
// Ctrl-Break: calls INT 1Bh and puts code 0000h into the keyboard buffer.
// The DOSBox tests use it to press Ctrl-Break while KORMILAN.COM runs.
#include "tool_io.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    TAIL_NUMBER_TO_BX            // N in the tail, in decimal
    movw    %bx, left

    movw    $0x3510, %ax        // the old INT 10h
    int     $0x21
    movw    %bx, old10
    movw    %es, old10 + 2
    movw    $0x2510, %ax
    movw    $handler, %dx
    int     $0x21
    movw    $resident_paragraphs, %dx
    movw    $0x3100, %ax        // stay resident
    int     $0x21

handler:
    cmpb    $0x09, %ah
    jne     4f
    cmpw    $0, %cs:left
    je      4f
    decw    %cs:left
    jnz     4f
    pushf                       // the write itself, then the break
    lcall   *%cs:old10
    pushw   %ax
    pushw   %bx
    pushw   %ds
    movw    $0x40, %ax          // 0000h at the buffer's tail, as the BIOS does
    movw    %ax, %ds
    movw    0x1C, %bx
    movw    $0, (%bx)
    addw    $2, %bx
    cmpw    0x82, %bx
    jb      5f
    movw    0x80, %bx
5:  movw    %bx, 0x1C
    popw    %ds
    popw    %bx
    popw    %ax
    int     $0x1B
    iret
4:  ljmp    *%cs:old10

old10:  .word 0, 0
left:   .word 0

    .section .note.GNU-stack, "", @progbits
