// The emulated PC: BIOS video (INT 10h): the text screen, the cursor,
// scrolling, the palette and the video mode, and the triggers that the
// screen's writes fire.
#include "platform/emu/emu_machine.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace emu;

namespace {

void ScrollUp(EmuPc& pc, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
              uint8_t bottom, uint8_t right) {
    if (right > 79) right = 79;
    if (bottom > 24) bottom = 24;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = (uint8_t)height;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint8_t* cell = &pc.vram[(r * 80 + c) * 2];
            int from = r + lines;
            if (from <= bottom) {
                const uint8_t* src = &pc.vram[(from * 80 + c) * 2];
                cell[0] = src[0];
                cell[1] = src[1];
            } else {
                cell[0] = ' ';
                cell[1] = attr;
            }
        }
    }
}

void FireTriggers(EmuPc& pc) {
    for (EmuTrigger& t : pc.triggers) {
        if (t.fired) continue;
        bool hit = false;
        if (t.afterCharWrites) hit = pc.charWrites >= t.afterCharWrites;
        else if (!t.whenText.empty()) hit = pc.FindOnRow(pc.cursorRow + 1, t.whenText) > 0;
        if (!hit) continue;
        t.fired = true;
        if (t.pressBreak) pc.breakFlag = true;
        for (uint16_t k : t.keys) pc.PushKey(k);
    }
}

}  // namespace

namespace emu {

void Teletype(EmuPc& pc, uint8_t ch) {
    switch (ch) {
    case 7: ++pc.beeps; return;
    case 8: if (pc.cursorColumn) --pc.cursorColumn; return;
    case 13: pc.cursorColumn = 0; return;
    case 10: break;
    default:
        pc.vram[(pc.cursorRow * 80 + pc.cursorColumn) * 2] = ch;
        if (++pc.cursorColumn < 80) return;
        pc.cursorColumn = 0;
        break;
    }
    if (pc.cursorRow < 24) ++pc.cursorRow;
    else ScrollUp(pc, 1, pc.vram[(24 * 80 + pc.cursorColumn) * 2 + 1], 0, 0, 24, 79);
}

}  // namespace emu

void BiosSetCursor(uint8_t row, uint8_t column) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.cursorRow = row;
    pc.cursorColumn = column;
}

void BiosGetCursor(uint8_t* row, uint8_t* column) {
    EmuPc& pc = Pc();
    Step(pc);
    *row = pc.cursorRow;
    *column = pc.cursorColumn;
}

namespace {

__attribute__((noinline)) void WriteCharAttr(EmuPc& pc, uint8_t ch, uint8_t attr) {
    Step(pc);
    ++pc.charWrites;
    if (!ResidentTakes(pc, ch)) {
        if (pc.cursorRow < 25 && pc.cursorColumn < 80) {
            uint8_t* cell = &pc.vram[(pc.cursorRow * 80 + pc.cursorColumn) * 2];
            cell[0] = ch;
            cell[1] = attr;
        } else {
            ++pc.offScreenWrites;
        }
    }
    if (!pc.triggers.empty()) FireTriggers(pc);
}

// Whether nothing watches the screen's single calls: no resident Chinese
// system reads the writes, no trigger waits for them, neither the timer nor a
// call budget counts them. Then a write may take the short way, which does
// what the full one would.
inline bool NothingWatches(const EmuPc* pc) {
    return pc && (pc->chineseDialect | pc->callsPerTick | pc->callBudget) == 0 &&
           pc->triggers.empty();
}

}  // namespace

// Every character of the screen comes through here.
void BiosWriteCharAttr(uint8_t ch, uint8_t attr) {
    EmuPc* pc = EmuCurrent;
    if (__builtin_expect(NothingWatches(pc), 1)) {
        ++pc->charWrites;
        const size_t row = pc->cursorRow, column = pc->cursorColumn;
        if (row < 25 && column < 80) {
            uint8_t* cell = pc->vram + row * 160 + column * 2;
            cell[0] = ch;
            cell[1] = attr;
        } else {
            ++pc->offScreenWrites;
        }
        return;
    }
    WriteCharAttr(Pc(), ch, attr);
}

namespace {

// Cells of a row: each character with the attribute after it. Where the host
// has SSE2 the characters are interleaved with copies of the attribute in
// whole pieces, sixteen, eight or four at a time, the last piece overlapping
// what is stored already; one to three characters are the first, middle and
// last (the same cell twice where there are fewer).
#if defined(__SSE2__)
inline void StoreCells16(uint8_t* cell, const uint8_t* chars, __m128i attrs) {
    const __m128i c = _mm_loadu_si128((const __m128i*)chars);
    _mm_storeu_si128((__m128i*)cell, _mm_unpacklo_epi8(c, attrs));
    _mm_storeu_si128((__m128i*)(cell + 16), _mm_unpackhi_epi8(c, attrs));
}

inline void StoreCells8(uint8_t* cell, const uint8_t* chars, __m128i attrs) {
    _mm_storeu_si128((__m128i*)cell,
                     _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)chars), attrs));
}

