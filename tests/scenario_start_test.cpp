// Whole runs that end before or outside the phases: the help text, no drive
// to test, out of memory, Ctrl-Break; and the start directory put back.
#include "tests/scenario_support.h"

namespace {

struct EarlyEndCase {
    const char* golden;
    const char* tail;
    bool cdrom;
    int exit;
};
PRINT_CASE_AS(EarlyEndCase, golden)

class EarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

// The header stays, the text follows it, and nothing of the main screen is
// drawn; the start directory was never left.
TEST_P(EarlyEnd, ShowsItsLinesOverTheHeader) {
    const EarlyEndCase& c = GetParam();
    EmuPc pc;
    if (c.cdrom) LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.SetCurrent('C', "TOOLS");
    pc.InMemory('C')->Dir("TOOLS");
    EXPECT_EQ(c.exit, EmuRun(pc, c.tail));
    EXPECT_TRUE(ScreenMatchesGolden(pc, c.golden, false));
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ("TOOLS", pc.CurrentDirOf('C'));
    EXPECT_FALSE(pc.FileExists("C:\\KORMILAN.LOG"));
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EarlyEnd,
    ::testing::Values(EarlyEndCase{"help", " /?", true, 0},
                      EarlyEndCase{"help", " ?", false, 0},   // help comes before the drive test
                      EarlyEndCase{"help", " E:?", true, 0},
                      EarlyEndCase{"no_cdrom", "", false, 1},
                      EarlyEndCase{"no_cdrom", " /2 1: D", false, 1}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& i) {
        return std::string(i.param.golden) + "_" + std::to_string(i.index);
    });

struct MemoryCase {
    const char* name;
    uint32_t heapLimit;
    const char* needs;       // the second line
    const char* haveOnly;    // the third line
    int firstRow;            // where "Sorry, I run out memory." stands
};
PRINT_CASE_AS(MemoryCase, name)

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, EndsWithThreeLinesAndCode203) {
    const MemoryCase& c = GetParam();
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.heapLimit = c.heapLimit;
    EXPECT_EQ(203, EmuRun(pc, ""));
    EXPECT_EQ("Sorry, I run out memory.", RowPart(pc, c.firstRow, 1, 24));
    EXPECT_EQ(c.needs, RowPart(pc, c.firstRow + 1, 1, 80).substr(0, std::string(c.needs).size()));
    EXPECT_EQ(c.haveOnly,
              RowPart(pc, c.firstRow + 2, 1, 80).substr(0, std::string(c.haveOnly).size()));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(c.firstRow + 3, pc.CursorRow());
    EXPECT_EQ(0, pc.FindOnRow(23, "Done!!!!!!!"));
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

// Blocks are taken in 16-byte units: DirTable 64608, ReserveBlock 64800,
// a read buffer 32768.
INSTANTIATE_TEST_SUITE_P(
    Requests, OutOfMemory,
    ::testing::Values(
        MemoryCase{"DirTable", 60000, "I have to stop now! Needs 64600 bytes",
                   "Have only 60000 bytes", 3},
        MemoryCase{"ReserveBlock", 100000, "I have to stop now! Needs 64800 bytes",
                   "Have only 35392 bytes", 3},
        // The speed test's buffer: the lines start where its first refresh
        // left the cursor, on the activity line, and the third line's break
        // scrolls the screen up by one row.
        MemoryCase{"SpeedTestBuffer", 64608 + 64800 + 32000,
                   "I have to stop now! Needs 32768 bytes", "Have only 32000 bytes", 22}),
    [](const ::testing::TestParamInfo<MemoryCase>& i) { return std::string(i.param.name); });

TEST(OutOfMemoryScreen, ReserveBlockLinesCoverTheStartOfRow3) {
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.heapLimit = 100000;
    EXPECT_EQ(203, EmuRun(pc, ""));
    EXPECT_TRUE(ScreenMatchesGolden(pc, "out_of_memory", false));
}

TEST(CtrlBreak, EndsWithCaretCAnd255WithoutTheEndOfTheRun) {
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.BreakWhenText("Speed Test");
    EXPECT_EQ(255, EmuRun(pc, ""));
    // "^C" stands where the console's cursor was, a line break follows.
    const int row = pc.CursorRow() - 1;
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_NE(0, pc.FindOnRow(row, "^C"));
    EXPECT_EQ(0, pc.FindOnRow(23, "Done!!!!!!!"));
    EXPECT_FALSE(pc.FileExists("C:\\KORMILAN.LOG"));
    EXPECT_TRUE(pc.WaitingKeys().empty());
}

struct RestoreCase {
    const char* name;
    char startDrive;
    const char* startDir;
    const char* tail;
    const char* leftOnD;   // D:'s current directory afterwards
    const char* dAtStart;  // D:'s own current directory at the start
};
PRINT_CASE_AS(RestoreCase, name)

class StartDirectory : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(StartDirectory, IsCurrentAgainAfterTheRun) {
    const RestoreCase& c = GetParam();
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    LoadDisc(pc, 'C', EmuDriveKind::Fixed, "typical");
    pc.InMemory('C')->Dir("TOOLS");
    pc.currentDir['D' - 'A'] = c.dAtStart;
    pc.SetCurrent(c.startDrive, c.startDir);
    EXPECT_EQ(0, EmuRun(pc, c.tail));
    EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
    EXPECT_EQ(c.startDrive, pc.CurrentDriveLetter());
    EXPECT_EQ(c.startDir, pc.CurrentDirOf(c.startDrive));
    // The drive under test is back in its own directory of the start.
    EXPECT_EQ(c.leftOnD, pc.CurrentDirOf('D'));
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StartDirectory,
    ::testing::Values(RestoreCase{"ToolsOnCTestingD", 'C', "TOOLS", "", "", ""},
                      RestoreCase{"ToolsOnCTestingDFromItsDocs", 'C', "TOOLS", " /2", "DOCS",
                                  "DOCS"},
                      RestoreCase{"RootOfCTestingCAtLevel1", 'C', "", " C: /1", "", ""},
                      RestoreCase{"DataOfCTestingCAtLevel2", 'C', "DATA", " C: /2", "", ""},
                      RestoreCase{"ToolsOnCAtLevel0", 'C', "TOOLS", " /0", "", ""},
                      RestoreCase{"DocsOnDTestingD", 'D', "DOCS", "", "DOCS", "DOCS"}),
    [](const ::testing::TestParamInfo<RestoreCase>& i) { return std::string(i.param.name); });

TEST(StartDirectory, NotRestorableEndsWithItsDosError) {
    // The start directory lay on the disc under test, and the disc went
    // away during the run.
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.SetCurrent('D', "DOCS");
    pc.InjectError('D', "D:\\DOCS", EmuFaultKind::ChangeDir, 3);
    const int code = EmuRun(pc, " /0");
    EXPECT_EQ(3, code);
    EXPECT_NE(0, pc.FindOnRow(23, "Start directory not restored : D:\\DOCS\\ (DOS error 3)"))
        << pc.RowText(23);
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(24, pc.CursorRow());
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
}

TEST(StartDirectory, UnreadableAtStartIsNotRestored) {
    // A current drive that DOS cannot report on: nothing to restore, exit 0.
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.currentDrive = 16;   // Q:, which has no disc
    EXPECT_EQ(0, EmuRun(pc, " /0"));
    EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
    EXPECT_EQ(16, pc.currentDrive);
}

}  // namespace
