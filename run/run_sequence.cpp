// The program's entry: start-up in a fixed order, the main sequence of the
// three phases, and the end of the run.
#include "run/run_sequence.h"

#include "chinese/chinese_display.h"
#include "platform/console.h"
#include "run/command_line.h"
#include "run/directory_scan.h"
#include "run/file_test.h"
#include "run/run_state.h"
#include "run/speed_test.h"
#include "screen/main_screen.h"
#include "screen/text_writer.h"
#include "services/clock.h"
#include "services/drives.h"
#include "services/format.h"

void ReleaseRunBlocks() {
    if (DirTable != 0) HeapRelease(DirTable);
    if (ReserveBlock != 0) HeapRelease(ReserveBlock);
    DirTable = 0;
    ReserveBlock = 0;
}

namespace {

const Text ReadErrorStatus = {10, "Read error"};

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
    const uint8_t tested = (uint8_t)(DriveRoot.text[0] - 'A' + 1);
    if (DriveRoot.len == 0 || tested == StartDrive || tested < 1 || tested > 26) return;
    TestedDir = CurrentDirectory(tested);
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

void StartUp() {
    ClearRunStorage();
    InstallBreakAndErrorHandlers();
    ConsoleStart();
    // Failed memory requests end in ReportOutOfMemory: every request of the
    // run goes through TakeHeapBlock.
    DetectChineseDisplay();
    SetKeyboardRate();
    InitScreenRows();
    ResetChineseDisplay();
}

}  // namespace

Text DosErrorText(uint16_t code) {
    Text t = MakeText(" (DOS error ");
    TextAdd(t, FormatLong(code, 1));
    TextAdd(t, ")");
    return t;
}

FarBlock TakeHeapBlock(uint16_t bytes) {
    const FarBlock block = HeapAllocate(bytes);
    if (block == 0) ReportOutOfMemory(bytes);
    return block;
}

void ReportOutOfMemory(uint16_t bytes) {
    ConsoleWriteLine("\rSorry, I run out memory.");
    Text line = MakeText("I have to stop now! Needs ");
    TextAdd(line, FormatLong(bytes, 1));
    TextAdd(line, " bytes");
    ConsoleWriteLine(line);
    line = MakeText("Have only ");
    const uint32_t largest = HeapLargestFree();
    TextAdd(line, FormatLong(largest > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)largest, 1));
    TextAdd(line, " bytes");
    ConsoleWriteLine(line);
    ProgramExit(203);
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
    const Text start = StartPlace();
    const uint16_t startRestore = PutBack("Start directory not restored : ",
                                          StartDir.len > 0 ? StartDir : start,
                                          ChangeDriveAndDirectory(start));
    if (startRestore != 0) restore = startRestore;
    if (exitCode == 0) exitCode = restore;
    // Done here: the exit need not put anything back a second time.
    ProgramClearExitDirectories();
    // Codes of the functions below 39h come as FFFFh; an exit code is a byte.
    ProgramExit(exitCode > 255 ? 255 : (uint8_t)exitCode);
}

void KormilanMain() {
    StartUp();

    CurrentAttr = 0x07;
    ConsoleClear();
    DrawHeader();
    StartDrive = CurrentDrive();
    StartDir = CurrentDirectory(StartDrive);
    ArmExitDirectories();

    DirCount = 1;
    DirIndex = 0;
    FileCount = 0;
    TotalSize = 0;
    RootDirCount = 0;
    VolumeName = MakeText("\0No Name");
    ActivityLine = MakeText("Reading Dir");

    DirTable = TakeHeapBlock(DirTableBytes);
    ReserveBlock = TakeHeapBlock(ReserveBlockBytes);
    StartTicks = ReadTicks();

    ParseCommandLine();
    NoteTestedDir();
    ArmExitDirectories();
    DrawMainScreen();
    ScanDirectoryTree();
    TestReadSpeed();
    if (TestLevel > 0) {
        TestFiles();
    } else if (StatusText.len == 0) {
        // No file test to report what the speed test could not read.
        for (int slot = 0; slot < SpeedFileSlots; ++slot)
            if (SpeedFailures[slot] != SpeedFileRead) StatusText = ReadErrorStatus;
    }

    ActivityLine = MakeText("Done!!!!!!!");
    RefreshStatus();
    EndRun(0);
}
