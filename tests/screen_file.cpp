// Loader, writer and comparer of the expected-screen files (format in
// screen_file.h).
#include "tests/screen_file.h"

#include <stdio.h>
#include <string.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Code page 437: the graphic glyphs of the control codes, ASCII, and the
// upper half.
const char* const kLow[32] = {
    "\xE2\x90\x80", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
// Indexed by code minus 128. The last entry, FFh, is a no-break space rather than a plain blank,
// so it stays distinct from 20h when GlyphCodes turns the tables around.
const char* const kHigh[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0"};

// Letters for the attributes of this program's screens; others get the
// next free letter of kSpare.
const struct { uint8_t attr; char letter; } kPreferred[] = {
    {0x07, '-'}, {0x1B, 'L'}, {0x13, 'S'}, {0x1E, 'Y'}, {0x1F, 'W'}, {0x70, 'k'},
    {0x71, 'b'}, {0x72, 'g'}, {0x73, 'c'}, {0x74, 'r'}, {0x78, 'd'}, {0x79, 'l'},
    {0x7D, 'm'}, {0x7E, 'y'}, {0x7F, 'w'}, {0x00, '0'}};
// Shares no letter with kPreferred. A letter in both could stand for two attributes in one file,
// and the later attr line would then win for both when the file is read back.
const char kSpare[] = "ABDEFGHIJKMNOPQRTUVXZaefhijnopqstuvxz123456789";

// The inverse of Cp437Glyph, filled on the first call and kept. It relies on all 256 glyphs being
// different: if two codes had the same glyph, the higher code would replace the lower.
const std::map<std::string, uint8_t>& GlyphCodes() {
    static std::map<std::string, uint8_t> codes;
    if (codes.empty())
        for (int c = 0; c < 256; ++c) codes[Cp437Glyph((uint8_t)c)] = (uint8_t)c;
    return codes;
}

// Tells the length of a glyph from its first byte: C3h (as in "É") gives 2, E2h (as in "═") gives
// 3. A stray continuation byte falls through to 4, and the parser then finds no such glyph and
// rejects the row.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// The text between the bars of a row line.
bool RowBody(const std::string& line, std::string* body) {
    // The size test comes first because in a lone "|" the same character is both front and back.
    // Only the outer bars are removed, so a row may itself contain '|' cells.
    if (line.size() < 2 || line.front() != '|' || line.back() != '|') return false;
    *body = line.substr(1, line.size() - 2);
    return true;
}

// Two digits with a leading zero, 7 giving "07", because the parser accepts an attribute only as
// exactly two characters. The mask keeps the result within the buffer.
std::string Hex2(unsigned v) {
    char b[4];
    snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Character and attribute together, such as 'A'/1E, so that a difference line shows both even when
// just one of them differs.
std::string Cell(uint8_t ch, uint8_t attr) {
    return "'" + Cp437Glyph(ch) + "'/" + Hex2(attr);
}

// The end is exclusive: "mask 6 70 8" covers columns 70 to 77. Rate masks are passed over, as
// CompareScreen handles their columns separately.
bool Masked(const std::vector<ScreenMask>& masks, int row, int column) {
    for (const ScreenMask& m : masks)
        if (!m.rate && m.row == row && column >= m.column && column < m.column + m.length)
            return true;
    return false;
}

// The first rate mask of the row wins, so a second one on the same row has no effect. The pointer
// leads into the caller's vector and holds only while that is unchanged.
const ScreenMask* RateMask(const std::vector<ScreenMask>& masks, int row) {
    for (const ScreenMask& m : masks)
        if (m.rate && m.row == row) return &m;
    return nullptr;
}

// A rate field as (char, attr) cells: the number at its start becomes one
// '#' cell, trailing blanks are dropped.
std::vector<std::pair<uint8_t, uint8_t>> RateCells(const ScreenImage& s, int row, int column) {
    std::vector<std::pair<uint8_t, uint8_t>> cells;
    // Both helpers take 1-based columns, as the masks do, and convert to the array's 0-based ones
    // here.
    auto ch = [&](int col) { return s.chars[row - 1][col - 1]; };
    auto digit = [&](int col) { return ch(col) == '.' || (ch(col) >= '0' && ch(col) <= '9'); };
    int c = column;
    while (c <= 79 && ch(c) == ' ') ++c;
    // Blanks before the number are skipped, so its alignment does not matter. "  12.5 KB/s" and "7
    // KB/s" both become "# KB/s".
    const int start = c;
    while (c <= 79 && digit(c)) ++c;
    // The '#' carries the attribute of the first digit; those of the other digits are not
    // compared. Without a number the scan returns to the field's first column, so that leading
    // blanks count again and a plain text is compared in place.
    if (c > start) cells.push_back({'#', s.attrs[row - 1][start - 1]});
    else c = column;
    // Stops at column 79 because column 80 is compared as an ordinary cell by CompareScreen.
    for (; c <= 79; ++c) cells.push_back({s.chars[row - 1][c - 1], s.attrs[row - 1][c - 1]});
    while (!cells.empty() && cells.back().first == ' ') cells.pop_back();
    return cells;
}

}  // namespace

std::vector<ScreenMask> MainScreenMasks() {
    // The clocks are eight characters, HH:MM:SS, and so cover columns 70 to 77. The rate mask
    // needs no length: it runs from column 62 to 79.
    std::vector<ScreenMask> masks(3);
    masks[0].row = 6, masks[0].column = 70, masks[0].length = 8;
    masks[1].row = 7, masks[1].column = 70, masks[1].length = 8;
    masks[2].row = 11, masks[2].column = 62, masks[2].rate = true;
    return masks;
}

// Gives every code a glyph of its own. GlyphCodes depends on that, and so does reading back what
// FormatScreenFile writes.
std::string Cp437Glyph(uint8_t code) {
    if (code < 32) return kLow[code];
    // Must be tested before the ASCII range, which would otherwise return the DEL control
    // character itself.
    if (code == 0x7F) return "⌂";
    if (code < 128) return std::string(1, (char)code);
    return kHigh[code - 128];
}

// Reads 4000 bytes from cells. The character of row 2, column 3 (r = 1, c = 2) is at (80 + 2) * 2
// = 164, its attribute at 165.
ScreenImage ScreenFromCells(const uint8_t* cells, int cursorColumn, int cursorRow) {
    ScreenImage s;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            s.chars[r][c] = cells[(r * 80 + c) * 2];
            s.attrs[r][c] = cells[(r * 80 + c) * 2 + 1];
        }
    s.cursorColumn = cursorColumn;
    s.cursorRow = cursorRow;
    return s;
}

// Works in two passes: the lines are first sorted into rows, legend and masks, then the rows are
// turned into cells. The legend may therefore follow the attrs section, as it does in
// FormatScreenFile's output. On failure *out is left untouched; error may be null.
bool ParseScreenFile(const std::string& text, ScreenFile* out, std::string* error) {
    ScreenFile f;
    memset(f.image.chars, ' ', sizeof f.image.chars);
    memset(f.image.attrs, 0x07, sizeof f.image.attrs);
    std::vector<std::string> charRows, attrRows;
    std::map<char, uint8_t> legend;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // The row list being filled, null before the first section. Once it holds 25 rows, lines are
    // read as keywords again.
    std::vector<std::string>* section = nullptr;
    bool leading = true;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Accepts files with CR LF line ends; a CR left in place would hide the closing bar of a
        // row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') {
            // Takes off the '#' and at most one blank, the reverse of what FormatScreenFile puts
            // in front. The first line that is not a comment, even an empty one, ends the leading
            // comment; later comments are dropped.
            if (leading) f.comment += line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1) + "\n";
            continue;
        }
        leading = false;
        if (line.empty()) continue;
        // Until a section has its 25 rows, each line that is neither empty nor a comment must be a
        // row, so a missing row is reported at the keyword that follows it.
        if (section && section->size() < 25) {
            std::string body;
            if (!RowBody(line, &body)) return fail("a row must stand between two '|'");
            section->push_back(body);
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "chars") section = &charRows;
        else if (word == "attrs") section = &attrRows;
        else if (word == "attr") {
            std::string letter, hex;
            words >> letter >> hex;
            if (letter.size() != 1 || hex.size() != 2) return fail("attr takes a letter and two hex digits");
            legend[letter[0]] = (uint8_t)strtoul(hex.c_str(), nullptr, 16);
        } else if (word == "mask" || word == "rate") {
            ScreenMask m;
            m.rate = word == "rate";
            words >> m.row >> m.column;
            if (!m.rate) words >> m.length;
            // A missing or non-numeric field leaves the stream failed, which the first test
            // catches before the ranges are looked at.
            if (!words || m.row < 1 || m.row > 25 || m.column < 1 || m.column > 80)
                return fail("bad " + word + " line");
            f.masks.push_back(m);
        } else if (word == "cursor") {
            // Column first, unlike the mask and rate lines, which give the row first.
            words >> f.image.cursorColumn >> f.image.cursorRow;
            if (!words) return fail("cursor takes a column and a row");
            f.hasCursor = true;
        } else {
            return fail("unknown line: " + line);
        }
    }
    // Also catches a file that ends within a section or has none.
    if (charRows.size() != 25) return fail("the chars section needs 25 rows");
    if (attrRows.size() != 25) return fail("the attrs section needs 25 rows");
    const auto& codes = GlyphCodes();
    for (int r = 0; r < 25; ++r) {
        const std::string& body = charRows[r];
        // i counts bytes and c counts cells; they drift apart as soon as a glyph takes more than
        // one byte.
        size_t i = 0;
        int c = 0;
        while (i < body.size()) {
            size_t n = Utf8Length((unsigned char)body[i]);
            auto it = codes.find(body.substr(i, n));
            if (it == codes.end()) {
                lineNo = 0;
                return fail("chars row " + std::to_string(r + 1) + ": a glyph outside code page 437");
            }
            // Stops before writing past the row's 80 cells. The bytes left over then make the
            // check after the loop fail.
            if (c >= 80) break;
            f.image.chars[r][c++] = it->second;
            i += n;
        }
        // 79 glyphs fail on c, 81 glyphs on i.
        if (c != 80 || i != body.size()) {
            lineNo = 0;
            return fail("chars row " + std::to_string(r + 1) + " must have 80 cells");
        }
        // Attribute letters are single bytes, so here the byte count is the cell count.
        if (attrRows[r].size() != 80) {
            lineNo = 0;
            return fail("attrs row " + std::to_string(r + 1) + " must have 80 cells");
        }
        for (int k = 0; k < 80; ++k) {
            auto a = legend.find(attrRows[r][k]);
            if (a == legend.end()) {
                lineNo = 0;
                return fail(std::string("attrs row ") + std::to_string(r + 1) +
                            ": letter '" + attrRows[r][k] + "' has no attr line");
            }
            f.image.attrs[r][k] = a->second;
        }
    }
    *out = f;
    return true;
}

