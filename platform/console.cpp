// The text console over the BIOS video and keyboard services.
//
// The console keeps its own cursor and window (absolute, 0-based inside this
// file; 1-based and window-relative at its interface) and every character
// goes through BIOS function 09h at the BIOS cursor. Function 09h writes
// where the BIOS cursor is, so the BIOS cursor is moved to the console's
// cursor before a write whenever it is elsewhere; the position the BIOS
// cursor was last set to is remembered, so that a character costs one 09h
// call and at most one cursor set.
#include "platform/console.h"

#include "platform/machine.h"
#include "run/exit_codes.h"

uint8_t CurrentAttr RUN_STORAGE;

namespace {

// Screen size and window; 0-based, inclusive.
uint8_t ScreenColumns RUN_STORAGE;
uint8_t ScreenRows RUN_STORAGE;
uint8_t WinLeft RUN_STORAGE;
uint8_t WinTop RUN_STORAGE;
uint8_t WinRight RUN_STORAGE;
uint8_t WinBottom RUN_STORAGE;
// The window's last offsets from its top-left corner (WinRight - WinLeft and
// WinBottom - WinTop), against which every goto is tested.
uint8_t WinLastAcross RUN_STORAGE;
uint8_t WinLastDown RUN_STORAGE;

// The console's cursor, absolute and 0-based.
uint8_t CursorColumn RUN_STORAGE;
uint8_t CursorRow RUN_STORAGE;

// Where the BIOS cursor was last put; valid only while BiosCursorKnown.
bool BiosCursorKnown RUN_STORAGE;
uint8_t BiosCursorColumn RUN_STORAGE;
uint8_t BiosCursorRow RUN_STORAGE;

// The scan code of an extended key that ConsoleReadKey has not delivered yet.
bool ScanHeld RUN_STORAGE;
uint8_t HeldScan RUN_STORAGE;

bool Started RUN_STORAGE;

// Between ConsoleHoldCursor and ConsoleReleaseCursor.
bool CursorHeld RUN_STORAGE;

// The end on Ctrl-Break: "^C", a line break and kExitBreak.
[[noreturn]] void EndOnBreak() {
    // Empty the BIOS keyboard buffer: head := tail.
    uint16_t tail = BdaReadWord(kBdaKeyboardTail);
    BdaWrite(kBdaKeyboardHead, &tail, 2);
    ScanHeld = false;
    CursorHeld = false;
    ConsoleWriteLine("^C");
    ProgramExit(kExitBreak);
}

__attribute__((always_inline)) inline void EnsureStarted() {
    if (!Started) ConsoleStart();
}

void SyncBiosCursor() {
    if (BiosCursorKnown && BiosCursorRow == CursorRow && BiosCursorColumn == CursorColumn)
        return;
    BiosSetCursor(CursorRow, CursorColumn);
    BiosCursorRow = CursorRow;
    BiosCursorColumn = CursorColumn;
    BiosCursorKnown = true;
}

void NextLine() {
    if (CursorRow < WinBottom) {
        ++CursorRow;
    } else {
        BiosScrollUp(1, CurrentAttr, WinTop, WinLeft, WinBottom, WinRight);
    }
}

// The control characters: bell, backspace, line feed and carriage return.
void PutControl(uint8_t ch) {
    switch (ch) {
    case 7:
        BiosTeletype(7);
        return;
    case 8:
        if (CursorColumn > WinLeft) --CursorColumn;
        return;
    case 10:
        NextLine();
        return;
    default:   // 13
        CursorColumn = WinLeft;
        return;
    }
}

// Bell, backspace, line feed and carriage return: bits 7, 8, 10 and 13 of a
// mask of the characters 0 to 13.
const uint16_t ControlCharacters = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

// Whether the character is in the mask; the first test settles every
// printable character.
inline bool InMask(uint8_t ch, uint16_t mask) { return ch <= 13 && ((mask >> ch) & 1) != 0; }

// The first character from p on, before end, that is in the mask (or end).
// Characters up to 13 are rare in what is written, so whole machine words
// are passed over while none of their bytes is below 14: (w - 14 * ones)
// & ~w has a byte's high bit set only if some byte of w is below 14 (a
// borrow only spreads from such a byte). From the first word that has one,
// the characters are looked at one by one.
const uint8_t* FindInMask(const uint8_t* p, const uint8_t* const end, uint16_t mask) {
    typedef unsigned long Word;   // a register: 4 bytes on DOS, 8 on Linux
    const Word ones = ~(Word)0 / 255;
    for (size_t left = (size_t)(end - p); left >= sizeof(Word); left -= sizeof(Word)) {
        Word w;
        __builtin_memcpy(&w, p, sizeof w);
        if (((w - ones * 14) & ~w & ones * 128) != 0) break;
        p += sizeof w;
    }
    while (p != end && !InMask(*p, mask)) ++p;
    return p;
}

// Writes the ordinary characters from p up to end or the first character
// of the mask (the control characters and any stops), and returns where it
// stopped. On each row of the window, the first one gets a cursor set unless
// the BIOS cursor is there already, and every further one gets its own
// (function 09h leaves the BIOS cursor behind): the platform makes a row's
// calls in one go, and the bookkeeping is done once a row.
const uint8_t* PutPlainRun(const uint8_t* p, const uint8_t* const end, uint16_t mask) {
    while (p != end) {
        const uint8_t column = CursorColumn;
        const uint16_t room = column <= WinRight ? (uint16_t)(WinRight - column + 1) : 1;
        const uint8_t* const rowEnd = (uint16_t)(end - p) < room ? end : p + room;
        const uint8_t* const q = FindInMask(p, rowEnd, mask);
        if (q == p) break;
        const uint8_t count = (uint8_t)(q - p);
        BiosWriteCharsAt(CursorRow, column, p, count, CurrentAttr,
                         BiosCursorKnown && BiosCursorRow == CursorRow &&
                             BiosCursorColumn == column);
        const uint8_t last = (uint8_t)(column + count - 1);
        BiosCursorKnown = true;
        BiosCursorRow = CursorRow;
        BiosCursorColumn = last;
        if (last < WinRight) {
            CursorColumn = (uint8_t)(last + 1);
        } else {
            CursorColumn = WinLeft;
            NextLine();
        }
        p = q;
    }
    return p;
}

// The console's cursor to a window position (1-based); a position outside
// the window leaves it where it is.
void MoveCursor(int16_t column, int16_t row) {
    // Below 1 the offsets wrap round to large numbers, outside any window.
    const uint16_t across = (uint16_t)(column - 1), down = (uint16_t)(row - 1);
    if (across > WinLastAcross || down > WinLastDown) return;
    CursorColumn = (uint8_t)(WinLeft + across);
    CursorRow = (uint8_t)(WinTop + down);
    if (!CursorHeld) SyncBiosCursor();
}

// One write: the break check, the characters from p up to end or the first
// of the stops (not written), and the BIOS cursor put at the console's
// unless it is held. Returns where it stopped.
const uint8_t* PutPiece(const uint8_t* p, const uint8_t* const end, uint16_t stops) {
    if (TakeBreakFlag()) EndOnBreak();   // ConsoleCheckBreak without a call
    const uint16_t mask = (uint16_t)(ControlCharacters | stops);
    for (;;) {
        p = PutPlainRun(p, end, mask);
        if (p == end || InMask(*p, stops)) break;
        PutControl(*p++);
    }
    if (!CursorHeld) SyncBiosCursor();
    return p;
}

// The marks of ConsoleWriteMarked: NUL and carriage return.
const uint16_t Marks = (1u << 0) | (1u << 13);

// Whether one of the count characters from p is below 14 (a mark or a
// control character), a machine word at a time as in FindInMask; the last
// word ends at the last character, overlapping the one before it.
inline bool AnyBelow14(const uint8_t* p, uint8_t count) {
    typedef unsigned long Word;
    const Word ones = ~(Word)0 / 255;
    if (count < sizeof(Word)) {
        for (const uint8_t* const end = p + count; p != end; ++p)
            if (*p < 14) return true;
        return false;
    }
    const uint8_t* const last = p + (count - sizeof(Word));
    Word seen = 0, w;
    for (; p < last; p += sizeof w) {
        __builtin_memcpy(&w, p, sizeof w);
        seen |= (w - ones * 14) & ~w;
    }
    __builtin_memcpy(&w, last, sizeof w);
    seen |= (w - ones * 14) & ~w;
    return (seen & ones * 128) != 0;
}

// The text piece by piece from the goto's position: a piece ends at a NUL
// (which toggles the highlight) or a carriage return (which moves down one
// row to the starting column), and each piece is one write up to its mark.
// The search never looks past the text's length, so a text of full capacity
// without marks is simply written whole. Kept out of ConsoleWriteMarked, so
// that the common field does not pay for this one's registers.
__attribute__((noinline)) void PutMarkedPieces(int16_t column, int16_t row, const uint8_t* p,
                                               const uint8_t* const end, uint16_t attributes) {
    EnsureStarted();
    const uint8_t normal = (uint8_t)attributes, highlight = (uint8_t)(attributes >> 8);
    const uint8_t saved = CurrentAttr;
    bool highlighted = false;
    for (;;) {
        MoveCursor(column, row);
        while (p != end && *p != 13) {
            if (*p == 0) {
                highlighted = !highlighted;
                ++p;
            } else {
                CurrentAttr = highlighted ? highlight : normal;
                p = PutPiece(p, end, Marks);
            }
        }
        if (p == end) break;
        ++p;   // the carriage return
        ++row;
    }
    CurrentAttr = saved;
}

}  // namespace

