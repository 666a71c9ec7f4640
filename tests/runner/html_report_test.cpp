// The HTML page of a run, made from facts given here: the screen's cells in
// their colours, the tables with text from the disc and the host escaped,
// the checksum rows, and nothing that loads or runs anything.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "platform/linux/reports/html_report.h"
#include "platform/linux/reports/screen_view.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct HtmlReportTest : ::testing::Test {
    RunReport report;
    uint8_t vram[4000];
    HtmlInputs in;

    void SetUp() override {
        for (int i = 0; i < 2000; ++i) {
            vram[i * 2] = ' ';
            vram[i * 2 + 1] = 0x17;   // white on blue
        }
        in.report = &report;
        in.vram = vram;
        in.palette = kDefaultEgaPalette;
        in.date = "2026-12-25 10:00:00";
        report.drive = "D:";
        report.label = "LABEL";
    }
    void Put(int col, int row, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            vram[(row * 80 + col + i) * 2] = (uint8_t)text[i];
            vram[(row * 80 + col + i) * 2 + 1] = attr;
        }
    }
};

// Each row's backgrounds are one rectangle a run; the text is drawn in its
// own colour, code page 437 as Unicode, XML's characters escaped.
TEST_F(HtmlReportTest, TheScreenIsDrawnInRunsOfItsColours) {
    Put(10, 3, "A<B&\xC9\xCD", 0x4E);   // yellow on red
    const std::string svg = ScreenSvg(vram, kDefaultEgaPalette);
    // 25 rows of blue, row 3 split in three.
    EXPECT_EQ(27u, Count(svg, "<rect ")) << svg.substr(0, 500);
    EXPECT_EQ(24u, Count(svg, "width=\"720\" height=\"16\" fill=\"#0000aa\"/>"));
    EXPECT_NE(std::string::npos, svg.find("<rect x=\"90\" y=\"48\" width=\"54\" height=\"16\" fill=\"#aa0000\"/>"));
    EXPECT_NE(std::string::npos, svg.find("<rect x=\"144\" y=\"48\" width=\"576\" height=\"16\" fill=\"#0000aa\"/>"));
    // The only text: the six cells of row 3, yellow (palette 14: 62).
    EXPECT_EQ(1u, Count(svg, "<text "));
    EXPECT_NE(std::string::npos, svg.find("x=\"90\" y=\"60\" textLength=\"54\""));
    EXPECT_NE(std::string::npos, svg.find("fill=\"#ffff55\">A&lt;B&amp;\xE2\x95\x94\xE2\x95\x90</text>"));
}

// A program's own palette changes the colours.
TEST_F(HtmlReportTest, TheScreenTakesThePaletteInUse) {
    uint8_t palette[16];
    memcpy(palette, kDefaultEgaPalette, 16);
    palette[1] = 0x04;   // blue shown as red
    const std::string svg = ScreenSvg(vram, palette);
    EXPECT_EQ(25u, Count(svg, "fill=\"#aa0000\""));
    EXPECT_EQ(0u, Count(svg, "fill=\"#0000aa\""));
}

// Failures, the untested and checksum rows each in their table, their text
// escaped, the page loading nothing and running nothing whatever they hold.
TEST_F(HtmlReportTest, TheTablesHoldTheFactsEscaped) {
    ReportFailure f;
    f.kind = "read";
    f.phase = "file test";
    f.line = "Read error : D:\\<SCRIPT>.TXT";
    f.dosPath = "<SCRIPT>.TXT";
    f.hostPath = "/disc/<script>alert(1)</script>\x1b";
    f.dosError = 21;
    f.reason = "sector 40 cannot be read";
    report.failures.push_back(f);
    ReportUntested u;
    u.kind = "oversized";
    u.dosPath = "HUGE.BIN";
    u.files = 1;
    u.detail = "a file of 5,000,000,000 bytes";
    report.untested.push_back(u);
    ReportUntested beyond;   // counted as the text report counts
    beyond.kind = "beyond-table";
    beyond.dosPath = "DEEP";
    beyond.directories = 1;
    beyond.files = 1;
    beyond.detail = "beyond the directory table";
    report.untested.push_back(beyond);
    in.checksums = {
        {"a/b&c.txt", "SHA-256", "00ff", "00fe", "mismatch"},
        {"SUB/EMPTY.TXT", "MD5", "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e", "good"},
    };
    in.mapSvg = "<svg width=\"10\" height=\"10\"></svg>\n";
    const std::string page = HtmlReport(in);
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>"));
    EXPECT_NE(std::string::npos, page.find("<td>/disc/&lt;script&gt;alert(1)&lt;/script&gt;\\x1B</td>"));
    EXPECT_NE(std::string::npos, page.find("<td>Read error : D:\\&lt;SCRIPT&gt;.TXT</td>"));
    EXPECT_NE(std::string::npos, page.find("<td>21</td>"));
    EXPECT_NE(std::string::npos, page.find("<tr><td>HUGE.BIN</td><td></td><td>oversized</td>"));
    EXPECT_NE(std::string::npos, page.find("<td>beyond the directory table (1 directory and 1 file)</td>")) << page;
    EXPECT_NE(std::string::npos,
              page.find("<tr><td>a/b&amp;c.txt</td><td>SHA-256</td><td>00ff</td><td>00fe</td><td>mismatch</td></tr>"));
    EXPECT_NE(std::string::npos, page.find("<td>good</td>"));
    EXPECT_EQ(std::string::npos, page.find("No checksums were verified"));
    EXPECT_EQ(std::string::npos, page.find("<script"));
    // The map stands where the page says it does: after the screen and its heading.
    EXPECT_LT(page.find("<svg class=\"screen\""), page.find("<h2>Disc map</h2>"));
    EXPECT_LT(page.find("<h2>Disc map</h2>"), page.find(in.mapSvg));
    // Nothing links to or loads anything.
    EXPECT_EQ(std::string::npos, page.find("href"));
    EXPECT_EQ(std::string::npos, page.find("src="));
}

