// FAULT21.COM: stays resident on INT 21h and makes one DOS call of a run fail,
// as a damaged disc or a drive without a disc would. The DOSBox tests use it
// to walk KORMILAN.COM through every failure path of the real program.
//
// Counted are the calls that can fail on a disc: 36h, 39h..43h, 47h, 4Eh,
// 4Fh, 56h, 5Ah and 5Bh. The first use installs it; later uses find it by
// its own call (AX = FA21h answers AX = 464Bh, ES = its segment) and change
// its state there, so that one DOS runs many cases in a row:
//
//   FAULT21 T          count the calls from now on, fail none
//   FAULT21 C N E [A]  at the N-th call from now on, a critical error E
//                      (0..12): INT 24h is called as DOS calls it, AH = the
//                      allowed answers A (decimal, of the bits 08h fail, 10h
//                      retry, 20h ignore; default 56 = all three) with the
//                      area and the write bit, AL = the drive, DI = E, BP:SI
//                      = a block device header, the caller's registers on
//                      the stack behind the return address; then the
//                      handler's answer is done: ignore and retry let DOS
//                      make the call (the error has gone), abort ends the
//                      program (4C00h), fail returns CF = 1 and AX = 19 + E
//                      (21 = 15h for a drive not ready), or AX = FFFFh from
//                      36h. An answer that A does not allow is turned as DOS
//                      turns it: ignore and retry into fail, fail into abort.
//   FAULT21 E N CODE   at the N-th call from now on, CF = 1 and AX = CODE
//                      (36h: AX = FFFFh) without calling DOS
//   FAULT21 R FILE     stop counting and write FILE, text lines:
//                        exit CODE type TYPE     of the program before (4Dh)
//                        calls COUNT             counted since the arming
//                        current X:\DIR          the current drive and directory
//                        cwd X:\DIR              of each drive C: to Z: that has one
//                        fired COUNT func FF al AL bx BX cx CX dx DX
//                              drive X answer AN action AC ax AX
//                                                the armed call (hex but
//                                                COUNT), the handler's
//                                                answer, what was done, AX
//                                                as the call returned it
//                        path P                  the path at DS:DX, or the one
//                                                that opened handle BX, or the
//                                                pattern of the search that
//                                                find next goes on with
//                      or "fired none". Answer FF: a plain error code.
//                        trace FF:DL FF:DL ...   function and DL of each
//                                                counted call (the first 1024)
// Exit code 0; 1 when R finds no resident copy or cannot write FILE; 2 for
// a bad command tail.
    .code16
    .text
    .globl _start
_start:
    jmp     init

// Classes of the counted calls.
    .set    PATH, 0x01          // an ASCIIZ path at DS:DX
    .set    HANDLE, 0x02        // a handle in BX
    .set    WRITES, 0x04        // writes to the disc
    .set    OPENS, 0x08         // gives a handle in AX
    .set    FIRST, 0x10         // find first: starts a search in the DTA
    .set    NEXT, 0x20          // find next: goes on with the DTA's search
    .set    DRIVE_DL, 0x40      // the drive in DL (0 = the current one)

    .set    PATH_BYTES, 80
    .set    HANDLES, 32
    .set    SEARCHES, 8
    .set    TRACED, 1024        // calls whose function and DL are kept
    .set    SEARCH_BYTES, 4 + 1 + PATH_BYTES    // DTA offset, segment, drive, path

classes:
    .byte   0x36, DRIVE_DL
    .byte   0x39, PATH | WRITES
    .byte   0x3A, PATH | WRITES
    .byte   0x3B, PATH
    .byte   0x3C, PATH | WRITES | OPENS
    .byte   0x3D, PATH | OPENS
    .byte   0x3E, HANDLE
    .byte   0x3F, HANDLE
    .byte   0x40, HANDLE | WRITES
    .byte   0x41, PATH | WRITES
    .byte   0x42, HANDLE
    .byte   0x43, PATH
    .byte   0x47, DRIVE_DL
    .byte   0x4E, PATH | FIRST
    .byte   0x4F, NEXT
    .byte   0x56, PATH | WRITES
    .byte   0x5A, PATH | WRITES | OPENS
    .byte   0x5B, PATH | WRITES | OPENS
    .byte   0

