// The end of the run: the directories the run found put back, on the way
// out of every run that got past its start.
#include "run/run_end.h"

#include "platform/console.h"
#include "run/exit_codes.h"
#include "run/run_memory.h"
#include "run/run_state.h"
#include "screen/main_screen.h"
#include "services/drives.h"
#include "services/format.h"

namespace {

// A directory as DOS takes it back: below the root without its trailing
// backslash (C:\TOOLS), a root with it (C:\).
Text DosDirectory(const Text& dir) {
    Text path = dir;
    if (path.len > 3 && path.text[path.len - 1] == '\\') --path.len;
    return path;
}

// The start drive and directory; when the directory could not be read at
// the start, at least the drive.
Text StartPlace() {
    if (StartDir.len > 0) return DosDirectory(StartDir);
    Text drive;
    TextClear(drive);
    TextAddChar(drive, (char)('A' + StartDrive - 1));
    TextAddChar(drive, ':');
    return drive;
}

// Puts one directory back; reports a failure on the bottom line with its DOS
// error code and returns the code, else 0.
uint16_t PutBack(const char* what, const Text& shown, uint16_t error) {
    if (error == 0) return 0;
    ActivityLine = MakeText("");
    TextAddAsciz(ActivityLine, what);
    TextAdd(ActivityLine, shown);
    TextAdd(ActivityLine, DosErrorText(error));
    RefreshStatus();
    ConsoleGoto(1, 24);
    CurrentAttr = 0x07;
    return error;
}

}  // namespace

Text DosErrorText(uint16_t code) {
    Text t = MakeText(" (DOS error ");
    TextAddLong(t, code, 1);
    TextAdd(t, ")");
    return t;
}

// What every exit puts back, ending the run here or not: the tested drive's
// directory, then the start directory and drive. The platform does it on
// the way out, so that Ctrl-Break, Ctrl-C and a failed memory request leave
// the PC as they found it too.
void ArmExitDirectories() {
    char tested[256], start[256];
    TextToAsciz(DosDirectory(TestedDir), tested);
    TextToAsciz(DosDirectory(StartDir), start);
    ProgramSetExitDirectories(tested, start, (uint8_t)(StartDrive - 1));
}

// The tested drive's directory as it was, when the run started elsewhere.
void NoteTestedDir() {
    TextClear(TestedDir);
    TestedDirError = 0;
    const uint8_t tested = (uint8_t)(DriveRoot.text[0] - 'A' + 1);
    if (DriveRoot.len == 0 || tested == StartDrive || tested < 1 || tested > 26) return;
    TestedDir = CurrentDirectory(tested, &TestedDirError);
}

void EndRun(uint16_t exitCode) {
    ReleaseRunBlocks();
    ConsoleGoto(1, 24);
    CurrentAttr = 0x07;
    uint16_t restore = 0;
    // Only a directory that moved is put back: a drive whose disc has gone
    // cannot change directory even to where it already is.
    if (TestedDir.len > 0 &&
        !TextEqual(CurrentDirectory((uint8_t)(TestedDir.text[0] - 'A' + 1)), TestedDir)) {
        char path[256];
        TextToAsciz(DosDirectory(TestedDir), path);
        restore = PutBack("Drive directory not restored : ", TestedDir, DosChangeDirectory(path));
    }
    // The file test moved through the tested drive's directories without
    // knowing where that drive stood: say so, as for a failed put-back.
    if (TestedDirError != 0 && TestLevel > 0 && DirCount > 1) {
        Text drive = TextLeft(DriveRoot, 2);
        restore = PutBack("Drive directory not restored : ", drive, TestedDirError);
    }
    const Text start = StartPlace();
    const uint16_t startRestore = PutBack("Start directory not restored : ",
                                          StartDir.len > 0 ? StartDir : start,
                                          ChangeDriveAndDirectory(start));
    if (startRestore != 0) restore = startRestore;
    if (exitCode == kExitNormal) exitCode = restore;
    // Done here: the exit need not put anything back a second time.
    ProgramClearExitDirectories();
    // Codes of the functions below 39h come as FFFFh; an exit code is a byte.
    ProgramExit(exitCode > 255 ? 255 : (uint8_t)exitCode);
}
