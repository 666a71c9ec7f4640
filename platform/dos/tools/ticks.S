// TICKS.COM FILE: writes the BIOS tick count (INT 1Ah function 00h), 4 bytes,
// low word first, to FILE. The benchmark takes it before and after a program
// to time it. It ends with the exit code of the program that ran before it
// (INT 21h function 4Dh), so that the errorlevel still tells that program's
// code; with 255 when the file cannot be written.
    .code16
    .text
    .globl _start
_start:
    cld
    movb    $0x4D, %ah          // the exit code of the program before
    int     $0x21
    movb    %al, previous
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

    pushw   %dx
    xorb    %ah, %ah
    int     $0x1A
    movw    %dx, count
    movw    %cx, count + 2
    popw    %dx

    movb    $0x3C, %ah          // create
    xorw    %cx, %cx
    int     $0x21
    jc      fail
    movw    %ax, %bx
    movb    $0x40, %ah          // write
    movw    $4, %cx
    movw    $count, %dx
    int     $0x21
    jc      fail
    movb    $0x3E, %ah          // close
    int     $0x21
    jc      fail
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
