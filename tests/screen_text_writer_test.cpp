// WriteAt's mark-up, the palette loader and the BIOS row repair.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"
#include "screen/text_writer.h"

namespace {

// These two attributes differ from the 0x07 the screen is cleared with and from the 0x5A that
// Write presets, so a cell or CurrentAttr shows which of them was used last.
const uint8_t kNormal = 0x72;
const uint8_t kHighlight = 0x74;

class TextWriterTest : public ConsoleFixture {
protected:
    // 'n' for the normal attribute, 'h' for the highlight, '.' for anything else.
    std::string Attrs(int column, int row, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) {
            uint8_t a = pc.AttrAt(column + i, row);
            s += a == kNormal ? 'n' : a == kHighlight ? 'h' : '.';
        }
        return s;
    }
    // Presets CurrentAttr with 0x5A and returns what it holds after the call, so a WriteAtChars
    // that failed to restore it would be noticed. The length goes through a uint8_t: 256
    // characters would be passed as 0.
    uint8_t Write(int16_t column, int16_t row, const std::string& text) {
        uint8_t after = 0;
        EmuCall(pc, [&] {
            CurrentAttr = 0x5A;
            WriteAtChars(column, row, text.data(), (uint8_t)text.size(), kNormal, kHighlight);
            after = CurrentAttr;
        });
        return after;
    }
};

// The lengths of chars and attrs decide how many cells are compared. Many cases name one cell more
// than the text fills, a blank with '.', to show that writing stopped there.
struct RowExpect {
    int column, row;
    std::string chars, attrs;
};
struct MarkupCase {
    const char* name;
    std::string text;
    int column, row;
    std::vector<RowExpect> rows;
};

TEST_F(TextWriterTest, MarkupSwitchesAttributesAndRows) {
    using S = std::string;
    // Texts with a NUL need the explicit length, as a plain literal would end at the first one. In
    // "NUL then CR", a is normal, the NUL switches to the highlight, and the CR moves to row 4,
    // column 3 without switching back, so b is 'h'. That case and "leading NUL" end highlighted,
    // yet the text after each starts with 'n': the state does not carry over between calls.
    const MarkupCase cases[] = {
        {"highlighted word", S("*(\0not\0 cd-rom drive)", 21), 31, 6,
         {{31, 6, "*(not cd-rom drive) ", "nnhhhnnnnnnnnnnnnnn."}}},
        {"leading NUL", S("\0No Name", 8), 27, 7, {{27, 7, "No Name ", "hhhhhhh."}}},
        {"carriage return", "ab\rcd", 10, 5, {{10, 5, "ab ", "nn."}, {10, 6, "cd ", "nn."}}},
        {"two NULs change nothing", S("a\0\0b", 4), 3, 3, {{3, 3, "ab", "nn"}}},
        {"NUL then CR", S("a\0\rb", 4), 3, 3, {{3, 3, "a ", "n."}, {3, 4, "b", "h"}}},
        {"trailing NUL", S("ab\0", 3), 3, 3, {{3, 3, "ab ", "nn."}}},
        {"CR first", "\rxy", 40, 10, {{40, 10, " ", "."}, {40, 11, "xy", "nn"}}},
        {"highlight per call", S("\0a\0b\0c", 6), 3, 20, {{3, 20, "abc", "hnh"}}},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing under 0x07 makes untouched cells read as '.' and removes the previous case's
        // text.
        EmuCall(pc, [] { CurrentAttr = 0x07; ConsoleClear(); });
        EXPECT_EQ(0x5A, Write(c.column, c.row, c.text));   // CurrentAttr kept
        for (const RowExpect& r : c.rows) {
            EXPECT_EQ(r.chars, Cells(r.column, r.row, (int)r.chars.size()));
            EXPECT_EQ(r.attrs, Attrs(r.column, r.row, (int)r.attrs.size()));
        }
    }
}

TEST_F(TextWriterTest, EmptyTextOnlyMovesTheCursor) {
    EXPECT_EQ(0x5A, Write(12, 7, ""));
    EXPECT_EQ(12, pc.CursorColumn());
    EXPECT_EQ(7, pc.CursorRow());
    EXPECT_EQ(std::string(80, ' '), pc.RowText(7));
}

TEST_F(TextWriterTest, PieceRunsOnAtTheWindowsLeftEdge) {
    // Positions count from the window's corner: column 8, row 2 is screen column 18, row 4. Three
    // columns are left up to 20, so "def" wraps to row 5. The CR counts from the given row, not
    // from the wrapped one, so "gh" lands on row 5 as well.
    EmuCall(pc, [] { ConsoleSetWindow(11, 3, 20, 10); });
    Write(8, 2, "abcdef\rgh");
    EXPECT_EQ("abc", Cells(18, 4, 3));
    EXPECT_EQ("def", Cells(11, 5, 3));   // the window's left edge, not column 18
    EXPECT_EQ("gh", Cells(18, 5, 2));    // the CR goes back to the given column
}

