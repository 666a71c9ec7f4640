// The program's entry: start-up in a fixed order, the main sequence of the
// three phases, and the end of the run.
#include "run/run_sequence.h"

#include "chinese/chinese_display.h"
#include "platform/console.h"
#include "run/command_line.h"
#include "run/directory_scan.h"
#include "run/exit_codes.h"
#include "run/file_reading.h"
#include "run/run_end.h"
#include "run/run_memory.h"
#include "run/run_state.h"
#include "run/read_speed.h"
#include "screen/main_screen.h"
#include "screen/text_writer.h"
#include "services/clock.h"
#include "services/drives.h"

namespace {

const CountedString<11> ReadErrorStatus = {10, "Read error"};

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
        // Asked once more before the file test first changes directory on
        // the tested drive, if the first query failed.
        if (TestedDirError != 0) {
            NoteTestedDir();
            ArmExitDirectories();
        }
        TestFiles();
    }
    // What the speed test could not read and no file test reported (the
    // file test takes away each mark it reports): level 0 has no file test,
    // and Esc may stop it before it reaches the file.
    if (StatusText.len == 0) {
        for (int slot = 0; slot < SpeedFileSlots; ++slot)
            if (SpeedFailures[slot] != SpeedFileRead) TextSet(StatusText, ReadErrorStatus);
    }

    ActivityLine = MakeText("Done!!!!!!!");
    RefreshStatus();
    EndRun(kExitNormal);
}
