// Drive and CD-ROM services: each call asks DOS, the BIOS disk service or the
// CD-ROM extension afresh and keeps nothing.
#include "services/drives.h"

#include "platform/machine.h"

namespace {

const uint16_t InvalidDrive = 0xFFFF;       // 36h's answer for a drive DOS does not know
const uint16_t AttrBit11 = 0x0800;          // of the IOCTL device attribute word
const uint16_t ErrorInvalidDrive = 15;
const int ProgramPathLimit = 79;

}  // namespace

uint8_t CurrentDrive() { return (uint8_t)(DosCurrentDrive() + 1); }

Text CurrentDirectory(uint8_t drive) { return CurrentDirectory(drive, nullptr); }

Text CurrentDirectory(uint8_t drive, uint16_t* error) {
    Text t;
    TextClear(t);
    if (drive == 0) drive = CurrentDrive();
    char path[64];
    const uint16_t failed = DosGetCurrentDirectory(drive, path);
    if (error) *error = failed;
    if (failed != 0) return t;
    TextAddChar(t, (char)('A' + drive - 1));
    TextAdd(t, ":\\");
    int length = 0;
    while (length < 64 && path[length] != 0) ++length;
    TextAddChars(t, path, length);
    if (length > 0) TextAddChar(t, '\\');
    return t;
}

// The program's path, cut to its first 79 characters, up to its last
// backslash; failing that up to its first colon; failing that nothing.
Text ProgramDir() {
    char path[128];
    int length = ProgramFilePath(path);
    if (length > ProgramPathLimit) length = ProgramPathLimit;
    int end = 0;
    for (int i = 0; i < length; ++i)
        if (path[i] == '\\') end = i + 1;
    if (end == 0) {
        for (int i = 0; i < length; ++i) {
            if (path[i] == ':') {
                end = i + 1;
                break;
            }
        }
    }
    Text t;
    TextSetChars(t, path, end);
    return t;
}

bool CdromPresent() { return CdromInstallCheck() != 0; }

// Every one of the 26 bytes is looked at; a slot the extension left at FFh
// adds nothing. Only the values 0 to 25 name drives (A: to Z:).
Text CdromDriveLetters() {
    Text t;
    TextClear(t);
    if (!CdromPresent()) return t;
    uint8_t letters[26];
    memset(letters, 0xFF, sizeof letters);
    CdromGetDriveLetters(letters);
    for (int i = 0; i < 26; ++i)
        if (letters[i] < 26) TextAddChar(t, (char)('A' + letters[i]));
    return t;
}

// A: and B: are told by the BIOS drive type alone, CD-ROM drives by the
// extension alone; only the other letters from C: on are asked of DOS, first
// whether the drive is valid and then its device attribute word.
Text BuildDriveKindMap() {
    Text map;
    TextClear(map);
    for (int i = 0; i < 26; ++i) TextAddChar(map, 'x');

    for (uint8_t bios = 0; bios < 2; ++bios) {
        const uint8_t type = BiosDriveType(bios);
        if (type >= 1 && type <= 4) map.text[bios] = (char)('0' + type);
    }

    const Text cdroms = CdromDriveLetters();
    for (int i = 0; i < cdroms.len; ++i) {
        const char letter = cdroms.text[i];
        if (letter >= 'C' && letter <= 'Z') map.text[letter - 'A'] = 'C';
    }

    for (uint8_t drive = 3; drive <= 26; ++drive) {
        if (map.text[drive - 1] != 'x') continue;
        if (DosDiskFreeSpace(drive) == InvalidDrive) continue;
        map.text[drive - 1] = (DosIoctlRemote(drive) & AttrBit11) ? 'H' : 'R';
    }
    return map;
}

// The path is taken as given: a root as "D:" (the drive is only selected) or
// "D:\" and a directory below the root without its trailing backslash. The
// drive letter may be small or capital.
uint16_t ChangeDriveAndDirectory(const Text& path) {
    if (path.len == 0) return ErrorInvalidDrive;
    char letter = path.text[0];
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return ErrorInvalidDrive;
    const uint8_t drive = (uint8_t)(letter - 'A');
    DosSelectDisk(drive);
    if (DosCurrentDrive() != drive) return ErrorInvalidDrive;
    if (path.len <= 2) return 0;
    char asciz[256];
    TextToAsciz(path, asciz);
    return DosChangeDirectory(asciz);
}
