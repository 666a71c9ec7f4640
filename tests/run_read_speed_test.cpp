// The read-speed test on its own. The emulated clock is stopped except for
// a fixed number of ticks per block read, so the rate is exact.
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "run/run_state.h"
#include "run/read_speed.h"
#include "services/format.h"
#include "tests/scenario_support.h"

namespace {

std::string Str(const Text& t) { return std::string(t.text, t.len); }

std::string Padded18(const std::string& s) { return s + std::string(18 - s.size(), ' '); }

// Runs the speed test over the given slots (1 to 10 in order).
int Measure(EmuPc& pc, const std::vector<std::string>& slots) {
    return EmuCall(pc, [&slots] {
        ClearRunStorage();
        for (size_t i = 0; i < slots.size(); ++i)
            TextSetChars(SpeedFiles[i], slots[i].data(), (int)slots[i].size());
        TestReadSpeed();
    });
}

struct SpeedCase {
    const char* name;
    std::vector<std::string> slots;
    uint32_t ticksPerRead;
    std::string speedText;   // SpeedText afterwards
};
PRINT_CASE_AS(SpeedCase, name)

class SpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTest, MeasuresTheRate) {
    const SpeedCase& c = GetParam();
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom)
        .File("BIG.BIN", 600000)
        .File("BIG2.BIN", 600000)
        .File("SHORT.BIN", 510000)
        .File("HUGE.BIN", 0x80000000u);
    pc.callsPerTick = 0;
    pc.ticksPerBlockRead = c.ticksPerRead;
    ASSERT_EQ(kEmuReturned, Measure(pc, c.slots));
    EXPECT_EQ(c.speedText, Str(SpeedText));
    EXPECT_EQ("", Str(ActivityLine));
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
    EXPECT_EQ(0u, pc.OpenHandles());
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

const std::string kUnit = std::string("\0 KByte/Sec", 11);

INSTANTIATE_TEST_SUITE_P(
    Slots, SpeedTest,
    ::testing::Values(
        SpeedCase{"NoCandidates", {}, 1, Padded18("Not tested")},
        SpeedCase{"BlankSlotsOnly", {"", "   "}, 1, Padded18("Not tested")},
        // 16 blocks, 524288 bytes in 16 ticks: 524288 / 16 * 18.2 / 1000.
        SpeedCase{"SixteenBlocksOfOneFile", {"D:\\BIG.BIN"}, 1, Padded18("596.4" + kUnit)},
        // Read to its end: 510000 bytes in 16 reads.
        SpeedCase{"ShortFileReadWhole", {"D:\\SHORT.BIN"}, 1, Padded18("580.1" + kUnit)},
        // Neither an empty slot nor one that cannot be opened stops the rest.
        SpeedCase{"UnopenableAndBlankSlotsSkipped", {"D:\\GONE.BIN", "", "D:\\BIG.BIN"}, 1,
                  Padded18("596.4" + kUnit)},
        // Two files in 32 ticks; a file of 2 GiB is read to 512000 only.
        SpeedCase{"TwoFiles", {"D:\\BIG.BIN", "D:\\HUGE.BIN"}, 1, Padded18("596.4" + kUnit)},
        // The first file takes 96 ticks: no further file is begun.
        SpeedCase{"NoFileBegunAfter91Ticks", {"D:\\BIG.BIN", "D:\\BIG2.BIN"}, 6,
                  Padded18(" 99.4" + kUnit)},
        // Bytes read but no tick gone: nothing measured.
        SpeedCase{"NoTickGone", {"D:\\BIG.BIN"}, 0, Padded18("Not tested")}),
    [](const ::testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

TEST(SpeedTest, FailedBlockEndsThatFileOnlyAndIsNotTakenForTheNext) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("BAD.BIN", 600000).File("BIG.BIN", 600000);
    // The third read of BAD.BIN fails without moving the position.
    pc.InjectCritical('D', "D:\\BAD.BIN", EmuFaultKind::Read, kCritReadFault, 3);
    pc.callsPerTick = 0;
    pc.ticksPerBlockRead = 1;
    ASSERT_EQ(kEmuReturned, Measure(pc, {"D:\\BAD.BIN", "D:\\BIG.BIN"}));
    EXPECT_EQ(1u, pc.faults[0].hits) << "the failed block is not read again";
    // 2 blocks of BAD.BIN, 16 of BIG.BIN: 589824 bytes in 19 reads' ticks.
    EXPECT_EQ(Padded18("565.0" + kUnit), Str(SpeedText));
    EXPECT_EQ(0u, pc.OpenHandles());
}

TEST(SpeedTest, ShowsTestingAndTheRunningCountWhileItReads) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("BIG.BIN", 600000);
    pc.KeysWhenText("Testing", "");
    pc.KeysWhenText("Speed Test.....  524,288 bytes read in time  0:00:00", "");
    pc.callsPerTick = 0;
    ASSERT_EQ(kEmuReturned, Measure(pc, {"D:\\BIG.BIN"}));
    EXPECT_TRUE(pc.triggers[0].fired) << "Testing in the Read speed field";
    EXPECT_TRUE(pc.triggers[1].fired) << "the running count on the bottom line";
    EXPECT_EQ(0, pc.FindOnRow(23, "Speed Test")) << "the bottom line is emptied at the end";
}

}  // namespace