// The caller's registers in the hook's frame (BP = SP after the pushes).
    .set    F_ES, 0
    .set    F_DS, 2
    .set    F_DI, 4
    .set    F_SI, 6
    .set    F_BP, 8
    .set    F_BX, 12
    .set    F_DX, 14
    .set    F_CX, 16
    .set    F_AX, 18
    .set    F_FLAGS, 24

hook:
    cmpw    $0xFA21, %ax
    jne     1f
    movw    $0x464B, %ax
    pushw   %cs
    popw    %es
    iret
1:  cmpb    $0x1A, %ah          // set DTA: noted for find next
    jne     2f
    movw    %dx, %cs:dta
    movw    %ds, %cs:dta + 2
    jmp     chain
2:  sti                         // as DOS runs its calls
    pushaw
    pushw   %ds
    pushw   %es
    movw    %sp, %bp
    cld
    movw    $classes, %si
3:  movb    %cs:(%si), %al
    testb   %al, %al
    jz      restore_chain
    addw    $2, %si
    cmpb    %ah, %al
    jne     3b
    movb    %cs:-1(%si), %al
    movb    %al, %cs:class

    cmpb    $0, %cs:mode
    je      track
    cmpb    $0, %cs:frozen
    jne     track
    incw    %cs:count
    movw    %cs:count, %bx
    cmpw    $TRACED, %bx
    ja      1f
    shlw    $1, %bx
    movb    F_AX + 1(%bp), %al
    movb    %al, %cs:trace - 2(%bx)
    movb    F_DX(%bp), %al
    movb    %al, %cs:trace - 1(%bx)
1:  cmpb    $2, %cs:mode
    jb      track
    cmpb    $0, %cs:fired
    jne     track
    movw    %cs:count, %ax
    cmpw    %cs:target, %ax
    je      fire

// What the later calls need: a search's pattern, a handle's path.
track:
    testb   $FIRST, %cs:class
    jz      4f
    call    search_slot         // DI = the slot of the current DTA, or a new one
    addw    $4, %di
    movw    F_DS(%bp), %ds
    movw    F_DX(%bp), %si
    call    copy_path           // to ES:DI+5, drive to ES:DI+4
4:  testb   $OPENS, %cs:class
    jnz     call_and_note
restore_chain:
    popw    %es
    popw    %ds
    popaw
chain:
    ljmp    *%cs:old21

// An open or create: DOS makes it; a handle it gives takes the path.
call_and_note:
    pushw   %cs
    popw    %es
    movw    $pending, %di
    movw    F_DS(%bp), %ds
    movw    F_DX(%bp), %si
    call    copy_path
    popw    %es
    popw    %ds
    popaw
    pushf
    lcall   *%cs:old21
    pushf
    jc      5f
    cmpw    $HANDLES, %ax
    jae     5f
    pushaw
    pushw   %ds
    pushw   %es
    pushw   %cs
    popw    %ds
    pushw   %cs
    popw    %es
    movw    $PATH_BYTES + 1, %cx
    mulb    %cl                 // AX = handle * (PATH_BYTES + 1)
    movw    %ax, %di
    addw    $handle_paths, %di
    movw    $pending, %si
    rep movsb
    popw    %es
    popw    %ds
    popaw
5:  popf
    lret    $2                  // with DOS's flags

// The armed call: record it, then fail it.
fire:
    movb    $1, %cs:fired
    movw    %ax, %cs:fire_count
    movw    F_AX(%bp), %ax
    movw    %ax, %cs:fire_ax
    movw    F_BX(%bp), %ax
    movw    %ax, %cs:fire_bx
    movw    F_CX(%bp), %ax
    movw    %ax, %cs:fire_cx
    movw    F_DX(%bp), %ax
    movw    %ax, %cs:fire_dx
    pushw   %cs
    popw    %es
    movw    $fire_drive, %di    // drive, then path
    movb    %cs:class, %al
    testb   $PATH, %al
    jz      6f
    movw    F_DS(%bp), %ds
    movw    F_DX(%bp), %si
    call    copy_path
    jmp     9f
6:  testb   $HANDLE, %al
    jz      7f
    movw    F_BX(%bp), %ax
    cmpw    $HANDLES, %ax
    jae     8f
    movw    $PATH_BYTES + 1, %cx
    mulb    %cl
    movw    %ax, %si
    addw    $handle_paths, %si
    pushw   %cs
    popw    %ds
    rep movsb
    jmp     9f
