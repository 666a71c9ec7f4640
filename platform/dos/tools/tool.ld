/* The small .COM tools: one segment at offset 100h, .bss behind the file. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text) *(.rodata*) *(.data) }
    .bss (NOLOAD) : { *(.bss) }
    resident_paragraphs = (. + 15) / 16;   /* the PSP and all of the tool */
    ASSERT(. <= 0xF000, "tool too large")
    /DISCARD/ : { *(.note*) *(.comment) }
}
