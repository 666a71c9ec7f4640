// EATMEM.COM KIB: stays resident holding all conventional memory but about
// KIB KiB, so that the next program finds only that much. The DOSBox tests
// use it to see KORMILAN.COM meet a memory request it cannot have.
#include "tool_io.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    movw    $stack_top, %sp     // a stack inside what the program keeps
    TAIL_NUMBER_TO_BX            // the number in the tail, in decimal
    movw    $6, %cx             // KiB to paragraphs
    shlw    %cl, %bx
    movw    %bx, wanted

    movw    $resident_paragraphs, %bx   // shrink to what it needs
    movb    $0x4A, %ah
    int     $0x21
    movw    $0xFFFF, %bx        // the largest free block, in BX
    movb    $0x48, %ah
    int     $0x21
    movw    $resident_paragraphs, %dx
    subw    wanted, %bx
    jbe     4f
    addw    %bx, %dx            // keep the surplus: it lies right behind
4:  movw    $0x3100, %ax        // stay resident with DX paragraphs
    int     $0x21

    .bss
wanted: .space 2
        .space 256
stack_top:

    .section .note.GNU-stack, "", @progbits
