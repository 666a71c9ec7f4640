// Raised frames: the lit top and left in LightAttr, the shaded right and
// bottom in ShadeAttr, each line one WriteAt with a NUL where the attribute
// changes from light to shade.
#include "screen/frame.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "screen/text_writer.h"
#include "services/format.h"

namespace {

const char TopLeft = (char)0xDA;
const char TopRight = (char)0xBF;
const char BottomLeft = (char)0xC0;
const char BottomRight = (char)0xD9;
const char Edge = (char)0xC4;
const char Side = (char)0xB3;

const uint8_t AlignCentre = 3;
const uint8_t AlignLeft = 12;
const uint8_t AlignRight = 18;

Text EdgeRun(uint8_t count) {
    Text one;
    one.len = 1;
    one.text[0] = Edge;
    return RepeatText(one, count);
}

}  // namespace

// The flags word selects the style; only the raised style exists, so it is
// drawn whatever the flags say.
void DrawFrame(uint16_t flags, uint16_t colours, int16_t x, int16_t y,
               int16_t width, int16_t height, const Text& title) {
    (void)flags;
    ConsoleSetWindow(1, 1, BdaReadByte(kBdaColumns),
                     (int16_t)(BdaReadByte(kBdaRowsMinusOne) + 1));

    const uint8_t frameAttr = (uint8_t)(colours >> 8);
    const uint8_t shadeAttr = (uint8_t)((frameAttr & 0xF0) | ((colours >> 4) & 0x0F));
    const uint8_t lightAttr = (uint8_t)((frameAttr & 0xF0) | (colours & 0x0F));
    const int16_t x2 = (int16_t)(x + width - 1);
    const int16_t y2 = (int16_t)(y + height - 1);
    const uint8_t inner = width > 2 ? (uint8_t)(width - 2) : 0;

    Text line;
    TextClear(line);
    TextAddChar(line, TopLeft);
    TextAdd(line, EdgeRun(inner));
    TextAddChar(line, 0);
    TextAddChar(line, TopRight);
    WriteAt(x, y, line, lightAttr, shadeAttr);

    TextClear(line);
    TextAddChar(line, Side);
    TextAdd(line, Spaces(inner));
    TextAddChar(line, 0);
    TextAddChar(line, Side);
    for (int16_t r = (int16_t)(y + 1); r <= (int16_t)(y2 - 1); ++r)
        WriteAt(x, r, line, lightAttr, shadeAttr);

    TextClear(line);
    TextAddChar(line, BottomLeft);
    TextAddChar(line, 0);
    TextAdd(line, EdgeRun(inner));
    TextAddChar(line, BottomRight);
    WriteAt(x, y2, line, lightAttr, shadeAttr);

    Text caption = Trim(title);
    if (caption.len == 0) return;
    uint8_t align = AlignCentre;
    if ((uint8_t)caption.text[0] < 0x20) {
        // The alignment code goes; a code other than the three known ones
        // is dropped and the title centred.
        align = (uint8_t)caption.text[0];
        TextSetChars(caption, caption.text + 1, caption.len - 1);
    }
    const int16_t length = caption.len;
    int16_t start;
    if (align == AlignLeft)
        start = (int16_t)(x + 2);
    else if (align == AlignRight)
        start = (int16_t)(x2 - length - 1);
    else
        start = (int16_t)((x + x2) / 2 - length / 2);
    WriteAt(start, y, caption, frameAttr, lightAttr);
}
