// The report of a run as one HTML page that holds everything it shows: the
// final screen in its colours (drawn as SVG, cell by cell), the disc map
// (map_svg.h), the facts of the run, the failures, what was left untested and
// the results of checksum verification (of each kind the first kMostListed,
// report_lists.h, and a count of the rest; a long text cut). It loads
// nothing and runs no script: any browser shows it as it is, offline.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/linux/facts/run_facts.h"

// One file's checksum as verified against the disc's list of them.
struct ChecksumRow {
    std::string path;        // as the list names it (host text)
    std::string algorithm;   // "MD5", "SHA-256", ...
    std::string expected, actual;
    std::string verdict;     // "good", "mismatch", "unreadable", ...
    size_t more = 0;         // not 0: the row says that this many more of its verdict are not listed
};

// The rows of what checking the lists found that is not good and that the
// page's failures and untested tables do not name already (at level 2 they
// name all of it, sum_report.h's SumKindAmongRunFindings): each file that
// differs, is missing, or could not be verified, each line and list that
// could not be read; of each kind the first kMostListed (report_lists.h),
// then a row that counts the rest.
std::vector<ChecksumRow> ChecksumRowsOf(const SumFacts& sums);

struct HtmlInputs {
    const RunReport* report = nullptr;
    const uint8_t* vram = nullptr;      // the final screen, 4000 bytes
    const uint8_t* palette = nullptr;   // its 16 palette registers
    std::string mapSvg;                 // MapSvgElement; empty: no disc was mapped
    std::vector<ChecksumRow> checksums; // the files of the lists that did not verify (ChecksumRowsOf)
    std::string date;                   // when the run ended, as shown
};

// Where the page puts the screen and the map, in CSS pixels from its top
// left corner, and the size of a screen cell.
const int kHtmlScreenTop = 40;
const int kHtmlMapTop = 472;
const int kHtmlCellWidth = 9, kHtmlCellHeight = 16;

std::string HtmlReport(const HtmlInputs& in);
// The 80 x 25 screen as an SVG element: a rectangle per run of one
// background in a row, a text per run of one foreground.
std::string ScreenSvg(const uint8_t vram[4000], const uint8_t palette[16]);
