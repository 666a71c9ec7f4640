// The console on the emulated PC: window, cursor, wrapping and scrolling,
// control codes, the BIOS cursor, key reading and Ctrl-Break.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    EmuPc pc;
    void SetUp() override { Start(); }
    void Start() {
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] {
                      ClearRunStorage();
                      ConsoleStart();
                      CurrentAttr = 0x07;
                  }));
    }
    int Call(const std::function<void()>& fn) { return EmuCall(pc, fn); }
    std::string Cells(int column, int row, int count) const { return CellsOf(pc, column, row, count); }
    void Fill(char c) {   // the whole screen, outside the console
        for (int i = 0; i < 4000; i += 2) {
            pc.vram[i] = (uint8_t)c;
            pc.vram[i + 1] = 0x07;
        }
    }
};

TEST_F(ConsoleTest, WrapsAtTheWindowEdgeToItsLeftColumn) {
    Call([] {
        ConsoleSetWindow(11, 3, 20, 10);
        ConsoleGoto(8, 2);
        CurrentAttr = 0x1E;
        ConsoleWrite("abcdef");
    });
    EXPECT_EQ("abc", Cells(18, 4, 3));
    EXPECT_EQ("def", Cells(11, 5, 3));
    EXPECT_EQ(0x1E, pc.AttrAt(11, 5));
    int16_t column = 0, row = 0;
    Call([&] { column = ConsoleCursorColumn(); row = ConsoleCursorRow(); });
    EXPECT_EQ(4, column);   // window-relative
    EXPECT_EQ(3, row);
    // The BIOS cursor follows the console's, in absolute terms.
    EXPECT_EQ(14, pc.CursorColumn());
    EXPECT_EQ(5, pc.CursorRow());
}

TEST_F(ConsoleTest, WritingTheBottomRightCellScrollsOnlyTheWindow) {
    Fill('x');
    Call([] {
        ConsoleSetWindow(11, 3, 20, 10);
        ConsoleGoto(9, 8);
        CurrentAttr = 0x4F;
        ConsoleWrite("ab");
    });
    // "ab" took the last two cells of the bottom row, then the window scrolled.
    EXPECT_EQ("ab", Cells(19, 9, 2));
    EXPECT_EQ("          ", Cells(11, 10, 10));
    EXPECT_EQ(0x4F, pc.AttrAt(11, 10));
    EXPECT_EQ('x', pc.CharAt(10, 10));   // left of the window
    EXPECT_EQ('x', pc.CharAt(21, 9));    // right of the window
    EXPECT_EQ('x', pc.CharAt(11, 11));   // below the window
    EXPECT_EQ(11, pc.CursorColumn());
    EXPECT_EQ(10, pc.CursorRow());
}

TEST_F(ConsoleTest, WholeScreenScrollsWhenRow25IsFilled) {
    Call([] {
        ConsoleGoto(79, 25);
        ConsoleWrite("ab");
    });
    EXPECT_EQ("ab", Cells(79, 24, 2));
    EXPECT_EQ(std::string(80, ' '), pc.RowText(25));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(25, pc.CursorRow());
}

TEST_F(ConsoleTest, ControlCodesActWithoutTakingACell) {
    Fill('.');
    Call([] {
        ConsoleSetWindow(11, 3, 20, 10);
        ConsoleWrite("ab\b\bcd\b\b\b\bX");   // backspace stops at the left edge
        ConsoleWrite("\r\nY\a");
    });
    EXPECT_EQ("Xd........", Cells(11, 3, 10));
    EXPECT_EQ("Y.........", Cells(11, 4, 10));
    EXPECT_EQ(1u, pc.beeps);
    EXPECT_EQ(12, pc.CursorColumn());

    Call([] {
        ConsoleGoto(3, 8);
        ConsoleWrite("\nZ");                  // a line feed on the bottom row scrolls
    });
    EXPECT_EQ("Y.........", Cells(11, 3, 10));
    EXPECT_EQ("  Z       ", Cells(11, 10, 10));
    EXPECT_EQ("..........", Cells(11, 2, 10));
}

// The console passes over whole words of characters while none of them is
// below 14. A control character, a character below 14 that shows as a glyph,
// one just above (14) or one that is 13 or 7 with the high bit set (8Dh, 87h),
// at any place of a text longer than the window is wide, acts as when the
// characters are written one at a time: the same cells, cursor and beeps.
TEST(ConsoleWordScanTest, ALongTextActsAsItsCharactersOneAtATime) {
    const uint8_t specials[] = {7, 8, 10, 13, 1, 9, 12, 14, 0x8D, 0x87, 0x80, 0xFF};
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    for (const uint8_t special : specials) {
        for (size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = (char)special;
            if (at + 5 < text.size()) text[at + 5] = (char)special;   // and again in the next word
            EmuPc whole, single;
            const auto write = [&text](bool oneByOne) {
                ClearRunStorage();
                ConsoleStart();
                CurrentAttr = 0x1E;
                ConsoleSetWindow(11, 3, 40, 10);
                ConsoleGoto(5, 2);
                if (!oneByOne) {
                    ConsoleWriteChars(text.data(), (uint16_t)text.size());
                } else {
                    for (const char c : text) ConsoleWriteChars(&c, 1);
                }
            };
            ASSERT_EQ(kEmuReturned, EmuCall(whole, [&] { write(false); }));
            ASSERT_EQ(kEmuReturned, EmuCall(single, [&] { write(true); }));
            const std::string where = "character " + std::to_string(special) + " at " +
                                      std::to_string(at);
            ASSERT_EQ(std::string((const char*)single.vram, sizeof single.vram),
                      std::string((const char*)whole.vram, sizeof whole.vram))
                << where;
            EXPECT_EQ(single.CursorColumn(), whole.CursorColumn()) << where;
            EXPECT_EQ(single.CursorRow(), whole.CursorRow()) << where;
            EXPECT_EQ(single.beeps, whole.beeps) << where;
        }
    }
}

