// Whole runs that meet failures: open, read and change-directory errors with
// their exact log bytes, Esc during the file test, and the log itself failing.
#include "tests/scenario_support.h"

namespace {

void Typical(EmuPc& pc) {
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
}

TEST(FileTestFailures, Level1LogsEachFailureOnceInCrLfLines) {
    EmuPc pc;
    Typical(pc);
    pc.InjectCritical('D', "D:\\DATA\\SMALL.DAT", EmuFaultKind::Open, kCritSectorNotFound);
    pc.InjectBadSector('D', "D:\\DOCS\\MANUAL.TXT");
    pc.InjectCritical('D', "D:\\DATA\\DEEP", EmuFaultKind::ChangeDir, kCritNotReady);
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_EQ("Open error : D:\\DATA\\SMALL.DAT\r\n"
              "Read error : D:\\DOCS\\MANUAL.TXT\r\n"
              "Change directory error : D:\\DATA\\DEEP\\\r\n",
              pc.FileBytes("C:\\KORMILAN.LOG"));
    EXPECT_TRUE(ScreenMatchesGolden(pc, "failures_level1"));
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
    EXPECT_EQ(0u, pc.OpenHandles());
}

TEST(FileTestFailures, Level2FailedBlockEndsTheFileAndIsLoggedOnce) {
    EmuPc pc;
    Typical(pc);
    // A bad sector in BIG2.BIN's second block: the speed test meets it too,
    // which must not make the log's creation or any later call fail, and the
    // file is reported once.
    EmuFault& fault = pc.InjectBadSector('D', "D:\\DATA\\BIG2.BIN", 40000);
    EXPECT_EQ(0, EmuRun(pc, " /2"));
    EXPECT_EQ(std::vector<std::string>{"Read error : D:\\DATA\\BIG2.BIN"}, LogLines(pc));
    EXPECT_EQ(2u, fault.hits) << "once in the speed test, once in the file test";
    EXPECT_TRUE(ScreenMatchesGolden(pc, "failures_level2"));
    EXPECT_EQ(0u, pc.OpenHandles());
}

// A bad sector in the second block: the speed test meets it, level 1's one
// read never does, so the file test reports what the speed test met, once.
TEST(FileTestFailures, SpeedTestReadFailureIsReportedByLevel1Once) {
    EmuPc pc;
    Typical(pc);
    pc.InjectBadSector('D', "D:\\DATA\\BIG1.BIN", 40000);
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_EQ(std::vector<std::string>{"Read error : D:\\DATA\\BIG1.BIN"}, LogLines(pc));
    EXPECT_EQ(PadTo("Read error : D:\\DATA\\BIG1.BIN", 75), RowPart(pc, 20, 3, 77));
    EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
}

struct EscCase {
    const char* name;
    const char* tail;
    const char* when;        // Esc is typed when this text appears
    const char* row17;
    const char* row18;
};
PRINT_CASE_AS(EscCase, name)

class FileTestEsc : public ::testing::TestWithParam<EscCase> {};

TEST_P(FileTestEsc, EndsAfterTheCurrentEntryWithoutAReadError) {
    const EscCase& c = GetParam();
    EmuPc pc;
    Typical(pc);
    pc.KeysWhenText(c.when, "\x1b");
    EXPECT_EQ(0, EmuRun(pc, c.tail));
    EXPECT_EQ("", pc.FileBytes("C:\\KORMILAN.LOG"));
    EXPECT_EQ(c.row17, RowPart(pc, 17, 3, 2 + (int)std::string(c.row17).size()));
    EXPECT_EQ(c.row18, RowPart(pc, 18, 3, 2 + (int)std::string(c.row18).size()));
    EXPECT_EQ(std::string(76, ' '), RowPart(pc, 20, 3, 78)) << "no failure shown";
    EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
    // The end of the run does not make a stopped test look finished.
    EXPECT_EQ("Terminated", Trim(RowPart(pc, 12, 62, 79)));
    // The drive under test is back in the directory it was in at the start.
    EXPECT_EQ("", pc.CurrentDirOf('D'));
    EXPECT_EQ(1u, pc.WaitingKeys().size()) << "Esc stays in the keyboard buffer";
    EXPECT_EQ(0u, pc.OpenHandles());
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FileTestEsc,
    ::testing::Values(
        EscCase{"Level1", "", "Testing D:\\DATA\\BIG1.BIN",
                "Testing D:\\DATA\\BIG1.BIN (700,000)  File #2 of 7", "    2/7   \xDB\xDB\xDB"},
        // Seen after BIG2.BIN's first block: 20 + 700000 + 32768 bytes.
        EscCase{"Level2MidFile", " /2", "Testing D:\\DATA\\BIG2.BIN",
                "Testing D:\\DATA\\BIG2.BIN (1,024,000)  File #3 of 7",
                "    715K/   1693K \xDB"}),
    [](const ::testing::TestParamInfo<EscCase>& i) { return std::string(i.param.name); });

TEST(FileTestEsc, AbortedByUserShowsUntilTheEnd) {
    EmuPc pc;
    Typical(pc);
    pc.KeysWhenText("Testing D:\\README.TXT", "\x1b");
    pc.BreakWhenText("Aborted by user");
    EXPECT_EQ(255, EmuRun(pc, ""));
    EXPECT_NE(0, pc.FindOnRow(23, "Aborted by user")) << pc.RowText(23);
}

struct LogFailureCase {
    const char* name;
    const char* programPath;
    EmuFaultKind kind;       // injected on C:\KORMILAN.LOG; Any: none
    int exit;
    const char* report;      // row 20 and the bottom line
};
PRINT_CASE_AS(LogFailureCase, name)

class LogFailure : public ::testing::TestWithParam<LogFailureCase> {};

TEST_P(LogFailure, ReportsTheDosErrorRestoresTheStartAndExitsWithIt) {
    const LogFailureCase& c = GetParam();
    EmuPc pc;
    Typical(pc);
    pc.InMemory('C')->Dir("TOOLS");
    pc.SetCurrent('C', "TOOLS");
    pc.programPath = c.programPath;
    if (c.kind != EmuFaultKind::Any) pc.InjectError('C', "C:\\KORMILAN.LOG", c.kind, 29);
    EXPECT_EQ(c.exit, EmuRun(pc, ""));
    EXPECT_NE(0, pc.FindOnRow(20, c.report)) << pc.RowText(20);
    EXPECT_NE(0, pc.FindOnRow(23, c.report)) << pc.RowText(23);
    EXPECT_EQ(0, pc.FindOnRow(23, "Done!!!!!!!"));
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ("TOOLS", pc.CurrentDirOf('C'));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(24, pc.CursorRow());
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFailure,
    ::testing::Values(
        // Started from the disc under test: nothing can be created there.
        LogFailureCase{"CreateOnTheCdrom", "D:\\KORMILAN.COM", EmuFaultKind::Any, 5,
                       "Log create error : D:\\Kormilan.log (DOS error 5)"},
        LogFailureCase{"Close", "C:\\KORMILAN.COM", EmuFaultKind::Close, 29,
                       "Log close error : C:\\Kormilan.log (DOS error 29)"}),
    [](const ::testing::TestParamInfo<LogFailureCase>& i) { return std::string(i.param.name); });

// Every write to the log fails: a change-directory line that cannot be
// written ends the run with the DOS error code; an open-error line that
// cannot be written is lost and the run goes on.
TEST(LogFailure, WriteOfALogLine) {
    struct Case { EmuFaultKind kind; const char* path; int exit; const char* row20; const char* status; };
    const Case cases[] = {
        {EmuFaultKind::ChangeDir, "D:\\DATA\\DEEP", 29,
         "Log write error : C:\\Kormilan.log (DOS error 29)", ""},
        {EmuFaultKind::Open, "D:\\DATA\\SMALL.DAT", 0, "Open error : D:\\DATA\\SMALL.DAT",
         "Log incomplete"},
    };
    for (const Case& c : cases) {
        EmuPc pc;
        Typical(pc);
        pc.InjectError('D', c.path, c.kind, 5);
        pc.InjectError('C', "C:\\KORMILAN.LOG", EmuFaultKind::Write, 29);
        EXPECT_EQ(c.exit, EmuRun(pc, "")) << c.path;
        EXPECT_NE(0, pc.FindOnRow(20, c.row20)) << pc.RowText(20);
        EXPECT_EQ(PadTo(c.status, 18), RowPart(pc, 12, 62, 79));
        EXPECT_EQ(c.exit == 0, pc.FindOnRow(23, "Done!!!!!!!") != 0) << pc.RowText(23);
        EXPECT_EQ("", pc.FileBytes("C:\\KORMILAN.LOG")) << c.path;
        EXPECT_EQ(0u, pc.HeapBlocksHeld()) << c.path;
        EXPECT_EQ(0u, pc.OpenHandles()) << c.path << ": the log is closed";
    }
}

TEST(LogFailure, CreateFailureScreen) {
    EmuPc pc;
    Typical(pc);
    pc.programPath = "D:\\KORMILAN.COM";
    EXPECT_EQ(5, EmuRun(pc, ""));
    EXPECT_TRUE(ScreenMatchesGolden(pc, "log_create_failed"));
    EXPECT_FALSE(pc.FileExists("D:\\KORMILAN.LOG"));
}

TEST(EarlierLog, UntouchedAtLevel0EmptiedAtLevel1) {
    for (const char* tail : {" /0", " /1"}) {
        EmuPc pc;
        Typical(pc);
        pc.InMemory('C')->File("KORMILAN.LOG", std::string("Open error : D:\\OLD.BIN\r\n"));
        EXPECT_EQ(0, EmuRun(pc, tail));
        const bool level0 = std::string(tail) == " /0";
        EXPECT_EQ(level0 ? "Open error : D:\\OLD.BIN\r\n" : "", pc.FileBytes("C:\\KORMILAN.LOG"))
            << tail;
    }
}

TEST(LogPlace, IsTheProgramsDirectoryNotTheCurrentOne) {
    EmuPc pc;
    Typical(pc);
    pc.InMemory('C')->Dir("TOOLS").Dir("WORK");
    pc.SetCurrent('C', "WORK");
    pc.programPath = "C:\\TOOLS\\KORMILAN.COM";
    pc.InjectError('D', "D:\\README.TXT", EmuFaultKind::Open, 2);
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_EQ("Open error : D:\\README.TXT\r\n", pc.FileBytes("C:\\TOOLS\\KORMILAN.LOG"));
    EXPECT_FALSE(pc.FileExists("C:\\WORK\\KORMILAN.LOG"));
    EXPECT_EQ("WORK", pc.CurrentDirOf('C'));
}

}  // namespace
