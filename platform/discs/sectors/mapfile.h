// GNU ddrescue mapfiles: which bytes of a rescued image were read from the
// disc. The format is ddrescue's: '#' at the start of a line or after a
// blank starts a comment; the first other line is the status line (a
// position, a status character of "?*/-FG+" and, from ddrescue 1.20 on, the
// pass number); every further line is a block "pos size status" with a
// status character of "?*/-+". Numbers are written as C++ integer constants
// (decimal, 0x hexadecimal, 0 octal). The blocks follow each other without
// gap or overlap. Only blocks marked '+' (finished) hold rescued data: every
// other byte, those outside every block among them, is unreadable.
#pragma once
#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

struct Mapfile {
    // The unreadable areas as [begin, end) byte ranges, ascending, merged.
    std::vector<std::pair<uint64_t, uint64_t>> bad;

    // Whether any byte of [begin, end) is unreadable.
    bool AnyBad(uint64_t begin, uint64_t end) const;
};

// Parses a mapfile's text; false and "line N: what is wrong" in *error on a
// malformed one.
bool ParseMapfile(const std::string& text, Mapfile* map, std::string* error);
// The bounds of a mapfile: a line (ddrescue's are some 40 characters) and
// the whole file.
const size_t kMapfileMaxLine = 4096;
const uint64_t kMapfileMaxBytes = (uint64_t)1 << 30;

struct DiscInputFile;

// Reads and parses a mapfile from the host, a line at a time, only from a
// regular file (input_open.h) and within the bounds above; the error names
// the file's problem ("cannot read ...: reason", "... is a FIFO") or the
// line. opened, when given, is told which file was read.
bool LoadMapfile(const std::string& hostPath, Mapfile* map, std::string* error,
                 DiscInputFile* opened = nullptr);
