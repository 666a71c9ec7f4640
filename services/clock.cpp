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
const uint8_t ControllerStatusPort = 0x64;
const uint8_t InputBufferFull = 0x02;    // the controller has not taken the last byte
const uint8_t OutputBufferFull = 0x01;   // a byte from the keyboard waits
const uint8_t TypematicCommand = 0xF3;
const uint8_t FastestTypematic = 0x00;   // 250 ms delay, 30 characters a second

// The BIOS data area: the tick count, the keyboard ring's bounds and the
// keyboard flag the BIOS sets when the keyboard acknowledged a command.
const uint16_t BdaTickCount = 0x6C;
const uint16_t BdaRingBounds = 0x80;   // the ring's start and end offsets, two words
const uint16_t BdaKeyboardFlags3 = 0x97;
const uint8_t AcknowledgeReceived = 0x10;
const uint16_t DefaultRingStart = 0x1E;
const uint16_t DefaultRingEnd = 0x3E;

// How long the keyboard controller is waited for: a number of status reads,
// and at most two ticks, whichever ends first. Each status read is a bus
// cycle of about a microsecond on any PC, so a fast processor does not
// shorten the wait much.
const uint32_t ControllerPolls = 65536;
const int32_t ControllerTicks = 2;

}  // namespace

// The count is read from the BIOS data area, not through INT 1Ah: that call
// hands the midnight flag to its caller and clears it, and DOS, which asks
// the BIOS for the time itself, would then never learn that the date moved
// on. The timer interrupt may strike between the four bytes, so the count is
// read again until two readings agree.
int32_t ReadTicks() {
    uint32_t last = 0, now = 0;
    BdaRead(BdaTickCount, &last, 4);
    for (int tries = 0; tries < 4; ++tries) {
        BdaRead(BdaTickCount, &now, 4);
        if (now == last) break;
        last = now;
    }
    return (int32_t)now;
}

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

CountedString<11> ClockText() {
    DosTime now;
    DosGetTime(&now);
    return ClockTextOf(now);
}

// The texts of the four fields are put straight into the clock text, which
// keeps the first 11 characters of them as it would of the whole.
CountedString<11> ClockTextOf(const DosTime& now) {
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

Text ElapsedText(int32_t start) { return DurationText(TicksSince(start)); }

// Hours of 65520 ticks, minutes of 1092 ticks and seconds of 18.2 ticks; the
// seconds are R * 10 / 182, the whole part of R / 18.2 without rounding error.
Text DurationText(int32_t ticks) {
    int32_t rest = ticks;
    const int32_t hours = rest / TicksPerHour;
    rest -= hours * TicksPerHour;
    const int32_t minutes = rest / TicksPerMinute;
    rest -= minutes * TicksPerMinute;
    const int32_t seconds = rest * 10 / 182;
    Text t = FormatLong(hours, 2);
    TextAddChar(t, ':');
    TextAddZeroPadded(t, minutes, 2);
    TextAddChar(t, ':');
    TextAddZeroPadded(t, seconds, 2);
    return t;
}

// Every key waiting in the BIOS keyboard buffer is looked at, from its head
// to its tail, so that a stray key typed before Esc cannot hide it. Nothing
// is taken out. The ring's bounds come from the BIOS data area when they
// are sane, else the usual 1Eh to 3Eh.
bool EscWaiting() {
    uint16_t ends[2];
    BdaRead(kBdaKeyboardHead, ends, 4);
    uint16_t at = ends[0];
    const uint16_t tail = ends[1];
    if (at == tail) return false;
    uint16_t bounds[2];
    BdaRead(BdaRingBounds, bounds, 4);
    uint16_t start = bounds[0], end = bounds[1];
    if (start < DefaultRingStart || (start & 1) != 0 || end > 0x100 || (end & 1) != 0 ||
        end < start + 4) {
        start = DefaultRingStart;
        end = DefaultRingEnd;
    }
    if (at < start || at >= end || tail < start || tail >= end || ((at ^ tail) & 1) != 0)
        return false;
    uint8_t ring[0x100];
    BdaRead(start, ring, (uint16_t)(end - start));
    for (uint16_t turns = 0; at != tail && turns < 0x80; ++turns) {
        if (ring[at - start] == EscCode) return true;
        at = (uint16_t)(at + 2);
        if (at >= end) at = start;
    }
    return false;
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

namespace {

// Waits until the controller's status, masked, equals want; false when the
// wait ran out first.
bool WaitForController(uint8_t mask, uint8_t want) {
    const int32_t start = ReadTicks();
    for (uint32_t polls = 0; polls < ControllerPolls; ++polls) {
        if ((PortRead(ControllerStatusPort) & mask) == want) return true;
        if ((polls & 63) == 63 && TicksSince(start) >= ControllerTicks) return false;
    }
    return false;
}

// The keyboard answers a command byte with an acknowledgement: it is seen
// waiting in the controller, or, when the BIOS keyboard handler took it
// first, by the flag that handler sets. The byte itself is left to the BIOS.
bool WaitForAcknowledge() {
    const int32_t start = ReadTicks();
    for (uint32_t polls = 0; polls < ControllerPolls; ++polls) {
        if ((PortRead(ControllerStatusPort) & OutputBufferFull) != 0) return true;
        if ((BdaReadByte(BdaKeyboardFlags3) & AcknowledgeReceived) != 0) return true;
        if ((polls & 63) == 63 && TicksSince(start) >= ControllerTicks) return false;
    }
    return false;
}

}  // namespace

// Each byte goes to the keyboard only once the controller has taken the one
// before, and the parameter only after the keyboard has acknowledged the
// command (or the wait for it ran out). A controller that never becomes
// ready gets nothing: the keyboard keeps its rate and the run goes on.
void SetKeyboardRate() {
    if (!WaitForController(InputBufferFull, 0)) return;
    BdaWriteByte(BdaKeyboardFlags3,
                 (uint8_t)(BdaReadByte(BdaKeyboardFlags3) & ~AcknowledgeReceived));
    PortWrite(KeyboardPort, TypematicCommand);
    if (!WaitForController(InputBufferFull, 0)) return;
    WaitForAcknowledge();
    PortWrite(KeyboardPort, FastestTypematic);
    WaitForController(InputBufferFull, 0);
}
