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

// The start directory as DOS takes it back: a directory below the root
// without its trailing backslash (C:\TOOLS), a root with it (C:\).
uint16_t RestoreStartDir() {
    if (StartDir.len == 0) return 0;
    Text path = StartDir;
    if (path.len > 3 && path.text[path.len - 1] == '\\') --path.len;
    return ChangeDriveAndDirectory(path);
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
    const uint16_t restore = RestoreStartDir();
    if (restore != 0) {
        ActivityLine = MakeText("Start directory not restored : ");
        TextAdd(ActivityLine, StartDir);
        TextAdd(ActivityLine, DosErrorText(restore));
        RefreshStatus();
        ConsoleGoto(1, 24);
        CurrentAttr = 0x07;
        if (exitCode == 0) exitCode = restore;
    }
    // Codes of the functions below 39h come as FFFFh; an exit code is a byte.
    ProgramExit(exitCode > 255 ? 255 : (uint8_t)exitCode);
}

void KormilanMain() {
    StartUp();

    CurrentAttr = 0x07;
    ConsoleClear();
    DrawHeader();
    StartDir = CurrentDirectory(CurrentDrive());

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
    DrawMainScreen();
    ScanDirectoryTree();
    TestReadSpeed();
    if (TestLevel > 0) TestFiles();

    ActivityLine = MakeText("Done!!!!!!!");
    RefreshStatus();
    EndRun(0);
}
