// The emulated PC's BIOS side: video writes and scrolling, the keyboard
// buffer that the BIOS and DOS share, the timer, Ctrl-Break, the CD-ROM
// extension and the resident Chinese display system.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"

namespace {

// Every TEST_F below starts with a freshly constructed machine. Settings such as ticks or dialect
// are made on pc directly, the emulated program runs inside Call, and the results are read back
// from pc or from captured variables afterwards.
struct EmuBiosTest : ::testing::Test {
    EmuPc pc;
    // The check that the program came back normally is fatal only to Call itself: gtest's ASSERT
    // returns from this function, so the test goes on to its own expectations after a failure
    // here.
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }
};

// Two ways of counting meet here and in the tests below: CharAt and AttrAt take the column first
// and count from 1, so (80, 25) is the last cell, while the BIOS calls take the row first and
// count from 0. The rows byte holds 24 for 25 rows.
TEST_F(EmuBiosTest, StartsAsAColourTextPc) {
    uint8_t mode = 0;
    uint16_t columns = 0, regen = 0;
    uint8_t rows = 0;
    Call([&] {
        mode = BiosGetVideoMode();
        columns = BdaReadWord(kBdaColumns);
        regen = BdaReadWord(kBdaRegenSize);
        rows = BdaReadByte(kBdaRowsMinusOne);
    });
    EXPECT_EQ(3, mode);
    EXPECT_EQ(80, columns);
    EXPECT_EQ(4096, regen);
    EXPECT_EQ(24, rows);
    EXPECT_EQ(' ', pc.CharAt(80, 25));
    EXPECT_EQ(0x07, pc.AttrAt(1, 1));
}

TEST_F(EmuBiosTest, WriteCharAttrLeavesTheCursorWhereItIs) {
    Call([] {
        // Row 4, column 9 counted from 0, which is the cell read below as column 10, row 5.
        BiosSetCursor(4, 9);
        BiosWriteCharAttr('A', 0x1F);
        BiosWriteCharAttr('B', 0x2E);   // the same cell again
    });
    EXPECT_EQ('B', pc.CharAt(10, 5));
    EXPECT_EQ(0x2E, pc.AttrAt(10, 5));
    EXPECT_EQ(' ', pc.CharAt(11, 5));
    EXPECT_EQ(10, pc.CursorColumn());
    EXPECT_EQ(5, pc.CursorRow());
}

// A row written in one go leaves the screen, the cursor and the counts as
// the loop of cursor sets and single writes does, with the short way taken or
// not (a timer that counts calls watches the single calls).
TEST(EmuBiosRows, ARowInOneGoIsTheLoopOfSingleCalls) {
    // The cursor is first put at atRow, atColumn. The run is then to start at row, column, and
    // cursorThere is the caller's word that the cursor already stands there, true or not.
    struct Case { uint8_t row, column; uint16_t count; bool cursorThere; uint8_t atRow, atColumn; };
    const Case cases[] = {
        {0, 0, 80, false, 9, 9},    // a whole row
        {5, 10, 12, true, 5, 10},   // the cursor is there already
        {5, 10, 12, true, 7, 3},    // said to be there, but is not: the first goes where it is
        {24, 70, 10, false, 0, 0},  // up to the last cell
        {24, 75, 10, false, 0, 0},  // past the right edge
        {25, 0, 3, false, 0, 0},    // below the screen
        {3, 79, 1, false, 0, 0},
        {3, 40, 0, false, 2, 2},    // nothing: the cursor stays
        // every length that is stored in a different way: one to three
        // cells, pieces of four, eight and sixteen with overlapping rests
        {6, 1, 2, false, 0, 0},
        {6, 1, 3, false, 0, 0},
        {7, 2, 4, false, 0, 0},
        {7, 2, 5, false, 0, 0},
        {7, 2, 7, false, 0, 0},
        {8, 3, 8, false, 0, 0},
        {8, 3, 9, false, 0, 0},
        {8, 3, 15, false, 0, 0},
        {9, 4, 16, false, 0, 0},
        {9, 4, 17, false, 0, 0},
        {9, 4, 32, false, 0, 0},
        {9, 4, 33, false, 0, 0},
        {10, 6, 74, false, 0, 0},
        {11, 1, 79, false, 0, 0},
    };
    // The 80 characters all differ, so a cell that gets its neighbour's character shows up in the
    // comparison.
    uint8_t text[80];
    for (int i = 0; i < 80; ++i) text[i] = (uint8_t)(0x21 + i);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " x" +
                     std::to_string(c.count));
        EmuPc loop, rows, watched;
        rows.callsPerTick = 0;   // nothing watches: the short way
        watched.callsPerTick = 1000;
        ASSERT_EQ(kEmuReturned, EmuCall(loop, [&] {
            BiosSetCursor(c.atRow, c.atColumn);
            for (uint16_t i = 0; i < c.count; ++i) {
                // With cursorThere the first cursor set is left out, as the row call is told it
                // may do. In the case that starts at 7,3 the first character therefore lands at
                // 7,3 and the other eleven at 5,11 to 5,21.
                if (i != 0 || !c.cursorThere) BiosSetCursor(c.row, (uint8_t)(c.column + i));
                BiosWriteCharAttr(text[i], 0x1E);
            }
        }));
        for (EmuPc* pc : {&rows, &watched}) {
            ASSERT_EQ(kEmuReturned, EmuCall(*pc, [&] {
                BiosSetCursor(c.atRow, c.atColumn);
                BiosWriteCharsAt(c.row, c.column, text, c.count, 0x1E, c.cursorThere);
            }));
            // The whole of video memory is compared, not just the row, so a stray store beside the
            // run or on another row fails too.
            EXPECT_EQ(0, memcmp(loop.vram, pc->vram, sizeof loop.vram));
            EXPECT_EQ(loop.cursorRow, pc->cursorRow);
            EXPECT_EQ(loop.cursorColumn, pc->cursorColumn);
            EXPECT_EQ(loop.charWrites, pc->charWrites);
            EXPECT_EQ(loop.offScreenWrites, pc->offScreenWrites);
        }
    }
}

