// The disc map drawn as SVG (see map_svg.h).
#include "platform/linux/reports/map_svg.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/reports/report_words.h"
#include "platform/linux/reports/svg_shapes.h"
#include "platform/discs/text/utf8.h"

namespace {

const int kMargin = 10;
const int kGridTop = 50;
const int kWidth = 2 * kMargin + kMapColumns * kMapCell;
const int kSpeedHeight = 80;
// Failing files named under the picture; the rest counted (the page and the
// text report list more, --report all).
const size_t kMostNamed = 10;

// The map's unit in words: a disc's sectors, a tree's bytes.
struct Unit {
    const char* one;
    const char* many;
};
Unit UnitOf(const DiscMap& map) { return map.bySectors ? Unit{"sector", "sectors"} : Unit{"byte", "bytes"}; }

std::string Megabytes(double bytes) {
    char b[32];
    snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    return b;
}

// About as many characters as a line of the picture's width holds.
const size_t kLineChars = 118;

// A text as lines of at most width characters (UTF-8's), each broken after
// a blank where one is (the blank kept at the line's end, so that the lines
// joined are the text), else where the width ends.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t chars = 0, at = start, blank = std::string::npos;
        while (at < text.size() && chars < width) {
            if (text[at] == ' ') blank = at;
            at += Utf8CharLength(text, at);
            ++chars;
        }
        const size_t end = at >= text.size() ? at : blank != std::string::npos && blank > start ? blank + 1 : at;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The state of each cell: the worst of the runs over its units.
std::vector<MapState> Cells(const DiscMap& map, uint64_t perCell, uint64_t cells) {
    std::vector<MapState> out(cells, MapState::Unused);
    size_t first = 0;
    for (uint64_t c = 0; c < cells; ++c) {
        const uint64_t begin = c * perCell, end = std::min(begin + perCell, map.units);
        while (first < map.runs.size() && map.runs[first].end <= begin) ++first;
        MapState worst = MapState::Unused;
        for (size_t r = first; r < map.runs.size() && map.runs[r].first < end; ++r)
            worst = std::max(worst, map.runs[r].state);
        out[c] = worst;
    }
    return out;
}

// Where a file with trouble went wrong, in words: what the mapfile marks
// of it (as the text report words it), where a read of it failed.
std::string Trouble(const DiscMap& map, const MapFile& f) {
    std::string words;
    if (f.gap.Any()) words = RescueGapWords(f.gap);
    if (f.failed || f.state == MapState::Failed)
        words += (words.empty() ? "" : "; ") +
                 (map.bySectors ? "read failed at sector " + std::to_string(f.failedAt)
                                : "read failed at byte " + Thousands(f.failedAt - f.at));
    return words.empty() ? MapStateWords(f.state) : words;
}

bool Troubled(MapState s) {
    return s == MapState::Failed || s == MapState::Mismatch || s == MapState::Unrescued;
}

// The map's title: the drive, its label, what the disc was read from.
std::string Title(const DiscMap& map) {
    std::string title = "Disc map of " + std::string(1, map.drive ? map.drive : '?') + ":";
    if (!map.label.empty()) title += " " + DosBrief(map.label);
    const std::string tested = TestedWords(map.tested);
    if (!tested.empty()) title += ", " + tested;
    return title;
}

// The title and, under it, when the run ended and what the map holds.
std::string Heading(const DiscMap& map, const std::string& date) {
    const Unit unit = UnitOf(map);
    uint32_t troubled = 0;
    for (int s = 0; s < kMapStates; ++s)
        if (Troubled((MapState)s)) troubled += map.filesIn[s];
    std::string facts = XmlEscaped(HostShown(date)) + " \xC2\xB7 " + Counted(map.files.size(), "file", "files") + ", " +
                        Thousands(troubled) + " with trouble \xC2\xB7 " + Counted(map.units, unit.one, unit.many);
    if (map.bySectors) facts += " (" + Megabytes((double)map.units * 2048) + ")";
    if (!map.bySectors) facts += " \xC2\xB7 a host tree: its files in test order, each as long as its bytes";
    return SvgText(kMargin, 20, XmlEscaped(Title(map)), " font-size=\"15\" font-weight=\"bold\"") +
           SvgText(kMargin, 38, facts);
}

// The grid of cells, a rectangle per run of one colour in a row, and its
// scale below it; *y: where what follows it begins.
std::string Grid(const DiscMap& map, int* y) {
    const Unit unit = UnitOf(map);
    const uint64_t perCell = std::max<uint64_t>(1, (map.units + kMapMostCells - 1) / kMapMostCells);
    const uint64_t cells = (map.units + perCell - 1) / perCell;
    const std::vector<MapState> state = Cells(map, perCell, cells);
    const int rows = (int)((cells + kMapColumns - 1) / kMapColumns);
    std::string out = "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < rows; ++row) {
        const uint64_t first = (uint64_t)row * kMapColumns;
        const uint64_t end = std::min<uint64_t>(first + kMapColumns, cells);
        for (uint64_t c = first; c < end;) {
            uint64_t d = c;
            while (d < end && state[d] == state[c]) ++d;
            out += SvgRect(kMargin + (int)(c - first) * kMapCell, kGridTop + row * kMapCell, (int)(d - c) * kMapCell,
                           kMapCell, MapStateColour(state[c]));
            c = d;
        }
    }
    out += "</g>\n";
    *y = kGridTop + rows * kMapCell + 14;
    out += SvgText(kMargin, *y, std::string("from ") + unit.one + " 0 on, a cell: " + Counted(perCell, unit.one, unit.many) +
                                    ", a row: " + Counted(kMapColumns * perCell, unit.one, unit.many),
                   " font-size=\"11\"");
    *y += 10;
    return out;
}

