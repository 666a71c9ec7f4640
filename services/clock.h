// Clock, keyboard and time texts over the BIOS timer, DOS time and the console.
// 18.2 ticks make a second; a day has TicksPerDay ticks.
#pragma once
#include "platform/counted_string.h"
#include "platform/machine.h"

const int32_t TicksPerDay = 1573040;  // 1800B0h

int32_t ReadTicks();
int32_t TicksSince(int32_t start);
CountedString<11> ClockText();           // hh:mm:ss.cc, now
CountedString<11> ClockTextOf(const DosTime& time);
Text ElapsedText(int32_t start);         // h:mm:ss, hours right-aligned in two, since start
Text DurationText(int32_t ticks);        // the same for a number of ticks
bool EscWaiting();                       // Esc first in the keyboard buffer; the key stays
CountedString<2> ReadKeyText();          // one character, or NUL + scan code
void FlushKeys();                        // discards what waits at DOS standard input
void SetKeyboardRate();                  // typematic F3h, 00h through port 60h
