// Raised frames: border cells and their attributes, sizes at the edge of the
// design, and title placement.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <string.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"
#include "screen/frame.h"

namespace {

// Code page 437 single-line box characters, spelled for the expectations.
std::string Box(const std::string& drawing) {
    // Characters without a case of their own pass through, so blanks in a drawing stay blanks: "<
    // >" gives DAh, 20h, BFh.
    std::string s;
    for (char c : drawing) {
        switch (c) {
        case '<': s += '\xDA'; break;   // top-left
        case '>': s += '\xBF'; break;   // top-right
        case '[': s += '\xC0'; break;   // bottom-left
        case ']': s += '\xD9'; break;   // bottom-right
        case '-': s += '\xC4'; break;
        case '|': s += '\xB3'; break;
        default: s += c;
        }
    }
    return s;
}

// A test draws with Draw, which runs DrawFrame inside EmuCall, then reads the result from the
// emulated video memory with Cells and Attrs.
class FrameTest : public ConsoleFixture {
protected:
    // 'L' LightAttr, 'S' ShadeAttr, 'F' FrameAttr of colour word 708Fh.
    std::string Attrs(int column, int row, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) {
            uint8_t a = pc.AttrAt(column + i, row);
            // Any other attribute becomes '.', which no expectation contains, so a wrong colour
            // shows up at its position in the string.
            s += a == 0x7F ? 'L' : a == 0x78 ? 'S' : a == 0x70 ? 'F' : '.';
        }
        return s;
    }
    void Draw(int16_t x, int16_t y, int16_t w, int16_t h, const std::string& title,
              uint16_t colours = 0x708F) {
        // The title is passed with its length, so a NUL inside it reaches DrawFrame.
        Text t;
        TextSetChars(t, title.data(), (int)title.size());
        EmuCall(pc, [&] { DrawFrame(7, colours, x, y, w, h, t); });
    }
};

TEST_F(FrameTest, RaisedBorderIsLitTopLeftAndShadedBottomRight) {
    uint8_t attrAfter = 0;
    // A value unlike any of the frame's colours, to show that DrawFrame puts CurrentAttr back.
    EmuCall(pc, [] { CurrentAttr = 0x1C; });
    Draw(5, 3, 10, 4, "");
    EmuCall(pc, [&] { attrAfter = CurrentAttr; });
    EXPECT_EQ(0x1C, attrAfter);
    const char* rows[] = {"<-------->", "|        |", "|        |", "[--------]"};
    // The left column is light down to the bottom-left corner, and the right column is shaded from
    // the top-right corner on.
    const char* attrs[] = {"LLLLLLLLLS", "LLLLLLLLLS", "LLLLLLLLLS", "LSSSSSSSSS"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Box(rows[i]), Cells(5, 3 + i, 10)) << "row " << 3 + i;
        EXPECT_EQ(attrs[i], Attrs(5, 3 + i, 10)) << "row " << 3 + i;
    }
    // Nothing outside the frame.
    EXPECT_EQ("  ", Cells(3, 3, 2));
    // The frame takes columns 5 to 14 and rows 3 to 6, so column 15 and row 7 are the first cells
    // beyond it.
    EXPECT_EQ(' ', pc.CharAt(15, 3));
    EXPECT_EQ(std::string(80, ' '), pc.RowText(7));
}

TEST_F(FrameTest, InteriorIsBlanked) {
    // The step of 2 fills only the character bytes, so any cell the frame does not write still
    // shows 'x'.
    for (int i = 0; i < 4000; i += 2) pc.vram[i] = 'x';
    Draw(5, 3, 6, 4, "");
    EXPECT_EQ(Box("|    |"), Cells(5, 4, 6));
    EXPECT_EQ(Box("|    |"), Cells(5, 5, 6));
    EXPECT_EQ('x', pc.CharAt(11, 4));
}

