// The main screen: header, panels and labels cell by cell, and the fields
// that RefreshStatus writes from the run state.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <stdio.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"
#include "run/run_state.h"
#include "screen/main_screen.h"
#include "screen/text_writer.h"

namespace {

// Runs the main screen's drawing and refresh code on an emulated PC and compares the video memory
// with expected rows and colours. SetUp prepares the console and a small run state; a test then
// changes that state and draws through Run, which enters the emulated machine, and reads back with
// Cells, Runs or the PC itself. Expected rows are assembled with Row, and attributes are compared
// as runs of equal colour. The tests of RefreshStatus call DrawMainScreen first, since a refresh
// writes only the fields into panels that are already there.
const char kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9', kEdge = '\xC4',
           kSide = '\xB3';

// An expected row, built by placing texts at 1-based columns.
struct Row {
    // Stays 80 characters long as long as a placed text ends by column 80, because At overwrites
    // and does not insert.
    std::string cells = std::string(80, ' ');
    // Returns the row so that calls can be chained. A later call overwrites an earlier one, so a
    // title has to be placed after the Top it sits on: At(41, "Parameter") replaces the edge in
    // columns 41 to 49.
    Row& At(int column, const std::string& text) {
        cells.replace(column - 1, text.size(), text);
        return *this;
    }
    Row& Top(int x, int x2) {
        // x and x2 are the corner columns themselves: Top(1, 51) has 49 edge cells between them.
        return At(x, kTL + std::string(x2 - x - 1, kEdge) + kTR);
    }
    Row& Sides(int x, int x2) { return At(x, std::string(1, kSide)).At(x2, std::string(1, kSide)); }
    Row& Bottom(int x, int x2) {
        return At(x, kBL + std::string(x2 - x - 1, kEdge) + kBR);
    }
};

// A new fixture, and with it a new emulated PC, is made for each test, while the run state is set
// up afresh by SetUp.
class MainScreenTest : public ::testing::Test {
protected:
    EmuPc pc;
    void SetUp() override {
        pc.callsPerTick = 0;
        // The run storage is cleared before the texts are set, and the attribute is chosen before
        // the screen is cleared, so that the blanks have colour 07h.
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] {
                      ClearRunStorage();
                      ConsoleStart();
                      CurrentAttr = 0x07;
                      ConsoleClear();
                      // The leading NUL is a colour mark, not a character: it makes the name
                      // appear in 78h instead of 7Fh, as the refresh tests check.
                      TextSet(VolumeName, "\0No Name");
                      TextSet(ActivityLine, "Reading Dir");
                      TextSet(DriveRoot, "D:\\");
                      DirCount = 1;
                  }));
    }
    // Fails the test when the emulated call ends in any way but a normal return.
    void Run(const std::function<void()>& fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }
    std::string Cells(int column, int row, int count) const { return CellsOf(pc, column, row, count); }
    // The attributes of columns from..to of a row as runs: "1-40:7F 41-49:70".
    std::string Runs(int row, int from = 1, int to = 80) const {
        std::string s;
        int start = from;
        // Goes one column past the end so that the last run is written too. The test c <= to comes
        // first and keeps AttrAt from being asked for that extra column.
        for (int c = from + 1; c <= to + 1; ++c) {
            if (c <= to && pc.AttrAt(c, row) == pc.AttrAt(start, row)) continue;
            char buf[24];
            snprintf(buf, sizeof buf, "%s%d-%d:%02X", s.empty() ? "" : " ", start, c - 1,
                     pc.AttrAt(start, row));
            s += buf;
            start = c;
        }
        return s;
    }
};

TEST_F(MainScreenTest, BannerFitsRow2) {
    // Stops the test here if the banner is shorter, because the next line reads 25 characters of
    // it.
    ASSERT_GE(BannerText.len, 25);
    EXPECT_EQ("Kormilan Version 0.90beta", std::string(BannerText.text, 25));
    EXPECT_LE(BannerText.len, 76);   // columns 3 to 78
    // Neither NUL nor carriage return may occur, so that each character takes one cell of row 2,
    // as the header test assumes when it works out where the banner ends.
    for (int i = 0; i < BannerText.len; ++i) {
        EXPECT_NE(0, BannerText.text[i]);
        EXPECT_NE(13, BannerText.text[i]);
    }
}

