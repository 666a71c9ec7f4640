// GNU ddrescue mapfiles (see emu_mapfile.h).
#include "platform/emu/emu_mapfile.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The highest 64-bit value: the limit for the overflow checks, and the end given to the bad area
// after the last block.
const uint64_t kEnd = ~(uint64_t)0;

// The words of a line, up to its comment.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // '\r' counts as a blank, so lines ending in CR LF parse like the others.
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        if (c == '#' && cur.empty()) break;   // at the start or after a blank
        if (blank) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no blank after it to push it.
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// An unsigned integer written as a C++ integer constant: decimal, 0x
// hexadecimal or 0 octal, no sign.
bool ParseNumber(const std::string& w, uint64_t* out) {
    unsigned base = 10;
    size_t i = 0;
    // A bare "0x" is too short for this, goes on as octal and fails at the 'x'; a lone "0" stays
    // decimal.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (w.size() > 1 && w[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i >= w.size()) return false;
    uint64_t v = 0;
    for (; i < w.size(); ++i) {
        const char c = w[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = (unsigned)(c - '0');
        else if (c >= 'a' && c <= 'f') d = (unsigned)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = (unsigned)(c - 'A' + 10);
        else return false;
        // Refuses "08" and a hexadecimal digit without 0x.
        if (d >= base) return false;
        // Tested before multiplying, as the product itself would wrap: 18446744073709551615
        // passes, 18446744073709551616 does not.
        if (v > (kEnd - d) / base) return false;   // past 64 bits
        v = v * base + d;
    }
    *out = v;
    return true;
}

// Returns false so that the parser can report and leave in one statement; error may be null.
bool Fail(std::string* error, size_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Areas are half-open and must be added in ascending order. One that touches the last is merged
// with it: 0-512 and then 512-1024 become 0-1024. So the list stays sorted and without overlaps,
// as AnyBad's binary search needs.
void AddBad(EmuMapfile* map, uint64_t begin, uint64_t end) {
    if (begin >= end) return;
    if (!map->bad.empty() && map->bad.back().second == begin) {
        map->bad.back().second = end;
        return;
    }
    map->bad.push_back(std::make_pair(begin, end));
}

}  // namespace

// With bad areas 100-200 and 300-400, the range 200-300 finds 300-400 first, which does not start
// before 300: false. The range 250-301 reaches into it: true. An empty range is never bad.
bool EmuMapfile::AnyBad(uint64_t begin, uint64_t end) const {
    if (begin >= end) return false;
    // The first bad area that ends after begin.
    auto it = std::upper_bound(bad.begin(), bad.end(), begin,
                               [](uint64_t b, const std::pair<uint64_t, uint64_t>& area) {
                                   return b < area.second;
                               });
    return it != bad.end() && it->first < end;
}

// Whatever no '+' block covers ends up bad. The blocks must follow each other without gap or
// overlap; on failure the map may hold the areas added so far.
bool EmuParseMapfile(const std::string& text, EmuMapfile* map, std::string* error) {
    map->bad.clear();
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    bool statusSeen = false;
    bool anyBlock = false;
    uint64_t next = 0;   // where the next block must start
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so that an error names the line an editor shows.
        ++number;
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (!statusSeen) {
            uint64_t pos, pass;
            if (w.size() < 2 || w.size() > 3 || !ParseNumber(w[0], &pos))
                return Fail(error, number, "expected the status line \"pos status [pass]\"");
            if (w[1].size() != 1 || !strchr("?*/-FG+", w[1][0]))
                return Fail(error, number, "unknown status '" + w[1] + "' (one of ?*/-FG+)");
            // The leading zero is refused because ParseNumber would take "010" as octal and "0x1"
            // as hexadecimal.
            if (w.size() == 3 && (!ParseNumber(w[2], &pass) || pass == 0 || w[2][0] == '0'))
                return Fail(error, number, "the pass '" + w[2] + "' is not a positive decimal number");
            statusSeen = true;
            continue;
        }
        uint64_t pos, size;
        if (w.size() != 3 || !ParseNumber(w[0], &pos) || !ParseNumber(w[1], &size))
            return Fail(error, number, "expected a block \"pos size status\"");
        if (w[2].size() != 1 || !strchr("?*/-+", w[2][0]))
            return Fail(error, number, "unknown block status '" + w[2] + "' (one of ?*/-+)");
        // Subtracts because pos + size could wrap; past this check the sums below cannot.
        if (size > kEnd - pos) return Fail(error, number, "the block ends past 2^64");
        // The first block may start anywhere; what lies before it is added as bad.
        if (anyBlock && pos != next)
            return Fail(error, number, pos < next ? "the block overlaps the one before"
                                                  : "a gap before the block");
        if (!anyBlock) AddBad(map, 0, pos);   // before the first block
        if (w[2][0] != '+') AddBad(map, pos, pos + size);
        anyBlock = true;
        next = pos + size;
    }
    if (!statusSeen) return Fail(error, number + 1, "no status line");
    // With a status line but no block, the whole range is bad.
    AddBad(map, anyBlock ? next : 0, kEnd);   // past the last block
    return true;
}

bool EmuLoadMapfile(const std::string& hostPath, EmuMapfile* map, std::string* error) {
    std::ifstream f(hostPath, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read " + hostPath + ": " + strerror(errno);
        return false;
    }
    // An empty file gives an empty text, which the parser refuses for want of a status line.
    std::stringstream s;
    s << f.rdbuf();
    if (f.bad()) {
        if (error) *error = "cannot read " + hostPath;
        return false;
    }
    if (!EmuParseMapfile(s.str(), map, error)) {
        if (error) *error = hostPath + ": " + *error;
        return false;
    }
    return true;
}