TEST_F(FrameTest, SmallFrames) {
    struct Case {
        int16_t w, h;
        std::vector<std::string> rows, attrs;
    };
    const Case cases[] = {
        {6, 2, {"<---->", "[----]"}, {"LLLLLS", "LSSSSS"}},
        {6, 1, {"[----]"}, {"LSSSSS"}},   // the bottom line over the top line
        {2, 3, {"<>", "||", "[]"}, {"LS", "LS", "LS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // Each case starts from a blank screen; otherwise a taller frame drawn before would leave
        // its lines below a lower one.
        EmuCall(pc, [] { CurrentAttr = 0x07; ConsoleClear(); });
        Draw(10, 10, c.w, c.h, "");
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(Box(c.rows[i]), Cells(10, 10 + (int)i, c.w));
            EXPECT_EQ(c.attrs[i], Attrs(10, 10 + (int)i, c.w));
        }
        EXPECT_EQ(std::string(80, ' '), pc.RowText(10 + (int)c.rows.size()));
    }
}

TEST_F(FrameTest, ColourWordGivesFrameShadeAndLight) {
    // In 103Bh the high byte, 10h, is the frame colour with background 1. The low byte's digits
    // are the foregrounds of shade (3) and light (B) on that background, giving 13h and 1Bh.
    Draw(1, 1, 80, 4, "", 0x103B);
    EXPECT_EQ(0x1B, pc.AttrAt(1, 1));    // light
    EXPECT_EQ(0x13, pc.AttrAt(80, 1));   // shade
    EXPECT_EQ(0x13, pc.AttrAt(40, 4));
    EXPECT_EQ(0x1B, pc.AttrAt(40, 2));   // interior
}

// The first character of a title may be a code for its place: 12h right, 03h centred, 0Ch left. It
// is not shown and not counted in column.
struct TitleCase {
    const char* name;
    int16_t x, w;
    std::string title;
    int column;          // where the shown title starts; 0: no title
    std::string shown;   // the cells, marks removed
    std::string attrs;
};

TEST_F(FrameTest, TitlesAreTrimmedAlignedAndMarkedUp) {
    using S = std::string;
    // A right-aligned title leaves one edge cell before the corner: nine letters in a frame ending
    // at 51 take 41 to 49. In the NUL case the mark counts in the alignment though it takes no
    // cell, so "abcd" starts at 45, not 46. That literal is split because the hex escape would
    // otherwise swallow the letters "ab", and its length is given because the NUL would end it.
    const TitleCase cases[] = {
        {"right", 1, 51, "\x12Parameter", 41, "Parameter", "FFFFFFFFF"},
        {"right, far panel", 52, 29, "\x12Time", 75, "Time", "FFFF"},
        {"centred by default", 1, 80, "Progress", 36, "Progress", "FFFFFFFF"},
        {"centred by code 3", 1, 80, "\x03Progress", 36, "Progress", "FFFFFFFF"},
        {"odd length centred", 1, 80, "abc", 39, "abc", "FFF"},
        {"left", 5, 20, "\x0cLeft", 7, "Left", "FFFF"},
        {"blanks trimmed", 1, 80, "  Progress  ", 36, "Progress", "FFFFFFFF"},
        {"blank after the code kept", 1, 51, "\x12 Sp", 47, " Sp", "FFF"},
        {"other code dropped, centred", 1, 80, "\x01Progress", 36, "Progress", "FFFFFFFF"},
        {"NUL switches to light", 1, 51, S("\x12" "ab\0cd", 6), 45, "abcd", "FFLL"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmuCall(pc, [] { CurrentAttr = 0x07; ConsoleClear(); });
        Draw(c.x, 5, c.w, 4, c.title);
        EXPECT_EQ(c.shown, Cells(c.column, 5, (int)c.shown.size()));
        EXPECT_EQ(c.attrs, Attrs(c.column, 5, (int)c.attrs.size()));
        // The edge resumes on both sides of the title.
        EXPECT_EQ('\xC4', pc.CharAt(c.column - 1, 5));
        // Also shows that no blank or leftover mark was written next to the title.
        EXPECT_EQ('\xC4', pc.CharAt(c.column + (int)c.shown.size(), 5));
    }
}

TEST_F(FrameTest, EmptyOrBlankTitleDrawsNone) {
    // The last title is a placement code with nothing after it, which counts as empty too.
    for (const char* title : {"", "    ", "\x12"}) {
        SCOPED_TRACE(testing::Message() << "title of " << strlen(title));
        EmuCall(pc, [] { CurrentAttr = 0x07; ConsoleClear(); });
        Draw(1, 5, 51, 4, title);
        EXPECT_EQ(Box("<" + std::string(49, '-') + ">"), Cells(1, 5, 51));
        EXPECT_EQ(std::string(50, 'L') + "S", Attrs(1, 5, 51));
    }
}

TEST_F(FrameTest, WindowIsTheWholeScreenAfterwards) {
    // A small window is set first, so the test fails if DrawFrame leaves it, or one of its own, in
    // force.
    EmuCall(pc, [] { ConsoleSetWindow(11, 3, 20, 10); });
    Draw(30, 12, 10, 4, "");
    EmuCall(pc, [] {
        // In a window of the full screen this is the last cell. Writing there moves the cursor
        // past the end and scrolls everything up one row.
        ConsoleGoto(80, 25);
        ConsoleWrite("\x01");   // an ordinary glyph, at the absolute bottom-right
    });
    EXPECT_EQ('\x01', pc.CharAt(80, 24));   // written at (80, 25), then scrolled
}

}  // namespace
