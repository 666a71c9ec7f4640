// Whole runs of the program on the emulated PC: the typical disc at each
// level, compared cell by cell with the expected screens.
#include "tests/scenario_support.h"

namespace {

struct TypicalCase {
    const char* golden;
    const char* tail;
    bool logWritten;
};
PRINT_CASE_AS(TypicalCase, golden)

class TypicalRun : public ::testing::TestWithParam<TypicalCase> {};

TEST_P(TypicalRun, EndsWithTheExpectedScreenAndLog) {
    const TypicalCase& c = GetParam();
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    EXPECT_EQ(0, EmuRun(pc, c.tail));
    EXPECT_TRUE(ScreenMatchesGolden(pc, c.golden));
    EXPECT_EQ(c.logWritten, pc.FileExists("C:\\KORMILAN.LOG"));
    if (c.logWritten) EXPECT_EQ("", pc.FileBytes("C:\\KORMILAN.LOG"));
    EXPECT_EQ('C', pc.CurrentDriveLetter());
    EXPECT_EQ("", pc.CurrentDirOf('C'));
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
    EXPECT_EQ(0u, pc.OpenHandles());
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

INSTANTIATE_TEST_SUITE_P(Levels, TypicalRun,
                         ::testing::Values(TypicalCase{"level0", "/0", false},
                                           TypicalCase{"level1", "", true},
                                           TypicalCase{"level2", "/2", true}),
                         [](const ::testing::TestParamInfo<TypicalCase>& i) {
                             return std::string(i.param.golden);
                         });

}  // namespace
