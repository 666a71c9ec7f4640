// The file test's level-2 progress row, which keeps its texts from one block
// to the next: after every block it shows what a row made afresh from the
// bytes read so far shows.
#include "tests/scenario_support.h"

#include "services/format.h"

namespace {

TEST(Level2ProgressRow, AfterEveryBlockShowsTheBytesReadSoFar) {
    EmuPc pc;
    FixClock(pc);
    // Files of one block, of one block and a byte, of many blocks, tiny: the
    // bar moves within a block, between blocks and not at every block.
    const uint32_t sizes[] = {1, 32768, 32769, 100000, 2100000, 5, 65536};
    MemoryDisc& disc = pc.Drive('D', EmuDriveKind::Cdrom);
    uint32_t total = 0;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        disc.File("F" + std::to_string(i) + ".BIN", sizes[i]);
        total += sizes[i];
    }
    const std::string ofTotal = TextStr(FormatLong((int32_t)(total / 1024), 7)) + "K";
    auto expectRow = [&](uint32_t read, const std::string& when) {
        EXPECT_EQ(TextStr(FormatLong((int32_t)(read / 1024), 7)) + "K/" + ofTotal,
                  RowPart(pc, 18, 3, 19))
            << when;
        EXPECT_EQ(TextStr(BarText(read, total, 57)), RowPart(pc, 18, 21, 77)) << when;
    };

    // At each read of the file test, the row is the one the block before it
    // left (the speed test before it reads too, with row 17 blank).
    uint32_t read = 0;
    int blocks = 0, barMoves = 0;
    std::string lastBar;
    pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
        if (e.kind != EmuFileEvent::Kind::Read) return;
        if (pc.RowText(17).find("Testing ") == std::string::npos) return;
        if (read > 0) expectRow(read, "before the read at " + std::to_string(read));
        const std::string bar = RowPart(pc, 18, 21, 77);
        if (read > 0 && bar != lastBar) ++barMoves;
        lastBar = bar;
        read += e.count;
        ++blocks;
    });
    EXPECT_EQ(0, EmuRun(pc, "D: /2"));
    EXPECT_EQ(total, read);
    expectRow(total, "at the end");
    EXPECT_EQ(std::string(57, '\xDB'), RowPart(pc, 18, 21, 77));
    EXPECT_EQ(76, blocks);
    EXPECT_GT(barMoves, 10);
    EXPECT_LT(barMoves, blocks - 10) << "some blocks leave the bar as it was";
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

// A second run on the same machine starts from a cleared row, with a total
// of its own.
TEST(Level2ProgressRow, ASecondRunShowsItsOwnTotal) {
    EmuPc pc;
    FixClock(pc);
    MemoryDisc& disc = pc.Drive('D', EmuDriveKind::Cdrom);
    disc.File("A.BIN", 300000);
    EXPECT_EQ(0, EmuRun(pc, "D: /2"));
    EXPECT_EQ("    292K/    292K", RowPart(pc, 18, 3, 19));
    disc.File("B.BIN", 1000000);
    EXPECT_EQ(0, EmuRun(pc, "D: /2"));
    EXPECT_EQ("   1269K/   1269K", RowPart(pc, 18, 3, 19));
    EXPECT_EQ(std::string(57, '\xDB'), RowPart(pc, 18, 21, 77));
}

}  // namespace