// The last four arguments of the scroll are top row, left column, bottom row and right column,
// from 0 and inclusive. For one line, "56" moves up between "0" and "3", "9A" between "4" and "7",
// and the third row's two cells become blank, while columns 1 and 4 and the fourth row stay.
TEST_F(EmuBiosTest, ScrollUpMovesOnlyTheWindow) {
    struct Case { uint8_t lines; const char* rows[4]; };
    // Rows 1..4 hold "0123", "4567", "89AB", "CDEF" at columns 1..4; the
    // window is columns 2..3 of rows 1..3; new cells are '.' in attribute 5Fh.
    const Case cases[] = {
        {1, {"0563", "49A7", "8..B", "CDEF"}},
        {2, {"09A3", "4..7", "8..B", "CDEF"}},
        {0, {"0..3", "4..7", "8..B", "CDEF"}},   // 0 clears the window
        {9, {"0..3", "4..7", "8..B", "CDEF"}},   // more lines than it has
    };
    for (const Case& c : cases) {
        const char* text = "0123456789ABCDEF";
        // Only the character bytes, at even offsets, are put back between cases; attributes stay
        // as the last scroll left them. The one-line case must therefore come first: it expects
        // the third row's original 07h to arrive in the second row, and a scroll before it would
        // have left 5Fh there.
        for (int i = 0; i < 16; ++i) pc.vram[((i / 4) * 80 + i % 4) * 2] = (uint8_t)text[i];
        Call([&] { BiosScrollUp(c.lines, 0x5F, 0, 1, 2, 2); });
        for (int r = 0; r < 4; ++r) {
            // Blanks are shown as dots to match the table. The text itself has no spaces, so a dot
            // always means a cell the scroll cleared.
            std::string row = pc.RowText(r + 1).substr(0, 4);
            for (char& ch : row)
                if (ch == ' ') ch = '.';
            EXPECT_EQ(c.rows[r], row) << "lines " << (int)c.lines << " row " << r + 1;
        }
        EXPECT_EQ(c.lines == 1 ? 0x07 : 0x5F, pc.AttrAt(2, 2)) << (int)c.lines;
        EXPECT_EQ(0x5F, pc.AttrAt(3, 3));
    }
}

TEST_F(EmuBiosTest, TeletypeBeepsAndAdvances) {
    Call([] {
        // Starts in column 79 of the last row. The bell neither writes a cell nor moves the
        // cursor, so 'x' still goes to column 79 and 'y' to column 80. The scroll then takes both
        // up to row 24 and leaves the cursor at the start of row 25.
        BiosSetCursor(24, 78);
        BiosTeletype(7);
        BiosTeletype('x');
        BiosTeletype('y');   // last cell: the screen scrolls up
    });
    EXPECT_EQ(1u, pc.beeps);
    EXPECT_EQ('x', pc.CharAt(79, 24));
    EXPECT_EQ('y', pc.CharAt(80, 24));
    EXPECT_EQ(1, pc.CursorColumn());
    EXPECT_EQ(25, pc.CursorRow());
}