7:  testb   $NEXT, %al
    jz      8f
    call    search_slot
    movw    %di, %si
    addw    $4, %si
    pushw   %cs
    popw    %ds
    movw    $fire_drive, %di
    movw    $PATH_BYTES + 1, %cx
    rep movsb
    jmp     9f
8:  movb    $0, %cs:fire_path   // 36h, 47h: the drive in DL
    movb    F_DX(%bp), %al
    decb    %al
    jns     10f
    call    current_drive
10: movb    %al, %cs:fire_drive

9:  cmpb    $3, %cs:mode
    jne     critical
    movb    $0xFF, %cs:fire_answer
    movb    $3, %cs:fire_action
    movw    %cs:error, %ax
    jmp     fail_call

critical:
    // The flags: the allowed answers, the area (FAT for 36h, data for a
    // handle's call, else the directory), the write bit.
    movb    %cs:allowed, %ah
    movb    %cs:class, %al
    movb    $0x04, %bl
    testb   $HANDLE, %al
    jz      11f
    movb    $0x06, %bl
11: cmpb    $0x36, F_AX + 1(%bp)
    jne     12f
    movb    $0x02, %bl
12: orb     %bl, %ah
    testb   $WRITES, %al
    jz      13f
    orb     $0x01, %ah
13: movb    %cs:fire_drive, %al
    movw    %cs:error, %di
    pushw   F_ES(%bp)           // the caller's registers, as DOS leaves them
    pushw   F_DS(%bp)
    pushw   F_BP(%bp)
    pushw   F_DI(%bp)
    pushw   F_SI(%bp)
    pushw   F_DX(%bp)
    pushw   F_CX(%bp)
    pushw   F_BX(%bp)
    pushw   F_AX(%bp)
    movw    %bp, %cs:frame
    movw    $device, %si
    pushw   %cs
    popw    %bp                 // BP:SI = the device header
    pushw   %cs
    popw    %ds
    int     $0x24
    movw    %cs:frame, %bp
    addw    $18, %sp
    movb    %al, %cs:fire_answer
    // What DOS makes of an answer that is not allowed.
    movb    %cs:allowed, %ah
    cmpb    $3, %al
    jbe     14f
    movb    $3, %al             // no answer DOS knows: fail
14: cmpb    $0, %al
    jne     15f
    testb   $0x20, %ah
    jnz     16f
    movb    $3, %al
15: cmpb    $1, %al
    jne     17f
    testb   $0x10, %ah
    jnz     16f
    movb    $3, %al
17: cmpb    $3, %al
    jne     16f
    testb   $0x08, %ah
    jnz     16f
    movb    $2, %al
16: movb    %al, %cs:fire_action
    cmpb    $2, %al
    jb      track               // ignore, retry: DOS makes the call
    je      abort
    movw    %cs:error, %ax      // fail: the code that follows the error
    addw    $19, %ax

// CF = 1 and AX = the code in AX; 36h has no carry and says FFFFh.
fail_call:
    orw     $1, F_FLAGS(%bp)
    cmpb    $0x36, F_AX + 1(%bp)
    jne     18f
    andw    $0xFFFE, F_FLAGS(%bp)
    movw    $0xFFFF, %ax
18: movw    %ax, F_AX(%bp)
    movw    %ax, %cs:fire_result
    popw    %es
    popw    %ds
    popaw
    iret

abort:
    popw    %es
    popw    %ds
    popaw
    movw    $0x4C00, %ax
    ljmp    *%cs:old21

// DI := the search slot of the current DTA; a DTA not seen before takes
// the next slot in turn. ES = CS on return. Slot: DTA offset, segment,
// drive, path.
search_slot:
    pushw   %cs
    popw    %es
    movw    $searches, %di
    movw    $SEARCHES, %cx
19: movw    %cs:dta, %ax
    cmpw    %es:(%di), %ax
    jne     20f
    movw    %cs:dta + 2, %ax
    cmpw    %es:2(%di), %ax
    je      21f
