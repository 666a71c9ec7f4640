// ESCKEY.COM: puts Esc (scan code 01h, character 1Bh) into the BIOS keyboard
// buffer (INT 16h function 05h), where the next program finds it waiting.
// Exit code 0, or 1 when the buffer is full. A tool of the DOSBox tests.
    .code16
    .text
    .globl _start
_start:
    movb    $0x05, %ah
    movw    $0x011B, %cx
    int     $0x16
    movb    $0x4C, %ah          // AL = 0 stored, 1 full: the exit code
    int     $0x21

    .section .note.GNU-stack, "", @progbits