TEST_F(EmuBiosTest, PaletteVideoModeAndPortsAreRecorded) {
    const uint8_t regs[17] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 9};
    Call([&] {
        // Puts something on the screen for the mode set to clear. The palette is set before the
        // mode but checked after it, so its record has to outlast the mode set; port writes are
        // kept in order, repeated ports included.
        BiosWriteCharAttr('Q', 0x70);
        BiosSetPalette(regs);
        BiosSetVideoMode(3);   // clears the screen
        PortWrite(0x60, 0xF3);
        PortWrite(0x60, 0x00);
    });
    EXPECT_TRUE(pc.paletteSet);
    EXPECT_EQ(std::vector<uint8_t>(regs, regs + 17), std::vector<uint8_t>(pc.palette, pc.palette + 17));
    EXPECT_EQ(' ', pc.CharAt(1, 1));
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint8_t>>{{0x60, 0xF3}, {0x60, 0x00}}), pc.portWrites);
}

// The ring has sixteen two-byte slots, and one stays empty so that a full buffer differs from an
// empty one, where head equals tail. Fifteen keys from 1Eh put the tail at 1Eh + 15 * 2 = 3Ch.
// Reading one key frees a slot; the next key goes in at 3Ch and the tail wraps back to 1Eh.
TEST_F(EmuBiosTest, KeyboardBufferHoldsFifteenKeysAsTheBiosDoes) {
    std::string typed(20, 'k');
    pc.TypeKeys(typed);
    EXPECT_EQ(15u, pc.WaitingKeys().size());
    EXPECT_FALSE(pc.PushKey(0x011B));
    uint16_t head = 0, tail = 0;
    Call([&] {
        head = BdaReadWord(kBdaKeyboardHead);
        tail = BdaReadWord(kBdaKeyboardTail);
        BiosReadKey();
    });
    EXPECT_EQ(0x1E, head);
    EXPECT_EQ(0x3C, tail);
    EXPECT_TRUE(pc.PushKey(0x011B));   // room again; the ring wraps
    EXPECT_EQ(0x011B, pc.WaitingKeys().back());
}

TEST_F(EmuBiosTest, BiosAndDosShareTheKeyboardBuffer) {
    pc.PushKey(0x3B00);   // F1: reaches DOS as NUL, then its scan code
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the 'a' would become part of the escape.
    pc.TypeKeys("\x1b" "a");
    bool biosSees = false, dosSees = false, after = true;
    uint16_t peek = 0, read = 0;
    std::vector<uint8_t> dos;
    Call([&] {
        // The peek leaves F1 in the buffer, so the first two DOS reads still get its two halves.
        // The BIOS read then takes Escape from the same queue, and DOS finds 'a' next.
        biosSees = BiosKeyStatus(&peek);
        dosSees = DosInputReady();
        dos.push_back(DosReadCharNoEcho());
        dos.push_back(DosReadCharNoEcho());
        read = BiosReadKey();
        dos.push_back(DosReadCharNoEcho());
        after = DosInputReady();
    });
    EXPECT_TRUE(biosSees);
    EXPECT_EQ(0x3B00, peek);
    EXPECT_TRUE(dosSees);
    EXPECT_EQ((std::vector<uint8_t>{0, 0x3B, 'a'}), dos);
    EXPECT_EQ(0x011B, read);
    EXPECT_FALSE(after);
}

TEST_F(EmuBiosTest, TimerAdvancesOnItsOwnAndWrapsAtMidnight) {
    pc.callsPerTick = 4;
    // Each round makes four calls, and the tick falls on the fourth, before it gives its answer.
    // From two ticks short of midnight the rounds read the day's last tick, then 0, then 1.
    pc.ticks = kEmuTicksPerDay - 2;
    uint32_t seen[3];
    Call([&] {
        for (uint32_t& s : seen) {
            for (int i = 0; i < 3; ++i) BiosGetVideoMode();
            s = BiosReadTicks();   // the fourth call of each round
        }
    });
    EXPECT_EQ(kEmuTicksPerDay - 1, seen[0]);
    EXPECT_EQ(0u, seen[1]);
    EXPECT_EQ(1u, seen[2]);

    // Reads add their ticks for the speed test's timing.
    pc.callsPerTick = 0;
    // Two reads of 32768 bytes, both within the 70000-byte file, add 5 ticks each: 100 becomes
    // 110. Opening and allocating add none, and counting by calls is switched off above.
    pc.ticksPerBlockRead = 5;
    pc.ticks = 100;
    pc.Drive('D', EmuDriveKind::Cdrom).File("F.BIN", 70000);
    Call([] {
        uint16_t h, got;
        DosOpen("D:\\F.BIN", 0, &h);
        FarBlock b = HeapAllocate(32768);
        DosRead(h, b, 32768, &got);
        DosRead(h, b, 32768, &got);
    });
    EXPECT_EQ(110u, pc.ticks);
}