20: addw    $SEARCH_BYTES, %di
    loop    19b
    movb    %cs:next_slot, %al
    incb    %cs:next_slot
    andb    $SEARCHES - 1, %al
    movb    $SEARCH_BYTES, %ah
    mulb    %ah
    movw    %ax, %di
    addw    $searches, %di
    movw    %cs:dta, %ax
    movw    %ax, %es:(%di)
    movw    %cs:dta + 2, %ax
    movw    %ax, %es:2(%di)
    movb    $0xFF, %es:4(%di)   // no search yet: no drive, no path
    movb    $0, %es:5(%di)
21: ret

// Copies the path at DS:SI to ES:DI+1 (at most PATH_BYTES - 1 characters
// and a NUL), its drive (0 = A:) to ES:DI. DI is kept.
copy_path:
    pushw   %di
    incw    %di
    movw    $PATH_BYTES - 1, %cx
22: lodsb
    testb   %al, %al
    jz      23f
    stosb
    loop    22b
23: movb    $0, %es:(%di)
    popw    %di
    movb    %es:2(%di), %al
    cmpb    $':', %al
    jne     24f
    movb    %es:1(%di), %al
    orb     $0x20, %al
    subb    $'a', %al
    jmp     25f
24: call    current_drive
25: movb    %al, %es:(%di)
    ret

// AL := the current drive (0 = A:), from DOS past the hook.
current_drive:
    movb    $0x19, %ah
    pushf
    lcall   *%cs:old21
    ret

// A block device header for BP:SI: no next device, block device, one unit.
device:
    .word   0xFFFF, 0xFFFF, 0x0000, device_entry, device_entry
    .byte   1
    .ascii  "FAULT21"
device_entry:
    lret

// The resident state. The copy that is run later reaches it at the same
// offsets in the resident copy's segment.
old21:      .word 0, 0
frame:      .word 0
dta:        .word 0x80, 0
mode:       .byte 0             // 0 off, 1 count, 2 critical error, 3 error code
frozen:     .byte 0
fired:      .byte 0
class:      .byte 0
allowed:    .byte 0x38
next_slot:  .byte 0
count:      .word 0
target:     .word 0
error:      .word 0
fire_count: .word 0
fire_ax:    .word 0
fire_bx:    .word 0
fire_cx:    .word 0
fire_dx:    .word 0
fire_answer: .byte 0
fire_action: .byte 0
fire_result: .word 0
fire_drive: .byte 0
fire_path:  .space PATH_BYTES
pending:    .space PATH_BYTES + 1
searches:   .space SEARCHES * SEARCH_BYTES
handle_paths: .space HANDLES * (PATH_BYTES + 1)
trace:      .space TRACED * 2

// ---------------------------------------------------------------------------
// The command, run in the copy that is started.

init:
    cld
    movw    $0x81, %si
    call    skip_blanks
    lodsb
    orb     $0x20, %al          // the command letter, in lower case
    movb    %al, command
    movw    $0xFA21, %ax        // a resident copy?
    int     $0x21
    cmpw    $0x464B, %ax
    je      26f
    pushw   %cs                 // no: this copy's own state, made resident
    popw    %es
    movb    $0, installed
    jmp     27f
26: movb    $1, installed
27: movb    command, %al
    cmpb    $'r', %al
    je      report
    movb    $1, %bl             // mode
    xorw    %cx, %cx            // target
    xorw    %dx, %dx            // error
    movb    $0x38, %bh          // allowed answers
    cmpb    $'t', %al
    je      arm
    cmpb    $'c', %al
    je      28f
    cmpb    $'e', %al
    jne     bad_tail
    movb    $3, %bl
    jmp     29f
28: movb    $2, %bl
29: call    read_number
    jc      bad_tail
    movw    %ax, %cx
    call    read_number
    jc      bad_tail
    movw    %ax, %dx
    cmpb    $2, %bl
    jne     arm
    cmpw    $12, %dx
    ja      bad_tail
    call    read_number
    jc      arm
    movb    %al, %bh
    andb    $0x38, %bh

arm:
    cli
    movb    %bl, %es:mode
    movb    %bh, %es:allowed
    movw    %cx, %es:target
    movw    %dx, %es:error
    movw    $0, %es:count
    movb    $0, %es:frozen
    movb    $0, %es:fired
    sti
    cmpb    $0, installed
    jne     exit_zero
    movw    $0x3521, %ax
    int     $0x21
    movw    %bx, old21
    movw    %es, old21 + 2
    movw    $0x2521, %ax
    movw    $hook, %dx
    int     $0x21
    movw    $resident_paragraphs, %dx
    movw    $0x3100, %ax
    int     $0x21

