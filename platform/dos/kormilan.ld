/* KORMILAN.COM: one flat segment, loaded by DOS at offset 100h behind the
   PSP. Code, constants and data are in the file; .bss and the run storage
   follow, zeroed by the start code; the stack grows down from the top of the
   segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* Nothing runs dynamic initialisers: there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor; keep every global constant-initialised")
    __file_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __start_kstate = .;
        *(kstate)
        __stop_kstate = .;
        . = ALIGN(2);
        __bss_end = .;
    }
    ASSERT(__bss_end <= 0x10000 - STACK_BYTES, "KORMILAN.COM does not fit its segment with its stack")

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.* .gnu.*)
    }
}