bool LoadScreenFile(const std::string& path, ScreenFile* out, std::string* error) {
    // Binary mode hands the bytes over unchanged; the parser deals with CR itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ParseScreenFile(ss.str(), out, error)) {
        // The parser has filled *error by now, so the path is put in front of its message.
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Writes what ParseScreenFile reads. Letters are given out before any row is written, since the
// attrs section and the legend both need them.
std::string FormatScreenFile(const ScreenFile& file) {
    std::string out;
    std::istringstream comment(file.comment);
    std::string line;
    while (std::getline(comment, line)) out += "# " + line + "\n";
    std::map<uint8_t, char> letters;
    std::string spare = kSpare;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const uint8_t a = file.image.attrs[r][c];
            if (letters.count(a)) continue;
            char l = 0;
            // A known attribute keeps its letter in every file, so files of different screens read
            // alike.
            for (const auto& p : kPreferred)
                if (p.attr == a) l = p.letter;
            if (!l) {
                // Spare letters go out in the order in which new attributes appear, left to right
                // and top to bottom, so the same screen gives the same text each time.
                l = spare.empty() ? '?' : spare[0];
                if (!spare.empty()) spare.erase(0, 1);
            }
            letters[a] = l;
        }
    out += "chars\n";
    for (int r = 0; r < 25; ++r) {
        out += "|";
        for (int c = 0; c < 80; ++c) out += Cp437Glyph(file.image.chars[r][c]);
        out += "|\n";
    }
    out += "attrs\n";
    for (int r = 0; r < 25; ++r) {
        out += "|";
        for (int c = 0; c < 80; ++c) out += letters[file.image.attrs[r][c]];
        out += "|\n";
    }
    // The map is sorted by attribute, and so is the legend.
    for (const auto& p : letters) out += std::string("attr ") + p.second + " " + Hex2(p.first) + "\n";
    for (const ScreenMask& m : file.masks) {
        if (m.rate) out += "rate " + std::to_string(m.row) + " " + std::to_string(m.column) + "\n";
        else
            out += "mask " + std::to_string(m.row) + " " + std::to_string(m.column) + " " +
                   std::to_string(m.length) + "\n";
    }
    if (file.hasCursor)
        out += "cursor " + std::to_string(file.image.cursorColumn) + " " +
               std::to_string(file.image.cursorRow) + "\n";
    return out;
}

