// Clock, keyboard and time texts. The clock reads the BIOS tick count and the
// DOS time; the keyboard side goes through the console's two key operations,
// the BIOS key status and DOS standard input. Nothing is kept between calls.
#include "services/clock.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "services/format.h"

namespace {

const int32_t TicksPerHour = 65520;   // 18.2 ticks a second
const int32_t TicksPerMinute = 1092;
const uint8_t EscCode = 0x1B;
const uint8_t KeyboardPort = 0x60;
const uint8_t TypematicCommand = 0xF3;
const uint8_t FastestTypematic = 0x00;   // 250 ms delay, 30 characters a second

}  // namespace

int32_t ReadTicks() { return (int32_t)BiosReadTicks(); }

// Only one midnight is put right: a start more than a day back gives the
// difference less whole days.
int32_t TicksSince(int32_t start) {
    int32_t passed = (int32_t)((uint32_t)ReadTicks() - (uint32_t)start);
    if (passed < 0) passed += TicksPerDay;
    return passed;
}

namespace {

// Adds v as FormatZeroPadded(v, 2) writes it: at least two digits.
void AddTwoDigits(CountedString<11>& t, uint8_t v) {
    if (v >= 100) TextAddChar(t, (char)('0' + v / 100));
    TextAddChar(t, (char)('0' + v / 10 % 10));
    TextAddChar(t, (char)('0' + v % 10));
}

}  // namespace

// The texts of the four fields are put straight into the clock text, which
// keeps the first 11 characters of them as it would of the whole.
CountedString<11> ClockText() {
    DosTime now;
    DosGetTime(&now);
    CountedString<11> clock;
    TextClear(clock);
    AddTwoDigits(clock, now.hour);
    TextAddChar(clock, ':');
    AddTwoDigits(clock, now.minute);
    TextAddChar(clock, ':');
    AddTwoDigits(clock, now.second);
    TextAddChar(clock, '.');
    AddTwoDigits(clock, now.hundredths);
    return clock;
}

// Hours of 65520 ticks, minutes of 1092 ticks and seconds of 18.2 ticks; the
// seconds are R * 10 / 182, the whole part of R / 18.2 without rounding error.
Text ElapsedText(int32_t start) {
    int32_t rest = TicksSince(start);
    const int32_t hours = rest / TicksPerHour;
    rest -= hours * TicksPerHour;
    const int32_t minutes = rest / TicksPerMinute;
    rest -= minutes * TicksPerMinute;
    const int32_t seconds = rest * 10 / 182;
    Text t = FormatLong(hours, 2);
    TextAddChar(t, ':');
    TextAdd(t, FormatZeroPadded(minutes, 2));
    TextAddChar(t, ':');
    TextAdd(t, FormatZeroPadded(seconds, 2));
    return t;
}

// The key stays in the buffer. When only the console's held scan code is
// waiting, the BIOS has nothing and the code counts as FFh, never Esc.
bool EscWaiting() {
    if (!ConsoleKeyPressed()) return false;
    uint16_t key = 0;
    const uint8_t code = BiosKeyStatus(&key) ? (uint8_t)(key & 0xFF) : 0xFF;
    return code == EscCode;
}

CountedString<2> ReadKeyText() {
    CountedString<2> key;
    TextClear(key);
    const char first = (char)ConsoleReadKey();
    TextAddChar(key, first);
    if (first == 0) TextAddChar(key, (char)ConsoleReadKey());
    return key;
}

void FlushKeys() {
    while (DosInputReady()) DosReadCharNoEcho();
}

// The pause between command and parameter is a bare count of 65536 loop turns
// (a 16-bit counter from 0 round to 0); the empty asm keeps the compiler from
// dropping the loop. Whether the keyboard took the command is not asked.
void SetKeyboardRate() {
    PortWrite(KeyboardPort, TypematicCommand);
    uint16_t turns = 0;
    do {
        __asm__ __volatile__("");
        --turns;
    } while (turns != 0);
    PortWrite(KeyboardPort, FastestTypematic);
}