inline void StoreCells4(uint8_t* cell, const uint8_t* chars, __m128i attrs) {
    int four;
    memcpy(&four, chars, 4);
    _mm_storel_epi64((__m128i*)cell, _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), attrs));
}
#endif

inline void StoreCells(uint8_t* cell, const uint8_t* chars, size_t count, uint8_t attr) {
#if defined(__SSE2__)
    // Sixteen copies of the attribute: four in a word, the word four times.
    const __m128i attrs = _mm_shuffle_epi32(_mm_cvtsi32_si128((int)(attr * 0x01010101u)), 0);
    if (count >= 16) {
        for (size_t i = 0; i + 16 < count; i += 16) StoreCells16(cell + 2 * i, chars + i, attrs);
        StoreCells16(cell + 2 * (count - 16), chars + count - 16, attrs);
        return;
    }
    if (count >= 8) {
        StoreCells8(cell, chars, attrs);
        StoreCells8(cell + 2 * (count - 8), chars + count - 8, attrs);
        return;
    }
    if (count >= 4) {
        StoreCells4(cell, chars, attrs);
        StoreCells4(cell + 2 * (count - 4), chars + count - 4, attrs);
        return;
    }
    const size_t middle = count / 2, last = count - 1;
    cell[0] = chars[0];
    cell[1] = attr;
    cell[2 * middle] = chars[middle];
    cell[2 * middle + 1] = attr;
    cell[2 * last] = chars[last];
    cell[2 * last + 1] = attr;
#else
    for (const uint8_t* const end = chars + count; chars != end; cell += 2) {
        cell[0] = *chars++;
        cell[1] = attr;
    }
#endif
}

// The row as single calls, for whatever watches them.
__attribute__((noinline)) void WriteCharsOneByOne(uint8_t row, uint8_t column,
                                                  const uint8_t* chars, uint16_t count,
                                                  uint8_t attr, bool cursorThere) {
    for (uint16_t i = 0; i < count; ++i) {
        if (i != 0 || !cursorThere) BiosSetCursor(row, (uint8_t)(column + i));
        BiosWriteCharAttr(chars[i], attr);
    }
}

}  // namespace

// The refresh's rows come through here. With nothing to watch the single
// calls, a row that fits the screen, starting where the cursor is when the
// caller says so, is stored at once, as the loop of cursor sets and writes
// would leave it.
void BiosWriteCharsAt(uint8_t row, uint8_t column, const uint8_t* chars, uint16_t count,
                      uint8_t attr, bool cursorThere) {
    EmuPc* pc = EmuCurrent;
    if (__builtin_expect(NothingWatches(pc) && count != 0 && row < 25 &&
                             column + count <= 80 &&
                             (!cursorThere ||
                              (pc->cursorRow == row && pc->cursorColumn == column)), 1)) {
        pc->charWrites += count;
        StoreCells(pc->vram + (size_t)row * 160 + (size_t)column * 2, chars, count, attr);
        pc->cursorRow = row;
        pc->cursorColumn = (uint8_t)(column + count - 1);
        return;
    }
    WriteCharsOneByOne(row, column, chars, count, attr, cursorThere);
}

void BiosTeletype(uint8_t ch) {
    EmuPc& pc = Pc();
    Step(pc);
    ++pc.charWrites;
    if (pc.cursorRow < 25 && pc.cursorColumn < 80) Teletype(pc, ch);
    else ++pc.offScreenWrites;
    if (!pc.triggers.empty()) FireTriggers(pc);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
    EmuPc& pc = Pc();
    Step(pc);
    ScrollUp(pc, lines, attr, top, left, bottom, right);
}

void BiosSetPalette(const uint8_t registers[17]) {
    EmuPc& pc = Pc();
    Step(pc);
    memcpy(pc.palette, registers, 17);
    pc.paletteSet = true;
}

uint8_t BiosGetVideoMode() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.videoMode;
}

void BiosSetVideoMode(uint8_t mode) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.videoMode = mode & 0x7F;
    pc.bda[0x49] = pc.videoMode;
    if (!(mode & 0x80))
        for (int i = 0; i < 2000; ++i) {
            pc.vram[i * 2] = ' ';
            pc.vram[i * 2 + 1] = 0x07;
        }
    pc.cursorRow = pc.cursorColumn = 0;
}

// --- the screen as the tests inspect it ----------------------------------------

char EmuPc::CharAt(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return (char)vram[((row - 1) * 80 + column - 1) * 2];
}

uint8_t EmuPc::AttrAt(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return vram[((row - 1) * 80 + column - 1) * 2 + 1];
}

std::string EmuPc::RowText(int row) const {
    std::string s;
    if (row < 1 || row > 25) return s;
    s.reserve(80);
    for (int c = 0; c < 80; ++c) s += (char)vram[((row - 1) * 80 + c) * 2];
    return s;
}

std::string EmuPc::ScreenText() const {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += RowText(r) + (r < 25 ? "\n" : "");
    return s;
}

int EmuPc::FindOnRow(int row, const std::string& text) const {
    size_t at = RowText(row).find(text);
    return at == std::string::npos ? 0 : (int)at + 1;
}
