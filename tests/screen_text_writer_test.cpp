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
    EmuCall(pc, [] { ConsoleSetWindow(11, 3, 20, 10); });
    Write(8, 2, "abcdef\rgh");
    EXPECT_EQ("abc", Cells(18, 4, 3));
    EXPECT_EQ("def", Cells(11, 5, 3));   // the window's left edge, not column 18
    EXPECT_EQ("gh", Cells(18, 5, 2));    // the CR goes back to the given column
}

TEST_F(TextWriterTest, CarriageReturnOnTheBottomRowFollowsOn) {
    EmuCall(pc, [] { ConsoleSetWindow(1, 1, 80, 10); });
    Write(5, 10, "ab\rcd");
    EXPECT_EQ("abcd", Cells(5, 10, 4));
    EXPECT_EQ(std::string(80, ' '), pc.RowText(11));
}

TEST_F(TextWriterTest, PositionOutsideTheWindowWritesAtTheCursor) {
    EmuCall(pc, [] { ConsoleGoto(30, 15); });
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
    std::string shown = pc.RowText(1) + pc.RowText(2) + pc.RowText(3) + pc.RowText(4);
    EXPECT_EQ(std::string(block.text.text, 255) + std::string(65, ' '), shown);
    EXPECT_EQ(std::string(80, ' '), pc.RowText(5));
    EXPECT_EQ(16, pc.CursorColumn());
    EXPECT_EQ(4, pc.CursorRow());
}

TEST_F(TextWriterTest, PaletteOfLength17IsLoadedAndOthersIgnored) {
    Text palette;
    palette.len = 16;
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
        pc.bda[kBdaRegenSize] = (uint8_t)(c.regen & 0xFF);
        pc.bda[kBdaRegenSize + 1] = (uint8_t)(c.regen >> 8);
        EmuCall(pc, [] { InitScreenRows(); });
        EXPECT_EQ(c.expected, pc.bda[kBdaRowsMinusOne]);
    }
}

}  // namespace
