// Expected screens kept as reviewed text files (tests/golden/<case>.screen),
// their loader and the cell-by-cell comparison. No test framework here: the
// DOSBox checks link this file into their own small programs too.
//
// The file format, line by line (lines starting with '#' are comments; the
// first comment lines tell what the case is):
//
//   chars                    then 25 rows, each "|" + 80 glyphs + "|": the
//                            character layer, each code page 437 byte as its
//                            UTF-8 glyph (00h as U+2400 "␀", so that it is
//                            told apart from the blank 20h)
//   attrs                    then 25 rows, each "|" + 80 letters + "|": one
//                            letter per cell standing for its attribute
//   attr L HH                the legend: letter L is attribute HHh
//   mask ROW COL LEN         cells COL..COL+LEN-1 of ROW: characters not
//                            compared (the clock fields); attributes are
//   rate ROW COL             a number at COL of ROW (blanks, digits, '.') of
//                            any width: the cells after it, up to column 79,
//                            are compared after it whatever its width, and
//                            trailing blanks are not compared (the measured
//                            read speed)
//   cursor COL ROW           where the cursor is at the end (1-based)
//
// Rows and columns are 1-based, as the program's own screen positions are.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct ScreenImage {
    uint8_t chars[25][80];
    uint8_t attrs[25][80];
    int cursorColumn = 0;   // 1-based; 0: not known
    int cursorRow = 0;
};

struct ScreenMask {
    int row = 0, column = 0, length = 0;
    bool rate = false;      // a number of any width (see above)
};

struct ScreenFile {
    std::string comment;            // the leading comment lines, without '#'
    ScreenImage image;
    std::vector<ScreenMask> masks;
    bool hasCursor = false;
};

// The masks every main screen needs: the two clock fields and the rate.
std::vector<ScreenMask> MainScreenMasks();

// From the emulated PC's or a DOSBox dump's video memory: 4000 bytes of
// character and attribute pairs, row by row.
ScreenImage ScreenFromCells(const uint8_t* cells, int cursorColumn, int cursorRow);

std::string Cp437Glyph(uint8_t code);   // the UTF-8 glyph of a code page 437 byte

bool ParseScreenFile(const std::string& text, ScreenFile* out, std::string* error);
bool LoadScreenFile(const std::string& path, ScreenFile* out, std::string* error);
std::string FormatScreenFile(const ScreenFile& file);
bool SaveScreenFile(const std::string& path, const ScreenFile& file);

// Differences, one readable line each (at most maxLines, then a count of the
// rest); empty when the screen matches.
std::vector<std::string> CompareScreen(const ScreenFile& expected, const ScreenImage& actual,
                                       size_t maxLines = 40);
