// Whole runs on a PC with a resident Chinese display system of either
// dialect, or none: the set-up commands it receives at start-up, and a main
// screen the same as on any other PC.
#include "tests/scenario_support.h"

namespace {

struct ChineseCase {
    const char* name;
    uint8_t dialect;
    bool reply;                         // dialect 1 answers "(RES)"
    std::vector<std::string> commands;  // received, without the ESC
    std::vector<uint16_t> replyKeys = {0x1C0D, 0x1C0D};
};
PRINT_CASE_AS(ChineseCase, name)

class ChineseRun : public ::testing::TestWithParam<ChineseCase> {};

TEST_P(ChineseRun, SetsUpTheSystemThenRunsAsUsual) {
    const ChineseCase& c = GetParam();
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.chineseDialect = c.dialect;
    if (c.reply) pc.resReply = c.replyKeys;
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_EQ(c.commands, pc.chineseCommands);
    EXPECT_TRUE(ScreenMatchesGolden(pc, "level1"));
    EXPECT_TRUE(pc.WaitingKeys().empty()) << "nothing of a reply is left waiting";
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, ChineseRun,
    ::testing::Values(
        ChineseCase{"None", 0, false, {}},
        ChineseCase{"Dialect1Answering", 1, true, {"(RES)", "(DOT 0,0,0,15)", "(DOT 2,0,0,15)"}},
        ChineseCase{"Dialect1Silent", 1, false, {"(RES)"}},
        // Words of 0000h and 03h in the reply are read and dropped like the
        // rest: they are no Ctrl-Break.
        ChineseCase{"Dialect1ReplyOfBreakCodes", 1, true,
                    {"(RES)", "(DOT 0,0,0,15)", "(DOT 2,0,0,15)"}, {0x0000, 0x2E03, 0x0003}},
        ChineseCase{"Dialect2", 2, false, {"W0,0,15W2,0,15;"}}),
    [](const ::testing::TestParamInfo<ChineseCase>& i) { return std::string(i.param.name); });

TEST(ChineseRun, KeysTypedBeforeTheStartOutliveDialect1sReply) {
    // Esc waits before the start; the reply to "(RES)" comes and goes, and
    // the Esc is still first in the buffer when the scan looks.
    EmuPc pc;
    FixClock(pc);
    LoadDisc(pc, 'D', EmuDriveKind::Cdrom, "typical");
    pc.chineseDialect = 1;
    pc.resReply = {0x1C0D};
    pc.TypeKeys("\x1b");
    EXPECT_EQ(0, EmuRun(pc, ""));
    EXPECT_TRUE(ScreenMatchesGolden(pc, "esc_during_scan"));
}

}  // namespace