// The title and heading name what the disc was read from and its label;
// the facts name the image, the mapfile and what it marks.
TEST_F(HtmlReportTest, TheTitleNamesTheImageTheMapfileAndTheLabel) {
    report.tested.disc = "/d/<r>.img";
    report.tested.mapfile = "/d/r.map";
    report.discGap.known = true;
    report.discGap.sectors = 7151;
    report.discGap.unrescued = 50;
    const std::string page = HtmlReport(in);
    const std::string title = "Kormilan report: /d/&lt;r&gt;.img with the mapfile /d/r.map, D: LABEL";
    EXPECT_NE(std::string::npos, page.find("<title>" + title + "</title>"));
    EXPECT_NE(std::string::npos, page.find("<h1>" + title + "</h1>"));
    EXPECT_NE(std::string::npos, page.find("<tr><th>Disc</th><td>/d/&lt;r&gt;.img</td></tr>"));
    EXPECT_NE(std::string::npos,
              page.find("<tr><th>Mapfile</th><td>/d/r.map: 50 of the disc&#39;s 7,151 sectors not rescued</td></tr>"))
        << page;
}

// An entry with several findings is one group of rows, its path once over
// all of them; a finding that names no entry is a row of its own; the
// count is of entries.
TEST_F(HtmlReportTest, AnEntryWithSeveralFindingsIsOneGroupOfRows) {
    ReportFailure read;
    read.kind = "read";
    read.phase = "file test";
    read.line = "Read error : D:\\X.BIN";
    read.dosPath = "D:\\X.BIN";
    read.drive = 'D';
    read.node = 7;
    ReportFailure gap = read;
    gap.kind = "not-rescued";
    gap.phase = "mapfile";
    gap.line = "Not rescued : D:\\X.BIN";
    gap.reason = "the mapfile marks sector 40 unrescued";
    ReportFailure status;
    status.kind = "status";
    status.line = "Status : Incomplete";
    report.failures = {read, status, gap};
    ReportUntested oversized;
    oversized.kind = "oversized";
    oversized.dosPath = "D:\\X.BIN";
    oversized.drive = 'D';
    oversized.node = 7;
    oversized.detail = "4 GiB or more";
    report.untested = {oversized};
    const std::string page = HtmlReport(in);
    EXPECT_EQ(1u, Count(page, "D:\\X.BIN"));
    EXPECT_NE(std::string::npos, page.find("<p>2 entries, each with every finding of it.</p>"));
    EXPECT_NE(std::string::npos,
              page.find("<tr><td rowspan=\"3\">D:\\X.BIN</td><td rowspan=\"3\"></td><td>read</td>"
                        "<td>file test</td><td></td><td>Read error</td><td></td></tr>\n"
                        "<tr><td>not-rescued</td><td>mapfile</td><td></td><td>Not rescued</td>"
                        "<td>the mapfile marks sector 40 unrescued</td></tr>\n"
                        "<tr><td>oversized</td><td></td><td></td><td></td><td>4 GiB or more</td></tr>\n"
                        "<tr><td></td><td></td><td>status</td>"))
        << page;
    EXPECT_NE(std::string::npos, page.find("Nothing was left untested."));
}

// With nothing to tell, each section says so.
TEST_F(HtmlReportTest, EmptySectionsSaySo) {
    const std::string page = HtmlReport(in);
    EXPECT_NE(std::string::npos, page.find("Nothing failed."));
    EXPECT_NE(std::string::npos, page.find("Nothing was left untested."));
    EXPECT_NE(std::string::npos, page.find("No checksums were verified in this run."));
    EXPECT_NE(std::string::npos, page.find("No disc was mapped."));
    EXPECT_NE(std::string::npos, page.find("<title>Kormilan report: D: LABEL</title>"));
    EXPECT_EQ(std::string::npos, page.find("http"));
}

}  // namespace