TEST_F(TextWriterTest, CarriageReturnOnTheBottomRowFollowsOn) {
    // The CR asks for row 11, which the window does not have, so the cursor stays behind "ab" and
    // the next piece follows on there.
    EmuCall(pc, [] { ConsoleSetWindow(1, 1, 80, 10); });
    Write(5, 10, "ab\rcd");
    EXPECT_EQ("abcd", Cells(5, 10, 4));
    EXPECT_EQ(std::string(80, ' '), pc.RowText(11));
}

TEST_F(TextWriterTest, PositionOutsideTheWindowWritesAtTheCursor) {
    EmuCall(pc, [] { ConsoleGoto(30, 15); });
    // Columns count from 1, so column 0 is outside the window and the cursor set above stays in
    // force.
    Write(0, 4, "zz");
    EXPECT_EQ("zz", Cells(30, 15, 2));
}

TEST_F(TextWriterTest, FullTextWithoutMarksIsWrittenWhole) {
    // The bytes behind the text are marks; none of them may be taken.
    struct {
        Text text;
        char behind[4];
    } block;
    block.text.len = 255;
    // The running alphabet makes a lost or doubled character shift all that follow it.
    for (int i = 0; i < 255; ++i) block.text.text[i] = (char)('A' + i % 26);
    block.behind[0] = 0;
    block.behind[1] = 13;
    block.behind[2] = 'Z';
    block.behind[3] = 'Z';
    uint8_t after = 0;
    EmuCall(pc, [&] {
        CurrentAttr = 0x07;
        WriteAt(1, 1, block.text, kNormal, kHighlight);
        after = CurrentAttr;
    });
    EXPECT_EQ(0x07, after);
    // 255 characters are three rows of 80 and 15 more, which leaves 65 blanks on row 4 and the
    // cursor at column 16.
    std::string shown = pc.RowText(1) + pc.RowText(2) + pc.RowText(3) + pc.RowText(4);
    EXPECT_EQ(std::string(block.text.text, 255) + std::string(65, ' '), shown);
    EXPECT_EQ(std::string(80, ' '), pc.RowText(5));
    EXPECT_EQ(16, pc.CursorColumn());
    EXPECT_EQ(4, pc.CursorRow());
}

// A field without marks that fits on its row is written by a short way of
// its own; it must make the machine calls of the piece-by-piece way, which a
// NUL at the end (a change of attribute with nothing after it) makes take.
// Each call is one tick, and at every break check the BIOS cursor, the
// characters written and the calls so far are noted; then the cells, the
// cursor, the console's cursor (where a "+" goes) and the release.
struct ShortWayCase {
    const char* name;
    std::string text;
    // Counted from the window's corner when window is set, otherwise from the screen's.
    int column, row;
    bool window;   // a window of columns 11..40, rows 3..10
    bool held;
    bool breakFirst;
};

// Kept outside MachineSeen because NoteBreakCheck is handed nothing but the machine; MachineSeen
// empties it before each run.
std::vector<std::string> breakChecksSeen;

void NoteBreakCheck(EmuPc& pc) {
    breakChecksSeen.push_back(std::to_string(pc.cursorRow) + "," + std::to_string(pc.cursorColumn) +
                              " after " + std::to_string(pc.charWrites) + " writes, " +
                              std::to_string(pc.ticks) + " calls");
}

// Runs one text on a new machine and packs the exit code, break checks, cursor, call count and
// video memory into one string, so that comparing two strings compares two runs. The text is
// separate from the case because both ways share the case's other settings.
std::string MachineSeen(const ShortWayCase& c, const std::string& text) {
    EmuPc pc;
    pc.callsPerTick = 1;
    EmuCall(pc, [&] {
        ClearRunStorage();
        ConsoleStart();
        CurrentAttr = 0x07;
        ConsoleClear();
        if (c.window) ConsoleSetWindow(11, 3, 40, 10);
        ConsoleGoto(2, 2);
    });
    breakChecksSeen.clear();
    // Installed after the set-up, so the notes start with the field. The break is pressed after
    // the set-up too, or the set-up's own output could take it.
    pc.poll = NoteBreakCheck;
    if (c.breakFirst) pc.PressBreak();
    const uint32_t ticks = pc.ticks;
    const int code = EmuCall(pc, [&] {
        if (c.held) ConsoleHoldCursor();
        WriteAtChars(c.column, c.row, text.data(), (uint8_t)text.size(), kNormal, kHighlight);
        ConsoleWrite("+");
        ConsoleReleaseCursor();
    });
    std::string seen = "exit " + std::to_string(code) + "; ";
    for (const std::string& b : breakChecksSeen) seen += b + "; ";
    seen += "cursor " + std::to_string(pc.CursorColumn()) + "," + std::to_string(pc.CursorRow()) +
            ", " + std::to_string(pc.ticks - ticks) + " calls\n";
    // The size is given because video memory may hold zero bytes, which would otherwise end the
    // string.
    return seen + std::string((const char*)pc.vram, sizeof pc.vram);
}