bad_tail:
    movw    $usage, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C02, %ax
    int     $0x21

exit_zero:
    movw    $0x4C00, %ax
    int     $0x21

report:
    cmpb    $0, installed
    je      fail
    movb    $1, %es:frozen      // before any further call
    movw    %es, resident
    pushw   %ds
    popw    %es
    call    skip_blanks         // the file name, ended by a NUL
    movw    %si, file_name
30: lodsb
    cmpb    $' ', %al
    ja      30b
    movb    $0, -1(%si)

    movw    $text, %di
    movb    $0x4D, %ah          // the exit code of the program before
    int     $0x21
    movw    %ax, previous
    movw    $s_exit, %si
    call    put_string
    movzbw  previous, %ax
    call    put_decimal
    movw    $s_type, %si
    call    put_string
    movzbw  previous + 1, %ax
    call    put_decimal
    call    put_newline

    movw    $s_calls, %si
    call    put_string
    movw    resident, %es
    movw    %es:count, %ax
    pushw   %ds
    popw    %es
    call    put_decimal
    call    put_newline

    movw    $s_current, %si
    call    put_string
    movb    $0x19, %ah
    int     $0x21
    movb    %al, %dl
    incb    %dl
    call    put_directory
    call    put_newline
    movb    $3, %dl             // every drive from C: on that has a directory
31: movw    %di, %bx
    movw    $s_cwd, %si
    call    put_string
    call    put_directory
    jnc     32f
    movw    %bx, %di            // none: the line goes
    jmp     33f
32: call    put_newline
33: incb    %dl
    cmpb    $26, %dl
    jbe     31b

    movw    $s_fired, %si
    call    put_string
    movw    resident, %ds
    cmpb    $0, fired
    jne     34f
    pushw   %cs
    popw    %ds
    movw    $s_none, %si
    call    put_string
    call    put_newline
    jmp     35f
34: movw    fire_count, %ax
    call    put_decimal
    movb    $'f', %cl
    movb    fire_ax + 1, %al
    call    put_hex_byte_field
    movb    $'a', %cl
    movb    fire_ax, %al
    call    put_hex_byte_field
    movb    $'b', %cl
    movw    fire_bx, %ax
    call    put_hex_word_field
    movb    $'k', %cl
    movw    fire_cx, %ax
    call    put_hex_word_field
    movb    $'d', %cl
    movw    fire_dx, %ax
    call    put_hex_word_field
    movb    $'v', %cl
    movb    fire_drive, %al
    call    put_field_name
    addb    $'A', %al
    stosb
    movb    $'n', %cl
    movb    fire_answer, %al
    call    put_hex_byte_field
    movb    $'c', %cl
    movb    fire_action, %al
    call    put_hex_byte_field
    movb    $'x', %cl
    movw    fire_result, %ax
    call    put_hex_word_field
    call    put_newline
    pushw   %ds
    pushw   %cs
    popw    %ds
    movw    $s_path, %si
    call    put_string
    popw    %ds
    movw    $fire_path, %si
    call    put_string
    call    put_newline
    pushw   %cs
    popw    %ds
35: movw    $s_trace, %si
    call    put_string
    movw    resident, %ds
    movw    count, %cx
    cmpw    $TRACED, %cx
    jbe     48f
    movw    $TRACED, %cx
48: movw    $trace, %si
    jcxz    50f
49: movb    $' ', %al
    stosb
    lodsb
    call    put_hex_byte
    movb    $':', %al
    stosb
    lodsb
    call    put_hex_byte
    loop    49b
50: pushw   %cs
    popw    %ds
    call    put_newline

    movw    %di, %cx
    subw    $text, %cx
    movw    file_name, %dx
    movb    $0x3C, %ah
    pushw   %cx
    xorw    %cx, %cx
    int     $0x21
    popw    %cx
    jc      fail
    movw    %ax, %bx
    movb    $0x40, %ah
    movw    $text, %dx
    int     $0x21
    jc      fail
    movb    $0x3E, %ah
    int     $0x21
    jc      fail
    movw    $0x4C00, %ax
    int     $0x21