void ConsoleStart() {
    Started = true;
    uint8_t mode = BiosGetVideoMode();
    if (!(mode <= 3 || mode == 7)) BiosSetVideoMode(3);

    uint8_t columns = BdaReadByte(kBdaColumns);
    if (columns == 0) columns = 80;
    uint8_t lastRow = BdaReadByte(kBdaRowsMinusOne);
    uint8_t rows = (lastRow >= 24 && lastRow <= 60) ? (uint8_t)(lastRow + 1) : 25;
    ScreenColumns = columns;
    ScreenRows = rows;
    WinLeft = 0;
    WinTop = 0;
    WinRight = (uint8_t)(columns - 1);
    WinBottom = (uint8_t)(rows - 1);
    WinLastAcross = WinRight;
    WinLastDown = WinBottom;

    uint8_t row = 0, column = 0;
    BiosGetCursor(&row, &column);
    CursorRow = row <= WinBottom ? row : WinBottom;
    CursorColumn = column <= WinRight ? column : WinRight;
    BiosCursorRow = row;
    BiosCursorColumn = column;
    BiosCursorKnown = true;
    ScanHeld = false;
}

void ConsoleClear() {
    EnsureStarted();
    // Scrolling the whole height blanks the window (as function 06h with 0 lines).
    BiosScrollUp((uint8_t)(WinBottom - WinTop + 1), CurrentAttr, WinTop, WinLeft,
                 WinBottom, WinRight);
    CursorColumn = WinLeft;
    CursorRow = WinTop;
    SyncBiosCursor();
}

void ConsoleSetWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    EnsureStarted();
    if (left < 1 || top < 1 || left > right || top > bottom) return;
    if (right > ScreenColumns || bottom > ScreenRows) return;
    WinLeft = (uint8_t)(left - 1);
    WinTop = (uint8_t)(top - 1);
    WinRight = (uint8_t)(right - 1);
    WinBottom = (uint8_t)(bottom - 1);
    WinLastAcross = (uint8_t)(right - left);
    WinLastDown = (uint8_t)(bottom - top);
    CursorColumn = WinLeft;
    CursorRow = WinTop;
    SyncBiosCursor();
}

void ConsoleGoto(int16_t column, int16_t row) {
    EnsureStarted();
    MoveCursor(column, row);
}

// The common field, on one row short of the window's right edge and without
// marks or control characters, is one write in the normal attribute: the
// goto, the break check and the row's characters, as PutMarkedPieces would
// make them, with the bookkeeping of PutPlainRun where the cursor stays on
// the row. Nothing but this file sees the bookkeeping, so it is done before
// the write, which so needs nothing kept after it. The console's start is
// left to PutMarkedPieces.
void ConsoleWriteMarked(int16_t column, int16_t row, const char* text, uint8_t length,
                        uint16_t attributes) {
    const uint8_t* const p = (const uint8_t*)text;
    const uint16_t across = (uint16_t)(column - 1), down = (uint16_t)(row - 1);
    if (length == 0 && Started) {   // an empty field is a goto
        MoveCursor(column, row);
        return;
    }
    if (!Started || length == 0 || (unsigned)across + length > WinLastAcross ||
        down > WinLastDown || AnyBelow14(p, length)) {
        PutMarkedPieces(column, row, p, p + length, attributes);
        return;
    }
    const uint8_t attr = (uint8_t)attributes;
    CursorColumn = (uint8_t)(WinLeft + across);
    CursorRow = (uint8_t)(WinTop + down);
    if (!CursorHeld) SyncBiosCursor();
    if (TakeBreakFlag()) {
        CurrentAttr = attr;   // the attribute the field's "^C" is written in
        EndOnBreak();
    }
    // Taken again rather than kept over the calls. BiosCursorKnown needs no
    // test: the start sets it and nothing clears it.
    const uint8_t first = CursorColumn, onRow = CursorRow;
    const bool there = BiosCursorRow == onRow && BiosCursorColumn == first;
    BiosCursorRow = onRow;
    BiosCursorColumn = (uint8_t)(first + length - 1);
    CursorColumn = (uint8_t)(first + length);
    BiosWriteCharsAt(onRow, first, p, length, attr, there);
    if (!CursorHeld) SyncBiosCursor();
}

