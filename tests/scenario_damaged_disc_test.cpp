// Whole runs on a damaged CD-ROM, damaged the way a real drive, its driver
// and the redirector answer it: a bad sector under a file's data fails the
// read that needs it with 15h, an unreadable directory lists nothing (not
// even "."), a drive without a disc is not ready. No run that could not read
// something ends looking like a clean one.
#include "tests/scenario_support.h"

namespace {

enum Damage { kBadSector, kUnreadableDir, kNoDisc };

struct DamageCase {
    const char* name;
    Damage damage;
    const char* path;           // on D:, for a bad sector or a directory
    uint32_t offset;            // of the bad sector in the file
    const char* tail;
    std::vector<std::string> log;
    const char* status;         // Status on row 12, trimmed
    const char* row20;          // trimmed
    int files;                  // "File entries"
};
PRINT_CASE_AS(DamageCase, name)

class DamagedDisc : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDisc, IsReportedAndTheRunEndsNormally) {
    const DamageCase& c = GetParam();
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.InMemory('C')->Dir("TOOLS");
    pc.SetCurrent('C', "TOOLS");
    EmuFault* fault = nullptr;
    switch (c.damage) {
    case kBadSector: fault = &pc.InjectBadSector('D', c.path, c.offset); break;
    case kUnreadableDir: fault = &pc.InjectUnreadableDir('D', c.path); break;
    case kNoDisc: fault = &pc.InjectNoDisc('D'); break;
    }
    EXPECT_EQ(0, EmuRun(pc, c.tail));
    EXPECT_LT(0u, fault->hits) << "the damage was met";
    EXPECT_EQ(c.log, pc.FileExists("C:\\KORMILAN.LOG") ? LogLines(pc) : std::vector<std::string>());
    EXPECT_EQ(c.status, Trim(RowPart(pc, 12, 62, 79)));
    EXPECT_EQ(c.row20, Trim(RowPart(pc, 20, 3, 77)));
    EXPECT_EQ(std::to_string(c.files), Trim(RowPart(pc, 12, 27, 34)).substr(
                                           Trim(RowPart(pc, 12, 27, 34)).find_first_not_of(' ')));
    EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
    // Only a missing disc raises critical errors; the damage of a disc in
    // the drive comes back as plain DOS errors.
    EXPECT_EQ(c.damage == kNoDisc, pc.counts.criticalErrors > 0);
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ("TOOLS", pc.CurrentDirOf('C'));
    EXPECT_EQ("", pc.CurrentDirOf('D'));
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
    EXPECT_EQ(0u, pc.OpenHandles());
}