TEST(TextWriterShortWayTest, MakesTheCallsOfThePieceByPieceWay) {
    const std::string long74 = "Reading \\DIR07\\SUBDIR\\FILE0123.DAT" + std::string(40, ' ');
    // The edge cases differ by a column or two: nine characters from column 71 end at 79, from 72
    // at 80. In the 30-column window six characters from 24 end at 29, while from 26 they would
    // reach 31.
    const ShortWayCase cases[] = {
        {"a count, cursor held", "   1,234", 27, 10, false, true, false},
        {"a count", "   1,234", 27, 10, false, false, false},
        {"one character", "D", 62, 10, false, true, false},
        {"seven", "1234567", 5, 5, false, true, false},
        {"eight", "12345678", 5, 5, false, false, false},
        {"nine", "123456789", 5, 5, false, true, false},
        {"the activity line", long74, 3, 23, false, true, false},
        {"short of the right edge", "123456789", 71, 4, false, true, false},
        {"up to the right edge", "123456789", 72, 4, false, true, false},
        {"up to the right edge, not held", "123456789", 72, 25, false, false, false},
        {"in a window", "abcdef", 5, 2, true, false, false},
        {"in a window, short of its edge", "abcdef", 24, 8, true, true, false},
        {"over a window's edge", "abcdef", 26, 8, true, true, false},
        {"below a window", "abcdef", 5, 9, true, true, false},
        {"left of the screen", "abc", 0, 4, false, true, false},
        {"high bit characters", "\x8D\x87\xC4\xFF", 10, 12, false, false, false},
        {"Ctrl-Break first", "text", 30, 12, false, false, true},
        {"Ctrl-Break first, held", "text", 30, 12, false, true, true},
    };
    for (const ShortWayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The NUL is built by count, since appending the literal "\0" would add nothing.
        const std::string pieces = MachineSeen(c, c.text + std::string(1, '\0'));
        EXPECT_EQ(pieces, MachineSeen(c, c.text));
        // The field's break check and the "+"'s, or on a break the field's,
        // the "^C"'s and the line break's.
        size_t checks = 0;
        // Each note holds " writes, " once, so this counts the checks. Without it, two runs that
        // both made no check would pass as equal.
        for (size_t at = pieces.find(" writes, "); at != std::string::npos;
             at = pieces.find(" writes, ", at + 1))
            ++checks;
        EXPECT_EQ(c.breakFirst ? 3u : 2u, checks);
    }
}

TEST_F(TextWriterTest, PaletteOfLength17IsLoadedAndOthersIgnored) {
    Text palette;
    palette.len = 16;
    // All 17 bytes are filled even while the length says 16, so it is the length alone that gets
    // the palette ignored. The refused lengths come first because paletteSet is not reset between
    // the calls.
    for (int i = 0; i < 17; ++i) palette.text[i] = (char)(i * 3);
    EmuCall(pc, [&] { SetPalette(palette); });
    EXPECT_FALSE(pc.paletteSet);
    palette.len = 18;
    EmuCall(pc, [&] { SetPalette(palette); });
    EXPECT_FALSE(pc.paletteSet);
    palette.len = 17;
    EmuCall(pc, [&] { SetPalette(palette); });
    ASSERT_TRUE(pc.paletteSet);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(i * 3, pc.palette[i]) << "register " << i;
}

struct RowsCase {
    uint8_t rowByte, columns;
    uint16_t regen;
    uint8_t expected;
};

TEST(InitScreenRowsTest, RepairsARowByteOutside24To60) {
    // A bad row byte is replaced by regen size / (columns * 2) - 1, rounded down: 8000 / 160 is
    // 50, giving 49, and 4096 / 160 is 25, giving 24. A byte within 24 to 60 stays even if the
    // size disagrees, as 24 does with 8000.
    const RowsCase cases[] = {
        {0, 80, 4096, 24},  {23, 80, 4096, 24}, {61, 80, 4096, 24}, {255, 80, 4000, 24},
        {0, 80, 8000, 49},  {0, 40, 2048, 24},  {24, 80, 8000, 24}, {60, 80, 4096, 60},
        {42, 80, 4096, 42},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.rowByte << " " << (int)c.columns << " "
                                        << c.regen);
        EmuPc pc;
        pc.bda[kBdaRowsMinusOne] = c.rowByte;
        pc.bda[kBdaColumns] = c.columns;
        // The size is a word stored low byte first: 8000 is 1F40h, so 40h and then 1Fh.
        pc.bda[kBdaRegenSize] = (uint8_t)(c.regen & 0xFF);
        pc.bda[kBdaRegenSize + 1] = (uint8_t)(c.regen >> 8);
        EmuCall(pc, [] { InitScreenRows(); });
        EXPECT_EQ(c.expected, pc.bda[kBdaRowsMinusOne]);
    }
}

}  // namespace