// The read speed along the disc as a line in a frame; nothing for a tree or
// a disc whose speed was not measured.
std::string SpeedGraph(const DiscMap& map, int* y) {
    if (!map.bySectors || map.speed.empty()) return std::string();
    double most = 0;
    for (const MapSpeed& s : map.speed) most = std::max(most, s.bytesPerSecond);
    *y += 10;
    std::string out = SvgText(kMargin, *y, "Read speed along the disc, up to " + Megabytes(most) + "/s");
    *y += 6;
    out += "<rect x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(*y) + "\" width=\"" +
           std::to_string(kMapColumns * kMapCell) + "\" height=\"" + std::to_string(kSpeedHeight) +
           "\" fill=\"none\" stroke=\"#888888\"/>\n<polyline fill=\"none\" stroke=\"#1f4e9e\" points=\"";
    for (const MapSpeed& s : map.speed) {
        const double mid = (double)s.lsn + (double)s.sectors / 2;
        const double px = kMargin + mid * kMapColumns * kMapCell / (double)map.units;
        const double py = *y + kSpeedHeight - (most > 0 ? s.bytesPerSecond / most : 0) * (kSpeedHeight - 4);
        char b[48];
        snprintf(b, sizeof b, "%.1f,%.1f ", px, py);
        out += b;
    }
    out += "\"/>\n";
    *y += kSpeedHeight + 10;
    return out;
}

// The files with trouble by name, the first kMostNamed, each a text in
// lines that fit the picture's width; the rest counted.
std::string TroubleList(const DiscMap& map, int* y) {
    std::vector<const MapFile*> named;
    for (const MapFile& f : map.files)
        if (Troubled(f.state)) named.push_back(&f);
    if (named.empty()) return std::string();
    *y += 14;
    std::string out = SvgText(kMargin, *y, "Files with trouble (" + Thousands(named.size()) + ")", " font-weight=\"bold\"");
    for (size_t i = 0; i < named.size() && i < kMostNamed; ++i) {
        *y += 16;
        out += SvgRect(kMargin, *y - 10, 10, 10, MapStateColour(named[i]->state));
        const std::string line =
            std::string(1, map.drive) + ":\\" + DosShown(named[i]->dosPath) + ": " + Trouble(map, *named[i]);
        const std::vector<std::string> lines = Wrapped(line, kLineChars);
        out += "<text x=\"" + std::to_string(kMargin + 16) + "\" y=\"" + std::to_string(*y) + "\">";
        for (size_t k = 0; k < lines.size(); ++k)
            out += k == 0 ? XmlEscaped(lines[k])
                          : "<tspan x=\"" + std::to_string(kMargin + 32) + "\" dy=\"16\">" + XmlEscaped(lines[k]) +
                                "</tspan>";
        out += "</text>\n";
        *y += 16 * (int)(lines.size() - 1);
    }
    if (named.size() > kMostNamed) {
        *y += 16;
        out += SvgText(kMargin + 16, *y, MoreWords(named.size() - kMostNamed, ""));
    }
    *y += 6;
    return out;
}

// The legend: each state's colour, its units and its files (a tree's map
// without the states only a disc's sectors have).
std::string Legend(const DiscMap& map, int* y) {
    const Unit unit = UnitOf(map);
    *y += 14;
    std::string out = SvgText(kMargin, *y, "Legend", " font-weight=\"bold\"");
    for (int s = kMapStates - 1; s >= 0; --s) {
        if (!map.bySectors && (s == (int)MapState::Volume || s == (int)MapState::Directory ||
                               s == (int)MapState::Unrescued || s == (int)MapState::Unused))
            continue;
        *y += 16;
        const MapState st = (MapState)s;
        out += SvgRect(kMargin, *y - 10, 10, 10, MapStateColour(st));
        std::string line = std::string(MapStateWords(st)) + ": " + Counted(map.unitsIn[s], unit.one, unit.many);
        if (map.filesIn[s]) line += ", " + Counted(map.filesIn[s], "file", "files");
        out += SvgText(kMargin + 16, *y, XmlEscaped(line));
    }
    return out;
}

// Everything inside the picture, top to bottom; *height: the picture's.
std::string Body(const DiscMap& map, const std::string& date, int* height) {
    int y = 0;
    std::string out = Heading(map, date);
    out += Grid(map, &y);
    out += SpeedGraph(map, &y);
    out += TroubleList(map, &y);
    out += Legend(map, &y);
    *height = y + kMargin;
    return out;
}

// The svg element; a document of its own names its namespace, an element
// inside an HTML page needs none (and the page names no address at all).
std::string Svg(const DiscMap& map, const std::string& date, bool document) {
    int height = 0;
    const std::string body = Body(map, date, &height);
    return std::string(document ? "<svg xmlns=\"http://www.w3.org/2000/svg\"" : "<svg") + " width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + XmlEscaped(Title(map)) + "</title>\n" +
           SvgRect(0, 0, kWidth, height, 0xFFFFFF) + body +
           "</svg>\n";
}

}  // namespace

uint32_t MapStateColour(MapState state) {
    switch (state) {
    case MapState::Unused: return 0xC8C8C8;
    case MapState::Volume: return 0x7B4FA0;
    case MapState::Directory: return 0x3A6EA5;
    case MapState::Good: return 0x2E9E44;
    case MapState::Opened: return 0x9FD89A;
    case MapState::NotReached: return 0xF2E6C2;
    case MapState::Unrescued: return 0xF08C00;
    case MapState::Mismatch: return 0xE6C200;
    case MapState::Failed: return 0xD62828;
    }
    return 0;
}

std::string MapSvg(const DiscMap& map, const std::string& date) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Svg(map, date, true);
}

std::string MapSvgElement(const DiscMap& map, const std::string& date) { return Svg(map, date, false); }
