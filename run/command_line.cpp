// The command line: the default drive is the CD-ROM drive with the lowest
// letter; arguments may name another drive, set the level or ask for help.
#include "run/command_line.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "run/exit_codes.h"
#include "run/run_memory.h"
#include "run/run_state.h"
#include "services/drives.h"

namespace {

// The first character of DriveRoot while no drive is known: the one before 'A'.
const char NoDrive = 0x40;

void ShowHelp() {
    ConsoleGoto(1, 4);
    ConsoleWriteLine("A CD contains more than 650MB data on a delicate media.  It is not rare that");
    ConsoleWriteLine("some of the data may not be accessible.  This program will read every byte");
    ConsoleWriteLine("out and see if the CD is in perfect condition.");
    ConsoleWriteLine("Kormilan has 3 level of test:  Level 0 is to check directory only.");
    ConsoleWriteLine("Level 1 to have a quick check on every file.  Level 2 to have a thorough check");
    ConsoleWriteLine("on every single byte.  Default being level 1.");
    ConsoleWriteLine("");
    ConsoleWriteLine(" Syntax :    Kormilan options");
    ConsoleWriteLine("");
    ConsoleWriteLine("   Options:   E.G.  Function: ");
    ConsoleWriteLine("   Drive      A:    Perform on the specified drive.");
    ConsoleWriteLine("                    By defaul, Kormilan will test the first CD-ROM drive");
    ConsoleWriteLine("   /0 /1 /2         Set the test level");
}

void SetDriveRoot(char letter) {
    DriveRoot.len = 0;
    TextAddChar(DriveRoot, letter);
    TextAdd(DriveRoot, ":\\");
}

// One argument, already in upper case: the level, the drive, the help text.
void TakeArgument(const uint8_t* a, uint8_t len) {
    if (len == 2 && a[0] == '/' && a[1] >= '0' && a[1] <= '2') TestLevel = (int16_t)(a[1] - '0');
    if (len >= 2 && a[1] == ':' && a[0] >= 'A' && a[0] <= 'Z') SetDriveRoot((char)a[0]);
    for (uint8_t i = 0; i < len; ++i) {
        if (a[i] == '?') {
            ShowHelp();
            ReleaseRunBlocks();
            ProgramExit(kExitNormal);
        }
    }
}

}  // namespace

void ParseCommandLine() {
    const Text map = BuildDriveKindMap();

    uint8_t k = 0;
    for (uint8_t i = 0; i < map.len && i < 26; ++i) {
        if (map.text[i] == 'C') {
            k = (uint8_t)(i + 1);
            break;
        }
    }
    SetDriveRoot((char)(NoDrive + k));
    TestLevel = 1;
    SpeedFileCount = 1;

    // Arguments are runs of codes above 20h; every code up to 20h separates
    // them. Bytes are taken unsigned, so codes above 7Fh belong to arguments.
    char tail[128];
    uint8_t length = ProgramCommandTail(tail);
    if (length > 127) length = 127;
    uint8_t arg[128];
    uint8_t i = 0;
    while (i < length) {
        while (i < length && (uint8_t)tail[i] <= 0x20) ++i;
        uint8_t n = 0;
        while (i < length && (uint8_t)tail[i] > 0x20) {
            uint8_t c = (uint8_t)tail[i++];
            if (c >= 'a' && c <= 'z') c = (uint8_t)(c - 'a' + 'A');
            arg[n++] = c;
        }
        if (n > 0) TakeArgument(arg, n);
    }

    if (DriveRoot.text[0] == NoDrive) {
        ConsoleWriteLine("Sorry, no cd-rom driver detected");
        ConsoleWriteLine("Specify drive letter in command line");
        ReleaseRunBlocks();
        ProgramExit(kExitNoDrive);
    }

    DirEntry root;
    TextSet(root, DriveRoot);
    SetDirTableEntry(1, root);

    const uint8_t position = (uint8_t)(DriveRoot.text[0] - NoDrive);   // A = 1
    DriveIsCdrom = position >= 1 && position <= map.len && map.text[position - 1] == 'C';
}