const char kBig1[] = "D:\\DATA\\BIG1.BIN";
const char kBig2[] = "D:\\DATA\\BIG2.BIN";

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDisc,
    ::testing::Values(
        // Within the speed test's first 512000 bytes: every level sees it.
        DamageCase{"SpeedRangeLevel0", kBadSector, kBig1, 300000, " /0", {}, "Read error", "", 7},
        DamageCase{"SpeedRangeLevel1", kBadSector, kBig1, 300000, "",
                   {"Read error : D:\\DATA\\BIG1.BIN"}, "", "Read error : D:\\DATA\\BIG1.BIN", 7},
        DamageCase{"SpeedRangeLevel2", kBadSector, kBig1, 300000, " /2",
                   {"Read error : D:\\DATA\\BIG1.BIN"}, "", "Read error : D:\\DATA\\BIG1.BIN", 7},
        // Past the speed test's reach: only level 2 reads it.
        DamageCase{"PastSpeedRangeLevel2", kBadSector, kBig2, 900000, " /2",
                   {"Read error : D:\\DATA\\BIG2.BIN"}, "", "Read error : D:\\DATA\\BIG2.BIN", 7},
        // The first sector: level 1's one read meets it.
        DamageCase{"FirstSectorLevel1", kBadSector, "D:\\DOCS\\MANUAL.TXT", 0, "",
                   {"Read error : D:\\DOCS\\MANUAL.TXT"}, "", "Read error : D:\\DOCS\\MANUAL.TXT", 7},
        // DATA holds two directories' worth of files the scan never sees.
        DamageCase{"SubDirLevel0", kUnreadableDir, "D:\\DATA", 0, " /0", {}, "Incomplete", "", 3},
        DamageCase{"SubDirLevel1", kUnreadableDir, "D:\\DATA", 0, "",
                   {"Directory read error : D:\\DATA\\"}, "Incomplete",
                   "Directory read error : D:\\DATA\\", 3},
        DamageCase{"DeepDirLevel2", kUnreadableDir, "D:\\DATA\\DEEP", 0, " /2",
                   {"Directory read error : D:\\DATA\\DEEP\\"}, "Incomplete",
                   "Directory read error : D:\\DATA\\DEEP\\", 6},
        DamageCase{"RootLevel1", kUnreadableDir, "D:\\", 0, "", {}, "No entries found", "", 0},
        DamageCase{"NoDiscLevel0", kNoDisc, "", 0, " /0", {}, "Incomplete", "", 0},
        DamageCase{"NoDiscLevel1", kNoDisc, "", 0, "",
                   {"Directory read error : D:\\ (DOS error 152)"}, "Incomplete",
                   "Directory read error : D:\\ (DOS error 152)", 0}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// A listing that breaks down half-way: what was listed counts, the rest is
// reported, with the DOS error.
TEST(DamagedDisc, FindNextFailingHalfWay) {
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    // The level-1 run's DOS calls, counted, give the number of the find
    // next that lists DATA's third entry in the file test.
    EmuPc probe;
    FixClock(probe);
    LoadDisc(probe, 'D', EmuDriveKind::Cdrom, "typical");
    ASSERT_EQ(0, EmuRun(probe, ""));
    uint32_t call = 0;
    for (uint32_t n = probe.counts.dosCalls; n > 0 && call == 0; --n) {
        EmuPc p;
        FixClock(p);
        LoadDisc(p, 'D', EmuDriveKind::Cdrom, "typical");
        p.oneShot.dosCall = n;
        p.oneShot.code = 5;
        EmuRun(p, "");
        if (p.oneShot.function == 0x4F && p.oneShot.path == "D:\\DATA") call = n;
    }
    ASSERT_NE(0u, call) << "the file test's last find next in DATA";
    pc.oneShot.dosCall = call;
    pc.oneShot.code = 5;
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_EQ(std::vector<std::string>{"Directory read error : D:\\DATA\\ (DOS error 5)"},
              LogLines(pc));
}

// A read failure of the speed test that the file test never reaches, as
// Esc stops it at the file before: the Status says the test was stopped
// instead of a clean-looking end, and the failure is told as a finding of
// the speed test, for a host's report.
TEST(DamagedDisc, SpeedTestFailureOfAFileTheEscapedFileTestNeverReached) {
    for (const char* tail : {"", " /2"}) {
        EmuPc pc;
        FixClock(pc);
        LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
        pc.InjectBadSector('D', "D:\\DATA\\BIG1.BIN", 300000);
        pc.KeysWhenText("Testing D:\\README.TXT", "\x1b");
        EXPECT_EQ(0, EmuRun(pc, tail));
        EXPECT_EQ(1u, pc.faults[0].hits) << "met by the speed test only";
        EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
        EXPECT_EQ(std::vector<std::string>{}, LogLines(pc));
        EXPECT_EQ("Terminated", Trim(RowPart(pc, 12, 62, 79))) << "tail \"" << tail << "\"";
        ASSERT_EQ(1u, pc.findings.size());
        EXPECT_EQ(FindingPhase::SpeedTest, pc.findings[0].phase);
        EXPECT_EQ(FindingKind::ReadError, pc.findings[0].kind);
        EXPECT_EQ("D:\\DATA\\BIG1.BIN", pc.findings[0].path);
    }
}

// Whatever ends the run, the PC is left as it was found: the start drive and
// directory, and the tested drive's own directory.
TEST(DirectoriesPutBack, OnEveryWayOut) {
    struct Case {
        const char* name;
        int exit;
        void (*arm)(EmuPc&);
    } cases[] = {
        {"Ctrl-Break in the file test", 255, [](EmuPc& pc) { pc.BreakWhenText("Testing D:\\DATA\\BIG2"); }},
        {"out of memory for the file test", 203, [](EmuPc& pc) { pc.oneShot.heapRequest = 4; }},
        {"log cannot be closed", 29,
         [](EmuPc& pc) { pc.InjectError('C', "C:\\KORMILAN.LOG", EmuFaultKind::Close, 29); }},
        {"normal end", 0, [](EmuPc&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuPc pc;
        FixClock(pc);
        LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
        pc.InMemory('C')->Dir("TOOLS");
        pc.currentDir['D' - 'A'] = "DOCS";
        pc.SetCurrent('C', "TOOLS");
        c.arm(pc);
        EXPECT_EQ(c.exit, EmuRun(pc, " /2"));
        EXPECT_EQ('C', pc.CurrentDriveLetter());
        EXPECT_EQ("TOOLS", pc.CurrentDirOf('C'));
        EXPECT_EQ("DOCS", pc.CurrentDirOf('D'));
    }
}

// The tested drive's directory cannot be put back (the disc is gone by
// then): the bottom line says so and its DOS error is the exit code.
TEST(DirectoriesPutBack, FailureIsReportedWithItsCode) {
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.currentDir['D' - 'A'] = "DOCS";
    pc.InjectCritical('D', "D:\\DOCS", EmuFaultKind::ChangeDir, kCritNotReady);
    EXPECT_EQ(152, EmuRun(pc, ""));
    EXPECT_NE(0, pc.FindOnRow(23, "Drive directory not restored : D:\\DOCS\\ (DOS error 152)"))
        << pc.RowText(23);
    EXPECT_EQ('C', pc.CurrentDriveLetter());
}

// The tested drive's directory cannot be read at the start: asked again
// before the file test; still unknown, the end says so with the DOS error.
TEST(DirectoriesPutBack, UnknownTestedDirectoryIsReported) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "every query fails" : "the first query fails");
        EmuPc pc;
        FixClock(pc);
        LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
        pc.currentDir['D' - 'A'] = "DOCS";
        if (persistent) {
            pc.InjectError('D', "", EmuFaultKind::CurrentDir, 5);
        } else {
            // The first 47h of D:, found by trying the first calls of a run.
            for (uint32_t n = 1; n < 60 && pc.oneShot.dosCall == 0; ++n) {
                EmuPc probe;
                LoadDisc(probe, 'D', EmuDriveKind::Cdrom, "typical");
                probe.oneShot.dosCall = n;
                probe.oneShot.code = 5;
                EmuRun(probe, "");
                if (probe.oneShot.function == 0x47 && probe.oneShot.path == "D:\\") pc.oneShot.dosCall = n;
            }
            pc.oneShot.code = 5;
        }
        const int code = EmuRun(pc, "");
        if (!persistent) {
            ASSERT_EQ(0x47, pc.oneShot.function);
            ASSERT_EQ("D:\\", pc.oneShot.path);
        }
        EXPECT_EQ(persistent ? 5 : 0, code);
        EXPECT_EQ(persistent, pc.FindOnRow(23, "Drive directory not restored : D: (DOS error 5)") != 0)
            << pc.RowText(23);
        EXPECT_EQ(persistent ? "DATA\\DEEP" : "DOCS", pc.CurrentDirOf('D'));
        EXPECT_EQ('C', pc.CurrentDriveLetter());
    }
}

// A midnight during the run reaches DOS: the BIOS's flag is still set.
TEST(Midnight, PassingDuringTheRunIsLeftForDos) {
    EmuPc pc;
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.ticks = kEmuTicksPerDay - 20;
    pc.ticksPerBlockRead = 2;
    EXPECT_EQ(0, EmuRun(pc, " /2"));
    EXPECT_GT(pc.ticks, 0u);
    EXPECT_LT(pc.ticks, 1000u) << "the day has turned";
    EXPECT_EQ(1, pc.bda[0x70]);
}

}  // namespace
