// PROBE.COM: a small DOS program over the machine interface alone, to try the
// platform layer in DOSBox without the rest of the program: it shows the
// tail, its path, the CD-ROM drives, the heap, the volume label search on
// D: and the listing of D:\SUB.
#include "platform/machine.h"

namespace {
void Put(uint8_t row, const char* s, uint8_t attr) {
    for (uint8_t c = 0; *s; ++s, ++c) {
        BiosSetCursor(row, c);
        BiosWriteCharAttr((uint8_t)*s, attr);
    }
}
char Hex(uint8_t v) { return (char)(v < 10 ? '0' + v : 'A' + v - 10); }
}

[[noreturn]] void KormilanMain() {
    ClearRunStorage();
    InstallBreakAndErrorHandlers();
    char tail[128];
    uint8_t n = ProgramCommandTail(tail);
    Put(0, "tail:", 0x1F);
    Put(1, tail, 0x07);
    char path[128];
    ProgramFilePath(path);
    Put(2, path, 0x07);
    uint8_t letters[26];
    memset(letters, 0xFF, 26);
    uint16_t cds = CdromInstallCheck();
    CdromGetDriveLetters(letters);
    char line[40] = "cd: n=? first=?";
    line[6] = Hex((uint8_t)cds);
    line[14] = letters[0] == 0xFF ? '-' : (char)('A' + letters[0]);
    Put(3, line, 0x07);
    uint32_t free = HeapLargestFree();
    FarBlock b = HeapAllocate(64600);
    char m[40] = "heap: ..... block ....";
    for (int i = 0; i < 5; ++i) m[10 - i] = Hex((uint8_t)((free >> (4 * i)) & 15));
    for (int i = 0; i < 4; ++i) m[21 - i] = Hex((uint8_t)((b >> (4 * i)) & 15));
    Put(4, m, 0x07);
    FarWrite(b, 60000, "far!", 5);
    char back[5];
    FarRead(b, 60000, back, 5);
    Put(5, back, 0x07);
    HeapRelease(b);
    // The volume label search, then what DOS goes on with: [name] attr.
    FindRecord rec;
    DosSetDta(&rec);
    uint8_t row = 6;
    // Then the first sub-directory the walk would list, D:\SUB.
    for (int pass = 0; pass < 2; ++pass)
    for (uint16_t r = pass == 0 ? DosFindFirst("D:\\*.*", kAttrVolume) : DosFindFirst("D:\\SUB\\*.*", 0x13);
         r == 0 && row < 20; r = DosFindNext()) {
        char e[24];
        uint8_t k = 0;
        e[k++] = '[';
        for (const char* q = rec.name; *q; ++q) e[k++] = *q;
        e[k++] = ']';
        e[k++] = ' ';
        e[k++] = Hex(rec.attr >> 4);
        e[k++] = Hex(rec.attr & 15);
        e[k] = 0;
        Put(row++, e, 0x07);
    }
    BiosSetCursor(row, 0);
    ProgramExit(n > 1 ? (uint8_t)(tail[n - 1] - '0') : 0);
}
