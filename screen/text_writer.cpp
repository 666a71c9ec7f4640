// The attributed text writer, the palette loader and the start-up repair of
// the BIOS row count.
#include "screen/text_writer.h"

#include "platform/machine.h"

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
