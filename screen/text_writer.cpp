// The attributed text writer, the palette loader and the start-up repair of
// the BIOS row count.
#include "screen/text_writer.h"

#include "platform/console.h"
#include "platform/machine.h"

// The marks: NUL and carriage return, as a mask for ConsoleWriteUntil.
const uint16_t Marks = (1u << 0) | (1u << 13);

// The text is written piece by piece: a piece ends at a NUL (which toggles
// the highlight) or a carriage return (which moves down one row to the
// starting column), and the console writes each piece up to its mark. The
// search never looks past the text's length, so a text of full capacity
// without marks is simply written whole.
void WriteAtChars(int16_t column, int16_t row, const char* text, uint8_t length,
                  uint8_t normal, uint8_t highlight) {
    const uint8_t saved = CurrentAttr;
    bool highlighted = false;
    ConsoleGoto(column, row);
    const char* const end = text + length;
    const char* at = text;
    while (at != end) {
        if (*at == 0) {
            highlighted = !highlighted;
            ++at;
        } else if (*at == 13) {
            ++row;
            ConsoleGoto(column, row);
            ++at;
        } else {
            CurrentAttr = highlighted ? highlight : normal;
            at += ConsoleWriteUntil(at, (uint16_t)(end - at), Marks);
        }
    }
    CurrentAttr = saved;
}

void SetPaletteChars(const char* registers, uint8_t length) {
    if (length != 17) return;
    BiosSetPalette((const uint8_t*)registers);
}

// A BIOS that does not keep the row byte (0040:0084) in 24..60 gets it from
// the regen buffer size: (size / columns) / 2 - 1.
void InitScreenRows() {
    const uint8_t lastRow = BdaReadByte(kBdaRowsMinusOne);
    if (lastRow >= 24 && lastRow <= 60) return;
    const uint8_t columns = BdaReadByte(kBdaColumns);
    if (columns == 0) return;   // no sensible repair without a column count
    const uint16_t regen = BdaReadWord(kBdaRegenSize);
    const uint16_t cells = (uint16_t)(regen / columns);
    BdaWriteByte(kBdaRowsMinusOne, (uint8_t)(cells / 2 - 1));
}
