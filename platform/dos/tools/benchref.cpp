// BENCHREF.COM N: the benchmark's reference. For each of N directory entries
// it makes only the BIOS and DOS calls that the main screen's refresh after an
// entry requires: the characters of the eleven status fields, each written by
// INT 10h function 09h after its own cursor set (function 02h), and the clock
// read (the time of day and the tick count). KORMILAN.COM's level-0 scan of a
// disc with N entries is timed against it (scripts/bench-dos.sh).
#include "platform/machine.h"

namespace {

// The eleven fields: row, column (0-based) and width in characters, as the
// refresh writes them on a typical scan (a 7-character volume name, no status
// text yet, the activity line padded to 74).
struct Field { uint8_t row, column, width; };
const Field kFields[11] = {
    {6, 26, 7},  {9, 26, 8},  {10, 26, 8}, {11, 26, 8}, {12, 26, 12}, {5, 69, 8},
    {6, 69, 8},  {9, 61, 2},  {10, 61, 18}, {11, 61, 0}, {22, 2, 74},
};

uint16_t ParseCount(const char* s) {
    uint16_t n = 0;
    for (; *s; ++s)
        if (*s >= '0' && *s <= '9') n = (uint16_t)(n * 10 + (*s - '0'));
    return n;
}

}  // namespace

[[noreturn]] void KormilanMain() {
    char tail[128];
    ProgramCommandTail(tail);
    const uint16_t entries = ParseCount(tail);
    for (uint16_t e = 0; e < entries; ++e) {
        for (const Field& f : kFields)
            for (uint8_t i = 0; i < f.width; ++i) {
                BiosSetCursor(f.row, (uint8_t)(f.column + i));
                BiosWriteCharAttr((uint8_t)('0' + (e + i) % 10), 0x7E);
            }
        DosTime t;
        DosGetTime(&t);
        (void)BiosReadTicks();
    }
    ProgramExit(0);
}