TEST_F(EmuBiosTest, DosTimeFollowsTheTicks) {
    struct Case { uint32_t ticks; DosTime want; };
    // Hundredths are cut off, not rounded: 18 ticks at about 18.2065 a second are 0.989 seconds
    // and give 98.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {18, {0, 0, 0, 98}},
        {1092, {0, 0, 59, 97}},
        {786520, {11, 59, 59, 99}},   // 12 * 65543.3 ticks make noon
        {786540, {12, 0, 1, 9}},
        {kEmuTicksPerDay - 1, {23, 59, 59, 94}},
    };
    pc.callsPerTick = 0;
    for (const Case& c : cases) {
        pc.ticks = c.ticks;
        // Filled with nines so that a field the call leaves unwritten shows up, in the first case
        // above all.
        DosTime t = {9, 9, 9, 9};
        Call([&] { DosGetTime(&t); });
        EXPECT_EQ(c.want.hour, t.hour) << c.ticks;
        EXPECT_EQ(c.want.minute, t.minute) << c.ticks;
        EXPECT_EQ(c.want.second, t.second) << c.ticks;
        EXPECT_EQ(c.want.hundredths, t.hundredths) << c.ticks;
    }
    // A time set by hand takes the place of the one worked out from the ticks, which still stand
    // at the day's last one and would give minute 59.
    pc.dosTimeSet = true;
    pc.dosTime = {13, 14, 15, 16};
    DosTime t = {};
    Call([&] { DosGetTime(&t); });
    EXPECT_EQ(14, t.minute);
}

// The third write raises the first break, and taking the flag clears it, so the next look finds
// nothing. The second waits for the whole word on the screen: after "STO" there is no break, after
// the 'P' there is.
TEST_F(EmuBiosTest, BreakComesAtTheChosenMomentAndIsTakenOnce) {
    pc.BreakAfterCharWrites(3);
    pc.BreakWhenText("STOP");
    std::vector<bool> flags;
    Call([&] {
        for (char c : std::string("ab")) BiosWriteCharAttr((uint8_t)c, 7);
        flags.push_back(TakeBreakFlag());
        BiosWriteCharAttr('c', 7);
        flags.push_back(TakeBreakFlag());
        flags.push_back(TakeBreakFlag());
        uint8_t col = 10;
        for (char c : std::string("STOP")) {
            // The character write does not advance the cursor, so each letter needs its own cursor
            // set for the word to stand in neighbouring cells.
            BiosSetCursor(5, col++);
            BiosWriteCharAttr((uint8_t)c, 7);
            if (c == 'O') flags.push_back(TakeBreakFlag());
        }
        flags.push_back(TakeBreakFlag());
        InstallBreakAndErrorHandlers();
    });
    EXPECT_EQ((std::vector<bool>{false, true, false, false, true}), flags);
    EXPECT_TRUE(pc.handlersInstalled);
}

TEST_F(EmuBiosTest, CdromExtensionListsItsLettersInItsOrder) {
    pc.Drive('D', EmuDriveKind::Cdrom);
    pc.Drive('E', EmuDriveKind::Cdrom);
    struct Case { bool extension; std::vector<char> order; uint16_t count; std::string letters; };
    const Case cases[] = {
        {true, {}, 2, "DE"},
        {true, {'E', 'D'}, 2, "ED"},
        {false, {}, 0, ""},
    };
    for (const Case& c : cases) {
        pc.cdromExtension = c.extension;
        pc.cdromOrder = c.order;
        // 99 and the FFh fill are values no case expects, so an answer that was not given is told
        // apart from a real one. Drive letters come back as numbers from 0 for A, so D is 3.
        uint16_t count = 99;
        uint8_t buf[26];
        memset(buf, 0xFF, sizeof buf);
        Call([&] {
            count = CdromInstallCheck();
            CdromGetDriveLetters(buf);
        });
        std::string letters;
        for (uint8_t b : buf)
            if (b != 0xFF) letters += (char)('A' + b);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.letters, letters);
    }
}