void ConsoleHoldCursor() { CursorHeld = true; }

void ConsoleReleaseCursor() {
    CursorHeld = false;
    SyncBiosCursor();
}

void ConsoleWriteChars(const char* s, uint16_t count) {
    EnsureStarted();
    const uint8_t* const start = (const uint8_t*)s;
    PutPiece(start, start + count, 0);
}

void ConsoleWriteLine(const char* s, uint16_t count) {
    ConsoleWriteChars(s, count);
    ConsoleWriteChars("\r\n", 2);
}

int16_t ConsoleCursorColumn() {
    EnsureStarted();
    return (int16_t)(CursorColumn - WinLeft + 1);
}

int16_t ConsoleCursorRow() {
    EnsureStarted();
    return (int16_t)(CursorRow - WinTop + 1);
}

bool ConsoleKeyPressed() {
    if (ScanHeld) return true;
    uint16_t key = 0;
    return BiosKeyStatus(&key);
}

uint8_t ConsoleReadKey() {
    uint8_t result;
    if (ScanHeld) {
        ScanHeld = false;
        result = HeldScan;
    } else {
        uint16_t key = BiosReadKey();
        uint8_t character = (uint8_t)(key & 0xFF);
        uint8_t scan = (uint8_t)(key >> 8);
        result = character;
        if (character == 0) {
            if (scan == 0) {
                result = 3;   // Ctrl-Break's code
            } else {
                ScanHeld = true;
                HeldScan = scan;
            }
        }
    }
    ConsoleCheckBreak();
    return result;
}

void ConsoleCheckBreak() {
    if (TakeBreakFlag()) EndOnBreak();
}