TEST_F(MainScreenTest, HeaderLoadsThePaletteAndDrawsTheBanner) {
    Run([] { DrawHeader(); });
    const uint8_t palette[17] = {0x00, 0x01, 0x10, 0x11, 0x04, 0x05, 0x14, 0x07, 0x38,
                                 0x39, 0x17, 0x3B, 0x3C, 0x1D, 0x3E, 0x3F, 0x00};
    // Without a palette having been set there is nothing to compare, so the test ends here.
    ASSERT_TRUE(pc.paletteSet);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(palette[i], pc.palette[i]) << "register " << i;

    const std::string banner(BannerText.text, BannerText.len);
    // The banner starts at column 3, so one of 25 characters ends at column 27.
    const int bannerEnd = 2 + (int)banner.size();
    EXPECT_EQ(Row().Top(1, 80).cells, pc.RowText(1));
    EXPECT_EQ(Row().Sides(1, 80).At(3, banner).cells, pc.RowText(2));
    EXPECT_EQ(Row().Sides(1, 80).At(3, "CD-ROM integrity test program.").cells, pc.RowText(3));
    EXPECT_EQ(Row().Bottom(1, 80).cells, pc.RowText(4));
    EXPECT_EQ("1-79:1B 80-80:13", Runs(1));
    EXPECT_EQ("1-2:1B 3-" + std::to_string(bannerEnd) + ":1E " + std::to_string(bannerEnd + 1) +
                  "-79:1B 80-80:13",
              Runs(2));
    EXPECT_EQ("1-2:1B 3-32:1E 33-79:1B 80-80:13", Runs(3));
    EXPECT_EQ("1-1:1B 2-80:13", Runs(4));
    uint8_t attr = 0;
    // CurrentAttr is read inside the emulated call; it must still be the 07h of SetUp after the
    // header has used its own colours.
    Run([&] { attr = CurrentAttr; });
    EXPECT_EQ(0x07, attr);
}

