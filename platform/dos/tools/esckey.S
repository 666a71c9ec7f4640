// ESCKEY.COM [C]: puts Esc (scan code 01h, character 1Bh) into the BIOS
// keyboard buffer (INT 16h function 05h), where the next program finds it
// waiting; with a character C on its command line, C goes in first, so that
// Esc waits behind another key. Exit code 0, or 1 when the buffer is full.
// A tool of the DOSBox tests.
    .code16
    .text
    .globl _start
_start:
    movw    $0x81, %si
    movb    0x80, %cl
    xorb    %ch, %ch
1:  jcxz    2f                  // no character given
    lodsb
    decw    %cx
    cmpb    $' ', %al
    jbe     1b
    movb    %al, %cl            // the character, scan code 0
    xorb    %ch, %ch
    movb    $0x05, %ah
    int     $0x16
    testb   %al, %al
    jnz     3f
2:  movb    $0x05, %ah
    movw    $0x011B, %cx
    int     $0x16
3:  movb    $0x4C, %ah          // AL = 0 stored, 1 full: the exit code
    int     $0x21

    .section .note.GNU-stack, "", @progbits
