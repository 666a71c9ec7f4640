// The emulated PC's text screen shown on a terminal: code page 437 characters
// as UTF-8, attributes as 24-bit colours computed from the palette registers.
#pragma once
#include <stdint.h>
#include <string>

// The default EGA palette registers 0..15 (what a PC shows before a program
// loads its own).
extern const uint8_t kDefaultEgaPalette[16];

// UTF-8 text of a code page 437 character; NUL shows as a blank.
const char* Cp437Utf8(uint8_t ch);
// Its Unicode code point.
uint16_t Cp437Unicode(uint8_t ch);
// A plain ASCII stand-in for it (lines and corners as - | +, blocks as #),
// for a terminal that cannot show UTF-8.
char Cp437Ascii(uint8_t ch);

// 24-bit colour (0xRRGGBB) of a 6-bit EGA colour value: bits 0, 1, 2 are blue,
// green and red at two thirds, bits 3, 4, 5 at one third.
uint32_t EgaColour(uint8_t value);

// The 80 x 25 screen (4000 bytes: character, attribute per cell, row by row)
// as terminal text: one line per row, colours set by ANSI 24-bit escapes and
// reset at the end of every row. palette holds the 16 registers in use.
std::string RenderScreen(const uint8_t vram[4000], const uint8_t palette[16]);
// The screen as plain UTF-8 text: 25 lines, trailing blanks dropped.
std::string ScreenPlainText(const uint8_t vram[4000]);
