// The text console, written once over the BIOS primitives of machine.h:
// a cursor, a current attribute and a clipping window. Every character goes
// through BIOS function 09h; nothing writes into video memory. Positions are
// 1-based; ConsoleGoto is relative to the window's top-left corner.
// Every output and key read checks for Ctrl-Break first: when it was pressed
// the keyboard buffer is emptied, "^C" and a line break are written and the
// program ends with exit code 255.
#pragma once
#include "platform/counted_string.h"

extern uint8_t CurrentAttr;  // attribute of written characters and of blanks from clear/scroll

// Start-up: sets video mode 3 unless the mode is a text mode (0-3, 7); takes
// the screen size from the BIOS data area; window = whole screen; cursor read
// from the BIOS.
void ConsoleStart();
void ConsoleClear();
void ConsoleSetWindow(int16_t left, int16_t top, int16_t right, int16_t bottom);
void ConsoleGoto(int16_t column, int16_t row);
void ConsoleWriteChars(const char* s, uint16_t count);
// The attributed text of WriteAt (screen/text_writer.h) at a window position:
// a NUL switches between the normal and highlight attribute, a carriage
// return continues on the next row at the starting column; each piece
// between the marks is one write, in its attribute, at the goto's position.
// Done here, next to the cursor, so that a screen field costs one call.
// The attributes: normal in the low byte, highlight in the high byte. The
// current attribute is the same afterwards.
void ConsoleWriteMarked(int16_t column, int16_t row, const char* text, uint8_t length,
                        uint16_t attributes);
template <int N>
inline void ConsoleWrite(const CountedString<N>& s) { ConsoleWriteChars(s.text, s.len); }
template <size_t K>
inline void ConsoleWrite(const char (&lit)[K]) { ConsoleWriteChars(lit, (uint16_t)(K - 1)); }
void ConsoleWriteLine(const char* s, uint16_t count);    // the text, then CR LF
template <int N>
inline void ConsoleWriteLine(const CountedString<N>& s) { ConsoleWriteLine(s.text, s.len); }
template <size_t K>
inline void ConsoleWriteLine(const char (&lit)[K]) { ConsoleWriteLine(lit, (uint16_t)(K - 1)); }

// Every goto and write leaves the BIOS cursor at the console's cursor; while
// the cursor is held, they move the BIOS cursor only to where a character is
// written, and the release puts it at the console's cursor. An update of
// many fields so makes no cursor set that no character needs; the cells and
// the writes that make them are the same.
void ConsoleHoldCursor();
void ConsoleReleaseCursor();

// Window-relative cursor (1-based) and the window, for callers and tests.
int16_t ConsoleCursorColumn();
int16_t ConsoleCursorRow();

bool ConsoleKeyPressed();   // a held scan code, or a key waiting at the BIOS
uint8_t ConsoleReadKey();   // held scan code, else BIOS read; extended keys in two calls; Ctrl-Break gives 03h
void ConsoleCheckBreak();   // the Ctrl-Break check every output and key read makes