TEST_F(MainScreenTest, PanelsAndLabelsFollowTheLayout) {
    // The header is drawn as well, as on the real screen, but only the rows below it are compared
    // here.
    Run([] { DrawHeader(); DrawMainScreen(); });
    const std::string expected[] = {
        /* 5 */ Row().Top(1, 51).At(41, "Parameter").Top(52, 80).At(75, "Time").cells,
        /* 6 */ Row().Sides(1, 51).At(3, "Drive under test .....").At(27, "D:")
                    .At(31, "*(not cd-rom drive)").Sides(52, 80).At(55, "Current Time ...").cells,
        /* 7 */ Row().Sides(1, 51).At(3, "Volume Name ..........").Sides(52, 80)
                    .At(55, "Elapsed Time....").cells,
        /* 8 */ Row().Bottom(1, 51).Bottom(52, 80).cells,
        /* 9 */ Row().Top(1, 40).At(35, "Size").Top(41, 80).At(68, "Information").cells,
        /* 10 */ Row().Sides(1, 40).At(3, "Sub-directory in Root..").Sides(41, 80)
                     .At(43, "Drive..........").cells,
        /* 11 */ Row().Sides(1, 40).At(3, "Sub-dir on disk........").Sides(41, 80)
                     .At(43, "Read speed.....").cells,
        /* 12 */ Row().Sides(1, 40).At(3, "File entries...........").Sides(41, 80)
                     .At(43, "Status.........").cells,
        /* 13 */ Row().Sides(1, 40).At(3, "Apparent file size ....").Sides(41, 80).cells,
        /* 14 */ Row().Bottom(1, 40).Bottom(41, 80).cells,
        /* 15 */ Row().Top(1, 80).At(71, "Progress").cells,
        /* 16 */ Row().Sides(1, 80).cells,
        /* 17 */ Row().Sides(1, 80).cells,
        /* 18 */ Row().Sides(1, 80).cells,
        /* 19 */ Row().Sides(1, 80).cells,
        /* 20 */ Row().Sides(1, 80).cells,
        /* 21 */ Row().Bottom(1, 80).cells,
        /* 22 */ Row().Top(1, 80).At(68, "Information").cells,
        /* 23 */ Row().Sides(1, 80).cells,
        /* 24 */ Row().Bottom(1, 80).cells,
        /* 25 */ Row().cells,
    };
    // The first entry is row 5, hence the offset; the 21 entries reach down to the blank row 25.
    for (int row = 5; row <= 25; ++row) EXPECT_EQ(expected[row - 5], pc.RowText(row)) << row;

    // Two panels share the row, each ending in a shaded corner, at 51 and 80. The titles are in
    // the frame colour 70h, and one light edge cell follows each.
    EXPECT_EQ("1-40:7F 41-49:70 50-50:7F 51-51:78 52-74:7F 75-78:70 79-79:7F 80-80:78", Runs(5));
    // The text from column 31 on changes colour within: "*(" is 72h, "not" in columns 33 to 35 is
    // 74h, and the rest is 72h again. The drive letter comes from DriveRoot.
    EXPECT_EQ("1-2:7F 3-24:72 25-26:7F 27-28:7E 29-30:7F 31-32:72 33-35:74 36-49:72 "
              "50-50:7F 51-51:78 52-54:7F 55-70:73 71-79:7F 80-80:78",
              Runs(6));
    EXPECT_EQ("1-1:7F 2-51:78 52-52:7F 53-80:78", Runs(8));
    EXPECT_EQ("1-34:7F 35-38:70 39-39:7F 40-40:78 41-67:7F 68-78:70 79-79:7F 80-80:78",
              Runs(9));
    EXPECT_EQ("1-2:7F 3-25:70 26-39:7F 40-40:78 41-42:7F 43-57:70 58-79:7F 80-80:78",
              Runs(10));
    EXPECT_EQ("1-70:7F 71-78:70 79-79:7F 80-80:78", Runs(15));
    EXPECT_EQ("1-79:7F 80-80:78", Runs(18));
    EXPECT_EQ("1-1:7F 2-80:78", Runs(24));

    bool same = false;
    // After DrawMainScreen the speed text is set but not yet on screen: row 11 above is blank
    // after its label until a refresh writes it. The four blanks at the end fill the text to 18
    // characters, columns 62 to 79.
    Run([&] { same = TextEqual(SpeedText, "Not yet tested    "); });
    EXPECT_TRUE(same);
}

TEST_F(MainScreenTest, CdromDriveIsShownWithoutTheNot) {
    Run([] { DriveIsCdrom = true; DrawMainScreen(); });
    // The text is 14 characters long; the five cells after it are where the 19 characters of the
    // "not" text would end, and they must be blank.
    EXPECT_EQ("(cd-rom drive)" + std::string(5, ' '), Cells(31, 6, 19));
    EXPECT_EQ("31-44:72 45-50:7F", Runs(6, 31, 50));
}

