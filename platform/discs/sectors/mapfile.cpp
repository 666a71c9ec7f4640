// GNU ddrescue mapfiles (see mapfile.h).
#include "platform/discs/sectors/mapfile.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/discs/host_io/input_open.h"

namespace {

const uint64_t kEnd = ~(uint64_t)0;

// The words of a line, up to its comment.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        if (c == '#' && cur.empty()) break;   // at the start or after a blank
        if (blank) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// An unsigned integer written as a C++ integer constant: decimal, 0x
// hexadecimal or 0 octal, no sign.
bool ParseNumber(const std::string& w, uint64_t* out) {
    unsigned base = 10;
    size_t i = 0;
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
        if (d >= base) return false;
        if (v > (kEnd - d) / base) return false;   // past 64 bits
        v = v * base + d;
    }
    *out = v;
    return true;
}

bool Fail(std::string* error, size_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

void AddBad(Mapfile* map, uint64_t begin, uint64_t end) {
    if (begin >= end) return;
    if (!map->bad.empty() && map->bad.back().second == begin) {
        map->bad.back().second = end;
        return;
    }
    map->bad.push_back(std::make_pair(begin, end));
}

}  // namespace

bool Mapfile::AnyBad(uint64_t begin, uint64_t end) const {
    if (begin >= end) return false;
    // The first bad area that ends after begin.
    auto it = std::upper_bound(bad.begin(), bad.end(), begin,
                               [](uint64_t b, const std::pair<uint64_t, uint64_t>& area) {
                                   return b < area.second;
                               });
    return it != bad.end() && it->first < end;
}

namespace {

// The lines of a mapfile, one at a time: the status line first, then the
// blocks, each starting where the one before ended.
class Parser {
public:
    explicit Parser(Mapfile* map) : map_(map) { map_->bad.clear(); }

    bool Line(const std::string& line, size_t number, std::string* error) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) return true;
        if (!statusSeen_) {
            uint64_t pos, pass;
            if (w.size() < 2 || w.size() > 3 || !ParseNumber(w[0], &pos))
                return Fail(error, number, "expected the status line \"pos status [pass]\"");
            if (w[1].size() != 1 || !strchr("?*/-FG+", w[1][0]))
                return Fail(error, number, "unknown status '" + w[1] + "' (one of ?*/-FG+)");
            if (w.size() == 3 && (!ParseNumber(w[2], &pass) || pass == 0 || w[2][0] == '0'))
                return Fail(error, number, "the pass '" + w[2] + "' is not a positive decimal number");
            statusSeen_ = true;
            return true;
        }
        uint64_t pos, size;
        if (w.size() != 3 || !ParseNumber(w[0], &pos) || !ParseNumber(w[1], &size))
            return Fail(error, number, "expected a block \"pos size status\"");
        if (w[2].size() != 1 || !strchr("?*/-+", w[2][0]))
            return Fail(error, number, "unknown block status '" + w[2] + "' (one of ?*/-+)");
        if (size > kEnd - pos) return Fail(error, number, "the block ends past 2^64");
        if (anyBlock_ && pos != next_)
            return Fail(error, number, pos < next_ ? "the block overlaps the one before"
                                                   : "a gap before the block");
        if (!anyBlock_) AddBad(map_, 0, pos);   // before the first block
        if (w[2][0] != '+') AddBad(map_, pos, pos + size);
        anyBlock_ = true;
        next_ = pos + size;
        return true;
    }

    bool Finish(size_t lines, std::string* error) {
        if (!statusSeen_) return Fail(error, lines + 1, "no status line");
        AddBad(map_, anyBlock_ ? next_ : 0, kEnd);   // past the last block
        return true;
    }

private:
    Mapfile* map_;
    bool statusSeen_ = false;
    bool anyBlock_ = false;
    uint64_t next_ = 0;   // where the next block must start
};

}  // namespace

bool ParseMapfile(const std::string& text, Mapfile* map, std::string* error) {
    Parser parser(map);
    size_t number = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (!parser.Line(text.substr(at, end - at), ++number, error)) return false;
        at = end + 1;
    }
    return parser.Finish(number, error);
}

bool LoadMapfile(const std::string& hostPath, Mapfile* map, std::string* error, DiscInputFile* opened) {
    auto failed = [&](const std::string& why) {
        if (error) *error = hostPath + ": " + why;
        return false;
    };
    // A FIFO or a device would never end, or block: a mapfile is a regular
    // file, and read a line at a time within bounds.
    InputOpen in = OpenInput(hostPath, InputKind::File);
    if (in.fd < 0) {
        if (error) *error = in.error ? "cannot read " + hostPath + ": " + strerror(in.error) : hostPath + " " + in.why;
        return false;
    }
    if (in.bytes > kMapfileMaxBytes) return failed("larger than " + std::to_string(kMapfileMaxBytes >> 20) + " MiB: not a mapfile");
    if (opened) *opened = in.file;
    FILE* f = fdopen(in.fd, "r");
    if (!f) return failed(strerror(errno));
    in.Release();
    Parser parser(map);
    std::string line;
    size_t number = 0;
    uint64_t total = 0;
    bool ok = true;
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        while ((c = getc(f)) != EOF && c != '\n') {
            if (line.size() == kMapfileMaxLine) {
                ok = failed("line " + std::to_string(number + 1) + ": longer than " +
                            std::to_string(kMapfileMaxLine) + " characters");
                break;
            }
            line += (char)c;
        }
        total += line.size() + 1;
        if (!ok) break;
        if (c == EOF && line.empty()) break;
        if (total > kMapfileMaxBytes) {
            ok = failed("larger than " + std::to_string(kMapfileMaxBytes >> 20) + " MiB: not a mapfile");
            break;
        }
        if (!parser.Line(line, ++number, error)) {
            if (error) *error = hostPath + ": " + *error;
            ok = false;
        }
    }
    if (ok && ferror(f)) ok = failed(std::string("cannot be read: ") + strerror(errno));
    fclose(f);
    if (!ok) return false;
    if (!parser.Finish(number, error)) {
        if (error) *error = hostPath + ": " + *error;
        return false;
    }
    return true;
}