TEST_F(ConsoleTest, ClearBlanksOnlyTheWindowInCurrentAttr) {
    Fill('x');
    Call([] {
        ConsoleSetWindow(11, 3, 20, 10);
        ConsoleGoto(5, 5);
        CurrentAttr = 0x70;
        ConsoleClear();
    });
    EXPECT_EQ("x          x", Cells(10, 3, 12));
    EXPECT_EQ("x          x", Cells(10, 10, 12));
    EXPECT_EQ('x', pc.CharAt(11, 2));
    EXPECT_EQ('x', pc.CharAt(11, 11));
    EXPECT_EQ(0x70, pc.AttrAt(20, 10));
    EXPECT_EQ(11, pc.CursorColumn());
    EXPECT_EQ(3, pc.CursorRow());
}

struct WindowCase {
    int16_t left, top, right, bottom;
    bool taken;
};

TEST_F(ConsoleTest, SetWindowIgnoresImpossibleWindows) {
    const WindowCase cases[] = {
        {1, 1, 80, 25, true},  {11, 3, 20, 10, true}, {5, 5, 5, 5, true},
        {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {21, 3, 20, 10, false},
        {11, 11, 20, 10, false}, {1, 1, 81, 25, false}, {1, 1, 80, 26, false},
        {-3, 1, 10, 10, false},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << ","
                                        << c.bottom);
        Call([] {
            ConsoleSetWindow(1, 1, 80, 25);
            ConsoleGoto(40, 12);
        });
        Call([&] { ConsoleSetWindow(c.left, c.top, c.right, c.bottom); });
        // A window that was taken puts the cursor in its top-left cell; an
        // ignored one leaves window and cursor alone.
        EXPECT_EQ(c.taken ? c.left : 40, pc.CursorColumn());
        EXPECT_EQ(c.taken ? c.top : 12, pc.CursorRow());
        if (!c.taken) {
            int16_t column = 0;
            Call([&] { ConsoleGoto(80, 25); column = ConsoleCursorColumn(); });
            EXPECT_EQ(80, column);
        }
    }
}

TEST_F(ConsoleTest, GotoOutsideTheWindowKeepsTheCursor) {
    const int16_t outside[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 9}, {-1, 2}, {300, 2}};
    Call([] { ConsoleSetWindow(11, 3, 20, 10); ConsoleGoto(4, 5); });
    for (const auto& p : outside) {
        Call([&] { ConsoleGoto(p[0], p[1]); ConsoleWrite("*"); ConsoleGoto(4, 5); });
        EXPECT_EQ('*', pc.CharAt(14, 7)) << p[0] << "," << p[1];
        pc.vram[((7 - 1) * 80 + 14 - 1) * 2] = ' ';
    }
    Call([] { ConsoleGoto(10, 7); ConsoleWrite("!"); });
    EXPECT_EQ('!', pc.CharAt(20, 9));
}

struct StartCase {
    uint8_t mode;
    uint8_t rowByte;
    uint8_t modeAfter;
    int16_t lastRow;   // the bottom of the window the console allows
};

TEST(ConsoleStartTest, KeepsTextModesAndTakesTheRowsFromTheBios) {
    const StartCase cases[] = {
        {3, 24, 3, 25}, {7, 24, 7, 25}, {0, 24, 0, 25}, {0x13, 24, 3, 25}, {4, 24, 3, 25},
        {3, 42, 3, 43}, {3, 0, 3, 25},  {3, 61, 3, 25},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " row byte "
                                        << (int)c.rowByte);
        EmuPc pc;
        pc.videoMode = c.mode;
        pc.bda[kBdaRowsMinusOne] = c.rowByte;
        bool tallTaken = false, tallerTaken = true;
        EmuCall(pc, [&] {
            ClearRunStorage();
            ConsoleStart();
            ConsoleGoto(1, 2);
            ConsoleSetWindow(1, 1, 80, c.lastRow);
            tallTaken = ConsoleCursorRow() == 1;
            ConsoleGoto(1, 2);
            ConsoleSetWindow(1, 1, 80, (int16_t)(c.lastRow + 1));
            tallerTaken = ConsoleCursorRow() != 2;
        });
        EXPECT_EQ(c.modeAfter, pc.videoMode);
        EXPECT_TRUE(tallTaken);
        EXPECT_FALSE(tallerTaken);
    }
}

