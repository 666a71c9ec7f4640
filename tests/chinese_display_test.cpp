// Detection of a resident Chinese display system and the set-up commands sent
// to it, with the keyboard buffer saved around dialect 1's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chinese/chinese_display.h"
#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"

namespace {

// GoogleTest builds a new fixture for each test, so pc, before and mode start fresh there. Within
// one test they carry over between StartUp calls.
class ChineseDisplayTest : public ::testing::Test {
protected:
    EmuPc pc;
    // Starts as the program does: detection, then the console settles, then
    // the reset; keys typed before start-up wait in the buffer.
    void StartUp(uint8_t dialect) {
        pc.chineseDialect = dialect;
        pc.TypeKeys("dir");
        // Two bytes per cell, 80 by 25 cells: only the character bytes become 'x', the attributes
        // stay as they were.
        for (int i = 0; i < 4000; i += 2) pc.vram[i] = 'x';
        // Taken after "dir" is typed and before the run, so a later match shows that these keys
        // survived and nothing was added.
        before = pc.WaitingKeys();
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [this] {
                      ClearRunStorage();
                      ConsoleStart();
                      CurrentAttr = 0x07;
                      DetectChineseDisplay();
                      mode = ChineseMode;
                      ResetChineseDisplay();
                  }));
    }
    // One cell near the middle stands for the screen: StartUp put an 'x' there, so a blank means
    // that something cleared it.
    bool ScreenCleared() const { return pc.CharAt(40, 12) == ' '; }
    std::vector<uint16_t> before;
    // No test expects 0xFF, so a mode that was never copied out of the run fails the comparison.
    uint8_t mode = 0xFF;
};

TEST_F(ChineseDisplayTest, WithoutResidentSystemNothingHappens) {
    StartUp(0);
    EXPECT_EQ(0, mode);
    EXPECT_TRUE(pc.chineseCommands.empty());
    EXPECT_FALSE(ScreenCleared());
    EXPECT_EQ(before, pc.WaitingKeys());
    EXPECT_EQ(0u, pc.charWrites);
}

TEST_F(ChineseDisplayTest, DetectionTellsTheDialects) {
    struct Case {
        uint8_t dialect;
        uint16_t answer91, answerCC00;
        uint8_t mode;
    };
    // Dialect 2 must be found with either answer91; both values have bit 4000h set. The last row
    // repeats the answers of the first with dialect 0 and must still give mode 0.
    const Case cases[] = {
        {2, 0xC000, 1, 2}, {2, 0x4000, 1, 2}, {1, 0xC000, 1, 1}, {1, 0xC000, 0x8000, 1},
        {0, 0xC000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialect " << (int)c.dialect << " answers "
                                        << c.answer91 << " " << c.answerCC00);
        // This pc and the mode below hide the fixture's, so each row gets a new machine.
        EmuPc pc;
        pc.chineseDialect = c.dialect;
        pc.chineseAnswer91 = c.answer91;
        pc.chineseAnswerCC00 = c.answerCC00;
        uint8_t mode = 0xFF;
        EmuCall(pc, [&] {
            ClearRunStorage();
            DetectChineseDisplay();
            mode = ChineseMode;
        });
        EXPECT_EQ(c.mode, mode);
    }
}

TEST_F(ChineseDisplayTest, DialectTwoClearsAndSetsUp) {
    StartUp(2);
    EXPECT_EQ(2, mode);
    EXPECT_EQ((std::vector<std::string>{"W0,0,15W2,0,15;"}), pc.chineseCommands);
    EXPECT_TRUE(ScreenCleared());
    EXPECT_EQ(before, pc.WaitingKeys());
}

TEST_F(ChineseDisplayTest, DialectOneWithoutReplySendsOnlyRes) {
    StartUp(1);
    EXPECT_EQ(1, mode);
    EXPECT_EQ((std::vector<std::string>{"(RES)"}), pc.chineseCommands);
    EXPECT_FALSE(ScreenCleared());
    EXPECT_EQ(before, pc.WaitingKeys());
}

TEST_F(ChineseDisplayTest, DialectOneReplyIsReadAndTheBufferRestored) {
    // A standard BIOS keyboard buffer holds 15 keys, so 25 cannot wait in it all at once.
    for (size_t replyKeys : {3u, 25u}) {
        SCOPED_TRACE(testing::Message() << replyKeys << " reply keys");
        pc.chineseCommands.clear();
        // Without this the "dir" left by the first pass would still be waiting when StartUp types
        // it again.
        pc.ClearKeys();
        pc.resReply.assign(replyKeys, 0x1E61);
        pc.resReply[0] = 0x3B00;   // an extended key among them
        StartUp(1);
        EXPECT_EQ((std::vector<std::string>{"(RES)", "(DOT 0,0,0,15)", "(DOT 2,0,0,15)"}),
                  pc.chineseCommands);
        EXPECT_TRUE(ScreenCleared());
        EXPECT_EQ(before, pc.WaitingKeys());   // nothing of the reply remains
    }
}

TEST_F(ChineseDisplayTest, CommandsDoNotMoveTheCursor) {
    pc.chineseDialect = 2;
    pc.cursorRow = 4;
    pc.cursorColumn = 9;
    EmuCall(pc, [] {
        ClearRunStorage();
        ConsoleStart();
        SendChineseCommand(MakeText("W0,0,15W2,0,15;"));
    });
    EXPECT_EQ((std::vector<std::string>{"W0,0,15W2,0,15;"}), pc.chineseCommands);
    // The emulator's fields count from 0 and these calls from 1, so column 9 and row 4 read back
    // as 10 and 5.
    EXPECT_EQ(10, pc.CursorColumn());
    EXPECT_EQ(5, pc.CursorRow());
    EXPECT_EQ(16u, pc.charWrites);   // ESC and 15 characters, one cell
}

}  // namespace