bool SaveScreenFile(const std::string& path, const ScreenFile& file) {
    std::ofstream out(path, std::ios::binary);
    out << FormatScreenFile(file);
    // If the file cannot be opened the stream is already failed, the write does nothing and this
    // returns false.
    return (bool)out;
}

// Compares attributes even in masked cells, where only the characters are let off. Cells under a
// rate mask are compared as a whole after the rest of their row.
std::vector<std::string> CompareScreen(const ScreenFile& expected, const ScreenImage& actual,
                                       size_t maxLines) {
    std::vector<std::string> diffs;
    size_t more = 0;
    auto add = [&](const std::string& d) {
        // With maxLines 40 and 43 differences, the result is 40 lines and "... and 3 more".
        if (diffs.size() < maxLines) diffs.push_back(d);
        else ++more;
    };
    const ScreenImage& e = expected.image;
    for (int r = 1; r <= 25; ++r) {
        const ScreenMask* rate = RateMask(expected.masks, r);
        // 81 lies past the last column, so a row without a rate mask skips nothing.
        const int rateFrom = rate ? rate->column : 81;
        for (int c = 1; c <= 80; ++c) {
            if (c >= rateFrom && c <= 79) continue;
            const uint8_t ec = e.chars[r - 1][c - 1], ea = e.attrs[r - 1][c - 1];
            const uint8_t ac = actual.chars[r - 1][c - 1], aa = actual.attrs[r - 1][c - 1];
            const bool charsDiffer = ec != ac && !Masked(expected.masks, r, c);
            if (charsDiffer || ea != aa)
                add("row " + std::to_string(r) + " col " + std::to_string(c) + ": expected " +
                    Cell(ec, ea) + ", got " + Cell(ac, aa));
        }
        if (rate) {
            const auto want = RateCells(e, r, rate->column);
            const auto got = RateCells(actual, r, rate->column);
            // The pairs hold attributes too, but the message shows only characters; two equal
            // texts in it mean that the attributes differ.
            if (want != got) {
                std::string w, g;
                for (const auto& p : want) w += Cp437Glyph(p.first);
                for (const auto& p : got) g += Cp437Glyph(p.first);
                add("row " + std::to_string(r) + " from col " + std::to_string(rate->column) +
                    " (number of any width as #): expected \"" + w + "\", got \"" + g +
                    "\" (or their attributes differ)");
            }
        }
    }
    if (expected.hasCursor &&
        (expected.image.cursorColumn != actual.cursorColumn || expected.image.cursorRow != actual.cursorRow))
        add("cursor: expected (" + std::to_string(expected.image.cursorColumn) + ", " +
            std::to_string(expected.image.cursorRow) + "), got (" +
            std::to_string(actual.cursorColumn) + ", " + std::to_string(actual.cursorRow) + ")");
    if (more) diffs.push_back("... and " + std::to_string(more) + " more");
    return diffs;
}
