// VECTORS.COM FILE: writes the interrupt vectors 1Bh (Ctrl-Break), 23h
// (Ctrl-C) and 24h (critical error), 4 bytes each, to FILE. The DOSBox tests
// take them before and after KORMILAN.COM to see that the program put back
// every vector it took. Exit code 0, or 1 when the file cannot be written.
    .code16
    .text
    .globl _start
_start:
    cld
    movw    $0x81, %si          // the file name: the tail without its leading blanks
1:  lodsb
    cmpb    $' ', %al
    je      1b
    leaw    -1(%si), %dx
2:  cmpb    $13, %al
    je      3f
    cmpb    $' ', %al
    je      3f
    lodsb
    jmp     2b
3:  movb    $0, -1(%si)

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

    movb    $0x3C, %ah          // create
    xorw    %cx, %cx
    int     $0x21
    jc      fail
    movw    %ax, %bx
    movb    $0x40, %ah          // write
    movw    $12, %cx
    movw    $vectors, %dx
    int     $0x21
    jc      fail
    movb    $0x3E, %ah          // close
    int     $0x21
    jc      fail
    movw    $0x4C00, %ax
    int     $0x21
fail:
    movw    $0x4C01, %ax
    int     $0x21

    .bss
vectors: .space 12

    .section .note.GNU-stack, "", @progbits