fail:
    movw    $0x4C01, %ax
    int     $0x21

// Skips blanks and tabs at DS:SI.
skip_blanks:
    lodsb
    cmpb    $' ', %al
    je      skip_blanks
    cmpb    $9, %al
    je      skip_blanks
    decw    %si
    ret

// AX := the decimal number at DS:SI after blanks; CF = 1 when there is none.
read_number:
    call    skip_blanks
    xorw    %ax, %ax
    pushw   %bx
    pushw   %dx
    movw    %si, %dx
36: movb    (%si), %bl
    subb    $'0', %bl
    cmpb    $9, %bl
    ja      37f
    incw    %si
    imulw   $10, %ax
    xorb    %bh, %bh
    addw    %bx, %ax
    jmp     36b
37: cmpw    %dx, %si
    popw    %dx
    popw    %bx
    je      38f
    clc
    ret
38: stc
    ret

// Writes ":\" and drive DL's current directory (1 = A:) at ES:DI, after
// the letter; CF = 1 and nothing meant when the drive has none.
put_directory:
    movb    %dl, %al
    addb    $'A' - 1, %al
    stosb
    movb    $':', %al
    stosb
    movb    $'\\', %al
    stosb
    movw    %di, %si
    movb    $0x47, %ah
    int     $0x21
    jc      40f
39: lodsb                       // DI to the end of the name
    testb   %al, %al
    jnz     39b
    leaw    -1(%si), %di
    clc
40: ret

// The texts of the report, at ES:DI (= DS:text).
put_string:                     // the ASCIIZ text at DS:SI
    lodsb
    testb   %al, %al
    jz      41f
    stosb
    jmp     put_string
41: ret

put_newline:
    movw    $0x0A0D, %ax
    stosw
    ret

put_decimal:                    // AX, unsigned
    pushw   %bx
    pushw   %cx
    pushw   %dx
    movw    $10, %bx
    xorw    %cx, %cx
42: xorw    %dx, %dx
    divw    %bx
    pushw   %dx
    incw    %cx
    testw   %ax, %ax
    jnz     42b
43: popw    %ax
    addb    $'0', %al
    stosb
    loop    43b
    popw    %dx
    popw    %cx
    popw    %bx
    ret

// " NAME " for the field of letter CL, AL kept (DS may be the resident's).
put_field_name:
    pushw   %ax
    pushw   %ds
    pushw   %cs
    popw    %ds
    movw    $field_names, %si
44: lodsb
    cmpb    %cl, %al
    je      45f
46: lodsb
    testb   %al, %al
    jnz     46b
    jmp     44b
45: movb    $' ', %al
    stosb
    call    put_string
    movb    $' ', %al
    stosb
    popw    %ds
    popw    %ax
    ret

put_hex_word_field:
    call    put_field_name
    pushw   %ax
    movb    %ah, %al
    call    put_hex_byte
    popw    %ax
    jmp     put_hex_byte

put_hex_byte_field:
    call    put_field_name
put_hex_byte:
    pushw   %ax
    shrb    $4, %al
    call    put_hex_digit
    popw    %ax
put_hex_digit:
    pushw   %ax
    andb    $0x0F, %al
    addb    $'0', %al
    cmpb    $'9', %al
    jbe     47f
    addb    $'A' - '9' - 1, %al
47: stosb
    popw    %ax
    ret

field_names:
    .asciz  "ffunc"
    .asciz  "aal"
    .asciz  "bbx"
    .asciz  "kcx"
    .asciz  "ddx"
    .asciz  "vdrive"
    .asciz  "nanswer"
    .asciz  "caction"
    .asciz  "xax"
s_exit:     .asciz "exit "
s_type:     .asciz " type "
s_calls:    .asciz "calls "
s_current:  .asciz "current "
s_cwd:      .asciz "cwd "
s_fired:    .asciz "fired "
s_none:     .asciz "none"
s_path:     .asciz "path "
s_trace:    .asciz "trace"
usage:
    .ascii  "FAULT21 T | C N E [A] | E N CODE | R FILE\r\n$"

    .bss
command:    .space 1
installed:  .space 1
resident:   .space 2
file_name:  .space 2
previous:   .space 2
text:       .space 8192

    .section .note.GNU-stack, "", @progbits
