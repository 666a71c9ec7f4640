// The attributed text writer: every text on the screen goes through WriteAt.
// A NUL in the text switches between the normal and highlight attribute, a
// carriage return continues on the next row at the starting column.
#pragma once
#include "platform/console.h"
#include "platform/counted_string.h"

// The console does the marks itself: one call a field.
__attribute__((always_inline)) inline void WriteAtChars(int16_t column, int16_t row,
                                                        const char* text, uint8_t length,
                                                        uint8_t normal, uint8_t highlight) {
    ConsoleWriteMarked(column, row, text, length, (uint16_t)(normal | highlight << 8));
}
// Inlined: a call less for every field of the screen refresh.
template <int N>
__attribute__((always_inline)) inline void WriteAt(int16_t column, int16_t row,
                                                   const CountedString<N>& text, uint8_t normal,
                                                   uint8_t highlight) {
    WriteAtChars(column, row, text.text, text.len, normal, highlight);
}
template <size_t K>
__attribute__((always_inline)) inline void WriteAt(int16_t column, int16_t row,
                                                   const char (&lit)[K], uint8_t normal,
                                                   uint8_t highlight) {
    WriteAtChars(column, row, lit, (uint8_t)(K - 1), normal, highlight);
}

// Length 17: 16 registers and the border; any other length is ignored.
void SetPaletteChars(const char* registers, uint8_t length);
template <int N>
inline void SetPalette(const CountedString<N>& palette) {
    SetPaletteChars(palette.text, palette.len);
}
void InitScreenRows();                  // repairs the BIOS row byte (0040:0084)