TEST_F(EmuBiosTest, ResidentChineseSystemAnswersInItsDialect) {
    struct Case { uint8_t dialect; uint16_t q91, qcc00; };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0xC000, 0}};
    for (const Case& c : cases) {
        pc.chineseDialect = c.dialect;
        uint16_t a = 9, b = 9;
        Call([&] {
            a = BiosQuery91();
            b = BiosQueryCC00();
        });
        EXPECT_EQ(c.q91, a) << (int)c.dialect;
        EXPECT_EQ(c.qcc00, b) << (int)c.dialect;
    }
}

// Sends Escape and then the command, one character write each. The cursor stays put, so when no
// display system takes them the characters overwrite each other in one cell and the last one
// remains: ')' for "(RES)".
void Send(const char* command) {
    BiosWriteCharAttr(0x1B, 7);
    for (const char* p = command; *p; ++p) BiosWriteCharAttr((uint8_t)*p, 7);
}

TEST_F(EmuBiosTest, ResidentChineseSystemTakesCommandsFromCharacterWrites) {
    struct Case { uint8_t dialect; const char* command; std::vector<std::string> received; char cell; };
    // The received text is without the Escape. A blank cell shows that the command was swallowed
    // and not drawn as well.
    const Case cases[] = {
        {2, "W0,0,15W2,0,15;", {"W0,0,15W2,0,15;"}, ' '},
        {1, "(DOT 0,0,0,15)", {"(DOT 0,0,0,15)"}, ' '},
        {0, "(RES)", {}, ')'},   // nobody listens: the characters land on the screen
    };
    for (const Case& c : cases) {
        EmuPc m;
        m.chineseDialect = c.dialect;
        ASSERT_EQ(kEmuReturned, EmuCall(m, [&] { Send(c.command); }));
        EXPECT_EQ(c.received, m.chineseCommands);
        EXPECT_EQ(c.cell, m.CharAt(1, 1));
    }
}

TEST_F(EmuBiosTest, ResReplyIsWaitingWhenTheCommandHasBeenWritten) {
    struct Case { size_t replyKeys; size_t readable; };
    // A long reply is delivered as the buffer makes room.
    const Case cases[] = {{0, 0}, {3, 3}, {25, 25}};
    for (const Case& c : cases) {
        EmuPc m;
        m.chineseDialect = 1;
        m.resReply.assign(c.replyKeys, 0x1E61);
        bool waitingBeforeEnd = true, waitingAfter = false;
        size_t read = 0;
        ASSERT_EQ(kEmuReturned, EmuCall(m, [&] {
            BiosWriteCharAttr(0x1B, 7);
            // Written out here instead of through Send, to look at the keyboard just before the
            // closing parenthesis, which is what sets off the reply.
            for (char ch : std::string("(RES")) BiosWriteCharAttr((uint8_t)ch, 7);
            waitingBeforeEnd = BiosKeyStatus(nullptr);
            BiosWriteCharAttr(')', 7);
            waitingAfter = BiosKeyStatus(nullptr);
            // The reply of 25 is longer than the fifteen keys the buffer holds, so this loop
            // reaches the count only if reading keys lets the rest follow.
            while (BiosKeyStatus(nullptr)) {
                BiosReadKey();
                ++read;
            }
        }));
        EXPECT_FALSE(waitingBeforeEnd);
        EXPECT_EQ(c.replyKeys > 0, waitingAfter);
        EXPECT_EQ(c.readable, read);
    }
}

TEST_F(EmuBiosTest, RestoringTheKeyboardStateDropsTheRestOfAReply) {
    pc.chineseDialect = 1;
    pc.resReply.assign(25, 0x1E61);
    pc.TypeKeys("z");
    // The head, the tail and the sixteen slots: 2 + 2 + 32 bytes, read and written back as one
    // block.
    uint8_t saved[36];
    Call([&] {
        // The state is saved with 'z' waiting, then the buffer is emptied so that the reads after
        // the command get the reply and not the 'z'.
        BdaRead(kBdaKeyboardHead, saved, 36);
        while (DosInputReady()) DosReadCharNoEcho();
        Send("(RES)");
        for (int i = 0; i < 5; ++i) BiosReadKey();   // ten keys of the reply still to come
        BdaWrite(kBdaKeyboardHead, saved, 36);
    });
    EXPECT_EQ((std::vector<uint16_t>{0x2C7A}), pc.WaitingKeys());
    // Reading 'z' makes room, which is when a reply still pending would flow in; the buffer must
    // stay empty instead.
    Call([] { BiosReadKey(); });
    EXPECT_TRUE(pc.WaitingKeys().empty());
    EXPECT_EQ((std::vector<std::string>{"(RES)"}), pc.chineseCommands);
}

}  // namespace
