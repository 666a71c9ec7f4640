// Whole runs over the fixture discs of tests/fixtures/manifests, each compared cell by
// cell with its expected screen, with the log and the drives afterwards.
#include "tests/scenario_support.h"

namespace {

struct DiscCase {
    const char* golden;
    const char* disc;         // in D:, a CD-ROM drive
    const char* tail;
    const char* keys;         // typed before the start
    std::vector<std::string> log;   // nullopt-like: {"-"} when no log is written
};
PRINT_CASE_AS(DiscCase, golden)

class DiscRun : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscRun, EndsWithTheExpectedScreenAndLog) {
    const DiscCase& c = GetParam();
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, c.disc);
    LoadDisc(pc, 'E', EmuDriveKind::Cdrom, "second");
    pc.TypeKeys(c.keys);
    EXPECT_EQ(0, EmuRun(pc, c.tail));
    EXPECT_TRUE(ScreenMatchesGolden(pc, c.golden));
    if (c.log.size() == 1 && c.log[0] == "-")
        EXPECT_FALSE(pc.FileExists("C:\\KORMILAN.LOG"));
    else
        EXPECT_EQ(c.log, LogLines(pc));
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ("", pc.CurrentDirOf('C'));
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
    EXPECT_EQ(0u, pc.OpenHandles());
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

const std::vector<std::string> kNoLog = {"-"};

INSTANTIATE_TEST_SUITE_P(
    Discs, DiscRun,
    ::testing::Values(
        // Esc waits before the start: seen at the root's first entry (DATA),
        // which still counts; the log is created and stays empty.
        DiscCase{"esc_during_scan", "typical", "", "\x1b", {}},
        DiscCase{"second_cdrom", "typical", " E: /1", "", {}},
        DiscCase{"no_speed_candidates", "no_candidates", " /0", "", kNoLog},
        DiscCase{"dirs_950", "dirs_950", " /0", "", kNoLog},
        DiscCase{"dirs_951", "dirs_951", " /1", "", {}},
        DiscCase{"path_too_long", "deep_path", " /1", "",
                 {"Path too long : D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\"
                  "FFFFFFFF\\ABCDEFG.HI\\"}},
        DiscCase{"path_too_long_level0", "deep_path", " /0", "", kNoLog},
        DiscCase{"two_gib", "two_gib", " /1", "", {}}),
    [](const ::testing::TestParamInfo<DiscCase>& i) { return std::string(i.param.golden); });

}  // namespace

namespace {

TEST(SpeedCandidates, TwelveFilesTheSpeedTestVisitsSlotsOneToNineAndTheTwelfth) {
    EmuPc pc;
    FixClock(pc);
    MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom);
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        snprintf(name, sizeof name, "BIG%02d.BIN", i);
        d.File(name, 600000);
    }
    // Every open fails, and each fault counts the opens of its file.
    for (int i = 1; i <= 12; ++i) {
        char path[20];
        snprintf(path, sizeof path, "D:\\BIG%02d.BIN", i);
        pc.InjectError('D', path, EmuFaultKind::Open, 2);
    }
    EXPECT_EQ(0, EmuRun(pc, " /0"));
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(i == 10 || i == 11 ? 0u : 1u, pc.faults[i - 1].hits) << "BIG" << i;
    EXPECT_NE(0, pc.FindOnRow(11, "Not tested        "));
}

}  // namespace