TEST_F(MainScreenTest, RefreshWritesEveryFieldFromTheRunState) {
    // Fixes the clock and the tick count, so that both time fields have known values.
    pc.dosTimeSet = true;
    pc.dosTime = {9, 5, 3, 7};
    pc.ticks = 1000;
    Run([] {
        DrawMainScreen();
        // 91 ticks at about 18.2 a second are 5 seconds, shown as 0:00:05.
        StartTicks = 1000 - 91;
        RootDirCount = 3;
        DirCount = 1234;
        FileCount = 1234567;
        // The largest 32-bit value, which also makes the longest size text.
        TotalSize = 4294967295u;
        TextSet(StatusText, "Terminated");
        RefreshStatus();
    });
    struct Field {
        int column, row;
        std::string text, runs;
    };
    // Most texts include the cell after the field, to show where it ends. Counts are right-aligned
    // in eight cells from column 27, but 1,234,567 has nine characters and runs on into column 35.
    // The largest size fills 27 to 39, right up to the panel's side at 40.
    const Field fields[] = {
        {27, 7, "No Name ", "27-33:78 34-34:7F"},
        {27, 10, "       3 ", "27-34:7E 35-35:7F"},
        {27, 11, "   1,234 ", "27-34:7E 35-35:7F"},
        {27, 12, "1,234,567 ", "27-35:7E 36-36:7F"},      // wider than its field
        {27, 13, "4,294,967,295\xB3", "27-39:7E 40-40:78"},  // ends inside the panel
        {70, 6, "09:05:03 ", "70-77:7D 78-78:7F"},
        {70, 7, " 0:00:05 ", "70-77:7D 78-78:7F"},
        {62, 10, "D: ", "62-63:71 64-64:7F"},
        {62, 11, "Not yet tested    ", "62-79:71"},
        {62, 12, "Terminated ", "62-71:71 72-72:7F"},
        {3, 23, "Reading Dir" + std::string(63, ' ') + "   \xB3", "3-76:79 77-79:7F 80-80:78"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(f.text, Cells(f.column, f.row, (int)f.text.size()));
        EXPECT_EQ(f.runs, Runs(f.row, f.column, f.column + (int)f.text.size() - 1));
    }
}

// The number and time fields keep their texts between refreshes: each
// refresh must still show every change at once, back to an earlier value
// too, and the time of day down to the second.
TEST_F(MainScreenTest, EachRefreshShowsTheValuesOfTheMoment) {
    struct Step {
        int16_t rootDirs;
        uint16_t dirs;
        int32_t files;
        uint32_t size;
        DosTime time;
        uint32_t ticks;
        const char* fields;   // root dirs, dirs, files, size, clock, elapsed
    };
    // The second step changes only the hundredths, which must not show. 18 ticks are still 0
    // seconds and 19 are 1, as a second is about 18.2 ticks; 65520 ticks are exactly one hour. A
    // root count of -1 shows as 0. The steps around 1,000 and 10,000 make a text longer by a comma
    // or a digit.
    const Step steps[] = {
        {0, 1, 0, 0, {23, 59, 58, 10}, 1000, "       0|       1|       0|           0|23:59:58| 0:00:00"},
        {0, 1, 0, 0, {23, 59, 58, 99}, 1000, "       0|       1|       0|           0|23:59:58| 0:00:00"},
        {0, 1, 0, 0, {23, 59, 59, 0}, 1018, "       0|       1|       0|           0|23:59:59| 0:00:00"},
        {2, 3, 1, 999, {0, 0, 0, 0}, 1019, "       2|       3|       1|         999|00:00:00| 0:00:01"},
        {2, 3, 1000, 1000, {0, 0, 0, 0}, 1019, "       2|       3|   1,000|       1,000|00:00:00| 0:00:01"},
        // One up at a time, the units digit carrying or not.
        {3, 4, 1001, 1001, {0, 0, 0, 0}, 1019, "       3|       4|   1,001|       1,001|00:00:00| 0:00:01"},
        {3, 9, 1009, 1009, {0, 0, 0, 0}, 1019, "       3|       9|   1,009|       1,009|00:00:00| 0:00:01"},
        {4, 10, 1010, 1010, {0, 0, 0, 0}, 1019, "       4|      10|   1,010|       1,010|00:00:00| 0:00:01"},
        {4, 10, 9999, 999999, {0, 0, 0, 0}, 1019, "       4|      10|   9,999|     999,999|00:00:00| 0:00:01"},
        {4, 11, 10000, 1000000, {0, 0, 0, 0}, 1019, "       4|      11|  10,000|   1,000,000|00:00:00| 0:00:01"},
        {4, 11, 10001, 1000002, {0, 0, 0, 0}, 1019, "       4|      11|  10,001|   1,000,002|00:00:00| 0:00:01"},
        {4, 11, 10000, 1000001, {0, 0, 0, 0}, 1019, "       4|      11|  10,000|   1,000,001|00:00:00| 0:00:01"},
        {-1, 950, 123456789, 4294967295u, {12, 0, 0, 0}, 1000 + 65520,
         "       0|     950|123,456,789|4,294,967,295|12:00:00| 1:00:00"},
        // The size one up from the largest count is 0 again.
        {0, 1, 0, 0, {23, 59, 58, 10}, 1000, "       0|       1|       0|           0|23:59:58| 0:00:00"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fields);
        pc.dosTimeSet = true;
        pc.dosTime = step.time;
        pc.ticks = step.ticks;
        Run([&] {
            // Drawn once only, so each later refresh writes over what the step before left on
            // screen.
            if (&step == &steps[0]) DrawMainScreen();
            StartTicks = 1000;
            RootDirCount = step.rootDirs;
            DirCount = step.dirs;
            FileCount = step.files;
            TotalSize = step.size;
            RefreshStatus();
        });
        // Each field is as wide as its text, so a longer earlier text would show.
        std::string want = step.fields, got;
        // The usual widths of the four count fields, in the order of the rows below.
        const int widths[] = {8, 8, 8, 12};
        const int rows[] = {10, 11, 12, 13};
        size_t at = 0;
        for (int i = 0; i < 6; ++i) {
            // Cuts the expected string at its bars to learn how long each field's text is; the
            // last field ends with the string.
            const size_t bar = want.find('|', at);
            const size_t length = (bar == std::string::npos ? want.size() : bar) - at;
            // A text longer than its field is read in full: 123,456,789 takes 11 cells where the
            // field has 8.
            if (i < 4)
                got += Cells(27, rows[i], (int)std::max<size_t>(length, widths[i]));
            else
                got += Cells(70, i == 4 ? 6 : 7, 8);
            if (i < 5) got += '|';
            // Moves past the text and the bar behind it.
            at += length + 1;
        }
        EXPECT_EQ(want, got);
    }
    // Every refresh leaves the BIOS cursor behind the activity line.
    EXPECT_EQ(77, pc.CursorColumn());
    EXPECT_EQ(23, pc.CursorRow());
}

TEST_F(MainScreenTest, VolumeNameWithoutMarkShowsWhite) {
    Run([] {
        DrawMainScreen();
        // No NUL in front this time, unlike the name from SetUp, so the text keeps the first
        // colour, 7Fh.
        TextSet(VolumeName, "MYDISC");
        RefreshStatus();
    });
    EXPECT_EQ("MYDISC", Cells(27, 7, 6));
    EXPECT_EQ("27-32:7F", Runs(7, 27, 32));
}

TEST_F(MainScreenTest, ActivityLineMarksLeaveTheLastCellsAlone) {
    Run([] {
        DrawMainScreen();
        Text xs;
        TextClear(xs);
        // Fills columns 3 to 76, the whole activity line, so that cells a refresh does not reach
        // can be told by their 'x'.
        for (int i = 0; i < 74; ++i) TextAddChar(xs, 'x');
        WriteAt(3, 23, xs, 0x79, 0x7D);
        // The line is filled up to 74 characters with the marks counted in, but marks take no
        // cell. So columns 3 to 74 are written and the two 'x' in 75 and 76 stay. The first mark
        // switches from 79h to 7Dh, the second switches back.
        TextSet(ActivityLine, "ab\0cd\0ef");   // two marks: 72 cells
        RefreshStatus();
    });
    EXPECT_EQ("abcdef" + std::string(66, ' ') + "xx", Cells(3, 23, 74));
    EXPECT_EQ("3-4:79 5-6:7D 7-76:79", Runs(23, 3, 76));
}

TEST_F(MainScreenTest, LongActivityLineIsCutTo74) {
    Run([] {
        DrawMainScreen();
        TextClear(ActivityLine);
        // Ninety characters, 16 more than the line holds. The letters change from cell to cell, so
        // a shifted text would be noticed as well as a long one.
        for (int i = 0; i < 90; ++i) TextAddChar(ActivityLine, (char)('a' + i % 26));
        RefreshStatus();
    });
    std::string line;
    for (int i = 0; i < 74; ++i) line += (char)('a' + i % 26);
    // The text ends at column 76; the blanks in 77 to 79 and the panel's side at 80 must not be
    // overwritten.
    EXPECT_EQ(line + "   \xB3", Cells(3, 23, 78));
}

TEST_F(MainScreenTest, ShorterStatusLeavesTheEndOfTheEarlierOne) {
    Run([] {
        DrawMainScreen();
        TextSet(StatusText, "Terminated");
        RefreshStatus();
        // The status is written without blanks to fill it up, so "Ok" replaces just the first two
        // letters and "rminated" remains. The test holds the program to this.
        TextSet(StatusText, "Ok");
        RefreshStatus();
    });
    EXPECT_EQ("Okrminated", Cells(62, 12, 10));
}

}  // namespace