TEST(ConsoleStartTest, TakesTheCursorFromTheBios) {
    EmuPc pc;
    pc.cursorRow = 2;
    pc.cursorColumn = 6;
    int16_t column = 0, row = 0;
    EmuCall(pc, [&] {
        ClearRunStorage();
        ConsoleStart();
        column = ConsoleCursorColumn();
        row = ConsoleCursorRow();
        ConsoleWrite("Q");
    });
    EXPECT_EQ(7, column);
    EXPECT_EQ(3, row);
    EXPECT_EQ('Q', pc.CharAt(7, 3));
}

TEST_F(ConsoleTest, CtrlBreakAtAnOutputEndsTheRunWithCaretC) {
    Call([] { ConsoleGoto(5, 10); });
    pc.TypeKeys("abc");
    pc.PressBreak();
    int code = Call([] { ConsoleWrite("text"); });
    EXPECT_EQ(255, code);
    EXPECT_EQ("^C  ", Cells(5, 10, 4));   // the text itself never appears
    EXPECT_EQ(1, pc.CursorColumn());      // then CR LF
    EXPECT_EQ(11, pc.CursorRow());
    EXPECT_TRUE(pc.WaitingKeys().empty());
    // Without a pending break the same output goes through.
    EXPECT_EQ(kEmuReturned, Call([] { ConsoleWrite("text"); }));
    EXPECT_EQ("text", Cells(1, 11, 4));
}

TEST_F(ConsoleTest, HeldCursorMovesOnlyWhereACharacterIsWritten) {
    Call([] { ConsoleGoto(5, 10); });
    Call([] {
        ConsoleHoldCursor();
        ConsoleGoto(20, 3);
    });
    EXPECT_EQ(5, pc.CursorColumn());   // a goto alone leaves it
    EXPECT_EQ(10, pc.CursorRow());
    Call([] {
        CurrentAttr = 0x1E;
        ConsoleWrite("abc");
    });
    EXPECT_EQ("abc", Cells(20, 3, 3));
    EXPECT_EQ(0x1E, pc.AttrAt(22, 3));
    EXPECT_EQ(22, pc.CursorColumn());  // on the last character written
    EXPECT_EQ(3, pc.CursorRow());
    Call([] {
        ConsoleGoto(79, 4);
        ConsoleWrite("xyz\bw");        // wraps to the next row; backspace takes no cell
        ConsoleGoto(1, 6);
        ConsoleWrite("");
    });
    EXPECT_EQ("xy", Cells(79, 4, 2));
    EXPECT_EQ("w", Cells(1, 5, 1));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(5, pc.CursorRow());
    Call([] { ConsoleReleaseCursor(); });
    EXPECT_EQ(1, pc.CursorColumn());   // the release puts it at the console's cursor
    EXPECT_EQ(6, pc.CursorRow());
    Call([] { ConsoleGoto(7, 8); });
    EXPECT_EQ(7, pc.CursorColumn());   // and every goto moves it again
    EXPECT_EQ(8, pc.CursorRow());
}

TEST_F(ConsoleTest, CtrlBreakWhileTheCursorIsHeldLeavesItBehindCaretC) {
    Call([] { ConsoleGoto(5, 10); });
    pc.PressBreak();
    const int code = Call([] {
        ConsoleHoldCursor();
        ConsoleGoto(30, 12);
        ConsoleWrite("text");
    });
    EXPECT_EQ(255, code);
    EXPECT_EQ("^C  ", Cells(30, 12, 4));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(13, pc.CursorRow());
}

TEST_F(ConsoleTest, ReadKeyDeliversExtendedKeysInTwoCalls) {
    pc.PushKey(0x1E61);   // a
    pc.PushKey(0x3B00);   // F1
    pc.PushKey(0x48E0);   // grey Up: a character code, not extended
    pc.PushKey(0x0000);   // Ctrl-Break's code, without the break itself
    std::vector<int> got;
    bool pressedWhileHeld = false;
    int code = Call([&] {
        got.push_back(ConsoleReadKey());
        got.push_back(ConsoleReadKey());
        pressedWhileHeld = ConsoleKeyPressed();
        got.push_back(ConsoleReadKey());
        got.push_back(ConsoleReadKey());
        got.push_back(ConsoleReadKey());
    });
    EXPECT_EQ(kEmuReturned, code);
    EXPECT_EQ((std::vector<int>{0x61, 0x00, 0x3B, 0xE0, 0x03}), got);
    EXPECT_TRUE(pressedWhileHeld);
    bool pressed = true;
    Call([&] { pressed = ConsoleKeyPressed(); });
    EXPECT_FALSE(pressed);
}

TEST_F(ConsoleTest, CtrlBreakAtAKeyReadEndsTheRun) {
    pc.PushKey(0x0000);
    pc.PushKey(0x1E61);
    pc.PressBreak();
    EXPECT_EQ(255, Call([] { ConsoleReadKey(); }));
    EXPECT_TRUE(pc.WaitingKeys().empty());
}

}  // namespace
