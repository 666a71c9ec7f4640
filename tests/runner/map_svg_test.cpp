// The disc map's drawing on maps made here: a DVD's worth of sectors and
// 100,000 files drawn small with the worst state of each cell shown, the
// failing files named up to a limit, text from the disc made safe, a tree
// drawn by bytes.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "platform/linux/reports/map_svg.h"

namespace {

std::string Hex(uint32_t rgb) {
    char b[8];
    snprintf(b, sizeof b, "#%06x", rgb);
    return b;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The fill of the grid's rectangle that covers the centre of cell c.
std::string FillOfCell(const std::string& svg, uint64_t c) {
    const int x = 10 + (int)(c % kMapColumns) * kMapCell + kMapCell / 2;
    const int y = 50 + (int)(c / kMapColumns) * kMapCell + kMapCell / 2;
    std::string found;
    for (size_t at = svg.find("<rect x="); at != std::string::npos; at = svg.find("<rect x=", at + 1)) {
        int rx, ry, w, h;
        char fill[8];
        if (sscanf(svg.c_str() + at, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%7[#0-9a-f]\"", &rx, &ry,
                   &w, &h, fill) != 5 || h != kMapCell)
            continue;
        if (rx <= x && x < rx + w && ry <= y && y < ry + h) {
            EXPECT_EQ("", found) << "two rectangles over cell " << c;
            found = fill;
        }
    }
    return found;
}

void AddRun(DiscMap& m, uint64_t first, uint64_t end, MapState s) {
    m.runs.push_back(MapRun{first, end, s});
    m.unitsIn[(int)s] += end - first;
}

// A DVD of 100,000 files, read good but for one sector of one file, another
// file mismatched, and a run of unrescued sectors.
DiscMap Dvd() {
    DiscMap m;
    m.drive = 'E';
    m.label = "BIG DVD";
    m.bySectors = true;
    m.units = 2295104;
    const uint64_t bad = 1500000;
    AddRun(m, 0, 16, MapState::Unused);
    AddRun(m, 16, 20, MapState::Volume);
    AddRun(m, 20, 1000, MapState::Directory);
    AddRun(m, 1000, bad, MapState::Good);
    AddRun(m, bad, bad + 1, MapState::Failed);
    AddRun(m, bad + 1, 2000000, MapState::Good);
    AddRun(m, 2000000, 2000010, MapState::Unrescued);
    AddRun(m, 2000010, 2200000, MapState::Good);
    AddRun(m, 2200000, m.units, MapState::Unused);
    for (uint32_t i = 0; i < 100000; ++i) {
        MapFile f;
        f.node = (int32_t)i + 1;
        f.dosPath = "DIR" + std::to_string(i / 1000) + "\\F" + std::to_string(i) + ".DAT";
        f.at = 1000 + (uint64_t)i * 22;
        f.bytes = 22 * 2048;
        f.state = MapState::Good;
        m.files.push_back(f);
    }
    for (uint32_t i = 40000; i < 40012; ++i) {
        m.files[i].state = MapState::Failed;
        m.files[i].failedAt = m.files[i].at;
    }
    m.files[50000].state = MapState::Mismatch;
    m.filesIn[(int)MapState::Good] = 100000 - 13;
    m.filesIn[(int)MapState::Failed] = 12;
    m.filesIn[(int)MapState::Mismatch] = 1;
    return m;
}

// A DVD's 2.3 million sectors in at most kMapMostCells cells: one sector
// that failed still colours its cell, the picture stays small, one rectangle
// a run of cells.
TEST(MapSvg, ADvdOfManyFilesStaysSmallAndShowsItsWorstSectors) {
    const DiscMap m = Dvd();
    const std::string svg = MapSvg(m, "2026-12-25 10:00:00");
    EXPECT_LT(svg.size(), 20000u) << "a picture of runs, not of files";
    const uint64_t perCell = (m.units + kMapMostCells - 1) / kMapMostCells;
    EXPECT_EQ(Hex(MapStateColour(MapState::Failed)), FillOfCell(svg, 1500000 / perCell));
    EXPECT_EQ(Hex(MapStateColour(MapState::Unrescued)), FillOfCell(svg, 2000005 / perCell));
    EXPECT_EQ(Hex(MapStateColour(MapState::Good)), FillOfCell(svg, 1400000 / perCell));
    // The cell of sectors 0..perCell holds the descriptors and the directories: the worst of them.
    EXPECT_EQ(Hex(MapStateColour(MapState::Directory)), FillOfCell(svg, 0));
    EXPECT_EQ(Hex(MapStateColour(MapState::Unused)), FillOfCell(svg, m.units / perCell - 1));
    // Ten files with trouble named, the rest counted.
    EXPECT_NE(std::string::npos, svg.find("Files with trouble (13)"));
    EXPECT_NE(std::string::npos, svg.find("E:\\DIR40\\F40000.DAT: read failed at sector 881000"));
    EXPECT_EQ(10u, Count(svg, ": read failed at sector"));
    EXPECT_NE(std::string::npos, svg.find("and 3 more"));
    EXPECT_EQ(std::string::npos, svg.find("F50000.DAT")) << "beyond the limit";
    // The legend and the counts.
    EXPECT_NE(std::string::npos, svg.find("read failed: 1 sector, 12 files"));
    EXPECT_NE(std::string::npos, svg.find("100,000 files, 13 with trouble"));
    EXPECT_NE(std::string::npos, svg.find("2,295,104 sectors (4700.4 MB)"));
    EXPECT_NE(std::string::npos, svg.find("2026-12-25 10:00:00"));
    EXPECT_EQ(0u, svg.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
    const std::string element = MapSvgElement(m, "d");
    EXPECT_EQ(0u, element.find("<svg width="));
    EXPECT_EQ(std::string::npos, element.find("http"));
}

// A small disc has a cell a sector; its runs, however short, each show.
TEST(MapSvg, ASmallDiscHasACellASector) {
    DiscMap m;
    m.drive = 'D';
    m.bySectors = true;
    m.units = 250;
    AddRun(m, 0, 16, MapState::Unused);
    AddRun(m, 16, 18, MapState::Volume);
    AddRun(m, 18, 19, MapState::Directory);
    AddRun(m, 19, 120, MapState::Opened);
    AddRun(m, 120, 121, MapState::NotReached);
    AddRun(m, 121, 250, MapState::Good);
    const std::string svg = MapSvg(m, "");
    const struct {
        uint64_t cell;
        MapState state;
    } want[] = {{15, MapState::Unused}, {16, MapState::Volume},      {18, MapState::Directory},
                {99, MapState::Opened}, {100, MapState::Opened},     {120, MapState::NotReached},
                {121, MapState::Good},  {249, MapState::Good}};
    for (const auto& w : want) EXPECT_EQ(Hex(MapStateColour(w.state)), FillOfCell(svg, w.cell)) << w.cell;
    EXPECT_EQ("", FillOfCell(svg, 250)) << "no cell past the disc's end";
    EXPECT_NE(std::string::npos, svg.find("a cell: 1 sector,"));
    EXPECT_EQ(std::string::npos, svg.find("Files with trouble"));
}

// The disc's label and names reach the picture as text: XML's characters
// escaped, control characters shown as '?', code page 437 as UTF-8.
TEST(MapSvg, TextFromTheDiscIsEscaped) {
    DiscMap m;
    m.drive = 'D';
    m.bySectors = true;
    m.units = 40;
    m.label = "<A&B>\x1b[2J\x84";
    AddRun(m, 0, 40, MapState::Failed);
    MapFile f;
    f.dosPath = "SUB\\\"Q'\x07.TXT";
    f.state = MapState::Failed;
    f.failedAt = 30;
    m.files.push_back(f);
    const std::string svg = MapSvg(m, "now");
    EXPECT_NE(std::string::npos, svg.find("Disc map of D: &lt;A&amp;B&gt;?[2J\xC3\xA4</text>")) << svg;
    EXPECT_NE(std::string::npos, svg.find("D:\\SUB\\&quot;Q&#39;?.TXT: read failed at sector 30"));
    for (char c : svg) EXPECT_TRUE(c == '\n' || (unsigned char)c >= 0x20) << (int)c;
}

// The title names what the disc was read from, as the page and the text
// report do: a BIN through the sheet beside it, the mapfile, a tree by its
// root; in the picture's title element and its heading, escaped.
TEST(MapSvg, TheTitleNamesWhatTheDiscWasReadFrom) {
    const struct {
        TestedSource tested;
        const char* title;
    } cases[] = {
        {{"/d/r&d.img", false, "", {}, "/d/r.map"},
         "Disc map of D: L, /d/r&amp;d.img with the mapfile /d/r.map"},
        {{"/d/game.bin", false, "/d/game.cue", {"/d/game.bin", "/d/track2.bin"}, ""},
         "Disc map of D: L, /d/game.bin through the sheet /d/game.cue"},
        {{"/d/game.cue", false, "/d/game.cue", {"/d/game.bin"}, ""}, "Disc map of D: L, /d/game.cue"},
        {{"/media/cd\x1b[2J", true, "", {}, ""}, "Disc map of D: L, the tree /media/cd\\x1B[2J"},
        {{}, "Disc map of D: L"},
    };
    for (const auto& c : cases) {
        DiscMap m;
        m.drive = 'D';
        m.label = "L";
        m.tested = c.tested;
        const std::string svg = MapSvg(m, "now");
        EXPECT_NE(std::string::npos, svg.find("<title>" + std::string(c.title) + "</title>")) << svg.substr(0, 400);
        EXPECT_NE(std::string::npos, svg.find(">" + std::string(c.title) + "</text>")) << svg.substr(0, 400);
    }
}

// A file's trouble longer than a line of the picture goes on in lines of
// the same text, broken at blanks, the words whole when the lines are joined.
TEST(MapSvg, ALongTroubleGoesOnInLinesOfItsText) {
    DiscMap m;
    m.drive = 'D';
    m.bySectors = true;
    m.units = 100;
    MapFile f;
    f.dosPath = "A_LONG_DIRECTORY_NAME\\SUB\\FILE.BIN";
    f.state = MapState::Unrescued;
    f.gap = RescueGapOf({{10, 80 * 2048}}, {{11, 12}, {20, 30}, {40, 41}, {50, 60}});
    f.failed = true;
    f.failedAt = 11;
    m.files.push_back(f);
    const std::string svg = MapSvg(m, "");
    const size_t at = svg.find(">D:\\A_LONG");
    ASSERT_NE(std::string::npos, at) << svg;
    const std::string element = svg.substr(at + 1, svg.find("</text>", at) - at - 1);
    EXPECT_NE(std::string::npos, element.find("<tspan")) << element;
    std::string joined;
    for (size_t k = 0; k < element.size(); ++k) {
        if (element[k] == '<') k = element.find('>', k);
        else joined += element[k];
    }
    EXPECT_EQ("D:\\A_LONG_DIRECTORY_NAME\\SUB\\FILE.BIN: " + RescueGapWords(f.gap) + "; read failed at sector 11",
              joined);
}

// A tree is drawn by bytes, its files in test order; a legend of a tree's
// states only.
TEST(MapSvg, ATreeIsDrawnByBytes) {
    DiscMap m;
    m.drive = 'D';
    m.bySectors = false;
    m.units = 1000000;
    AddRun(m, 0, 600000, MapState::Good);
    AddRun(m, 600000, 601000, MapState::Failed);
    AddRun(m, 601000, 1000000, MapState::NotReached);
    MapFile f;
    f.dosPath = "A.BIN";
    f.at = 500000;
    f.bytes = 200000;
    f.failedAt = 600000;
    f.state = MapState::Failed;
    m.files.push_back(f);
    const std::string svg = MapSvg(m, "");
    const uint64_t perCell = (m.units + kMapMostCells - 1) / kMapMostCells;
    EXPECT_EQ(Hex(MapStateColour(MapState::Failed)), FillOfCell(svg, 600000 / perCell));
    EXPECT_EQ(Hex(MapStateColour(MapState::NotReached)), FillOfCell(svg, 900000 / perCell));
    EXPECT_NE(std::string::npos, svg.find("D:\\A.BIN: read failed at byte 100,000"));
    EXPECT_NE(std::string::npos, svg.find("1,000,000 bytes"));
    EXPECT_NE(std::string::npos, svg.find("a host tree"));
    EXPECT_EQ(std::string::npos, svg.find(MapStateWords(MapState::Directory)));
    EXPECT_EQ(std::string::npos, svg.find(MapStateWords(MapState::Unrescued)));
}

// No disc mapped (a drive without one, or none to test): the picture says
// so by its counts, with no cell.
TEST(MapSvg, AnEmptyMapIsAPictureWithoutCells) {
    const std::string svg = MapSvg(DiscMap(), "now");
    EXPECT_NE(std::string::npos, svg.find("Disc map of ?:"));
    EXPECT_NE(std::string::npos, svg.find("0 files, 0 with trouble"));
    EXPECT_EQ(std::string::npos, svg.find("height=\"8\""));
    EXPECT_NE(std::string::npos, svg.find("Legend"));
    EXPECT_EQ('\n', svg.back());
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
}

}  // namespace
