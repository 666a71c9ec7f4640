// Checksum lists read as they come.
#include "platform/linux/checksums/sum_lists.h"

#include "platform/discs/text/ascii_case.h"

namespace {

// In a list's digests, the algorithm's byte of a digest told by its length.
const uint8_t kByLength = 0x80;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Starts(std::string_view s, std::string_view with) { return s.substr(0, with.size()) == with; }

// The algorithm of a tag as coreutils writes it (MD5, SHA256, BLAKE2b:
// BLAKE2b's length follows it), in its case; -1 for none.
int TagAlgorithm(std::string_view word) {
    for (int a = 0; a < kSumShaAlgorithms; ++a)
        if (word == SumAlgorithmTag((SumAlgorithm)a)) return a;
    return word == "BLAKE2b" ? (int)kBlake2b512 : -1;
}

// The algorithm of a plain line's digest of hex digits in a list whose name
// says named: the one it names (BLAKE2b of the digest's length), else the
// one of that length; -1 with why.
int PlainAlgorithm(size_t hex, const SumListName& named, bool* byLength, std::string* why) {
    *byLength = false;
    const std::string digits = std::to_string(hex) + " hex digits";
    if (named.blake2b) {
        if (hex >= 2 && hex <= 128 && hex % 2 == 0) return (int)Blake2bOfBits((unsigned)hex * 4);
        *why = "a digest of " + digits + " in a list of BLAKE2b digests (b2sum writes 2 to 128, 2 apart)";
        return -1;
    }
    if (named.algorithm >= 0) {
        if (SumDigestHexLength((SumAlgorithm)named.algorithm) == hex) return named.algorithm;
        *why = "a digest of " + digits + " in a list of " + SumAlgorithmName((SumAlgorithm)named.algorithm) +
               " digests";
        return -1;
    }
    if (hex == 128) {
        *why = "a digest of 128 hex digits is SHA-512's or BLAKE2b's, and the list's name tells neither "
               "(SHA512SUMS and B2SUMS do, and so do tags)";
        return -1;
    }
    for (int a = 0; a < kSumShaAlgorithms; ++a)
        if (SumDigestHexLength((SumAlgorithm)a) == hex) {
            *byLength = true;
            return a;
        }
    *why = "a digest of " + digits + " fits no algorithm the list's name or a tag names";
    return -1;
}

// GNU's escaped name: "\\", "\n" and "\r"; false for another escape.
bool Unescape(std::string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        if (in[i] == '\\') *out += '\\';
        else if (in[i] == 'n') *out += '\n';
        else if (in[i] == 'r') *out += '\r';
        else return false;
    }
    return true;
}

// Where a split of s at sep leaves its fields: at most fields of them, the
// last taking the rest (a hashdeep file name may hold commas).
void SplitCommas(std::string_view s, size_t fields, std::vector<std::string_view>* out) {
    out->clear();
    size_t at = 0;
    while (out->size() + 1 < fields) {
        const size_t comma = s.find(',', at);
        if (comma == std::string_view::npos) break;
        out->push_back(s.substr(at, comma - at));
        at = comma + 1;
    }
    out->push_back(s.substr(at));
}

// A hashdeep column's algorithm: md5, sha1, sha256 ... in any case; -1.
int ColumnAlgorithm(const std::string& lowerName) {
    for (int a = 0; a < kSumShaAlgorithms; ++a)
        if (lowerName == SumAlgorithmName((SumAlgorithm)a)) return a;
    return -1;
}

const char kNeither[] = "neither \"DIGEST  NAME\" nor \"TAG (NAME) = DIGEST\"";

}  // namespace

std::vector<SumDigest> SumList::Digests(size_t i) const {
    static const char kDigits[] = "0123456789abcdef";
    std::vector<SumDigest> out;
    size_t at = i ? entries_[i - 1].digestEnd : 0;
    const size_t end = entries_[i].digestEnd;
    while (at < end) {
        const uint8_t mark = (uint8_t)digests_[at++];
        SumDigest d{(SumAlgorithm)(mark & ~kByLength), std::string(), (mark & kByLength) != 0};
        const size_t bytes = SumDigestHexLength(d.algorithm) / 2;
        for (size_t k = 0; k < bytes; ++k) {
            const uint8_t b = (uint8_t)digests_[at + k];
            d.hex += kDigits[b >> 4];
            d.hex += kDigits[b & 15];
        }
        at += bytes;
        out.push_back(d);
    }
    return out;
}

// A list's offsets are 32-bit: it takes less than 4 GiB whatever it is told.
SumListReader::SumListReader(const std::string& fileName, const std::string& dir, uint64_t mostBytes)
    : named_(SumListNameOf(fileName)), dir_(dir), mostBytes_(mostBytes < 0xFFFFFFFFu ? mostBytes : 0xFFFFFFFFu) {}

// No tool writes a line this long (a name is at most a few thousand bytes);
// one longer is no line of a list, and is not kept.
const size_t kLongestSumLine = 4u << 20;

bool SumListReader::Add(const char* bytes, size_t count) {
    if (count > mostBytes_ - read_) return false;
    read_ += count;
    std::string_view piece(bytes, count);
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        const size_t length = partial_.size() + (end == std::string_view::npos ? piece.size() : end);
        if (overlong_ || length > kLongestSumLine) {
            // Its bytes are let go up to its end.
            overlong_ = true;
            std::string().swap(partial_);
            if (end == std::string_view::npos) break;
            OverlongLine();
            piece.remove_prefix(end + 1);
            continue;
        }
        if (end == std::string_view::npos) {
            partial_.append(piece.data(), piece.size());
            break;
        }
        if (partial_.empty()) {
            Line(piece.substr(0, end));
        } else {
            partial_.append(piece.data(), end);
            Line(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    return true;
}

void SumListReader::OverlongLine() {
    overlong_ = false;
    anyLine_ = true;
    Refuse(++number_, "a line longer than " + std::to_string(kLongestSumLine) + " bytes, which no checksum tool writes");
}

SumList SumListReader::Finish() {
    if (overlong_) OverlongLine();
    if (!partial_.empty()) {
        Line(partial_);
        std::string().swap(partial_);
    }
    return std::move(list_);
}

bool SumListReader::AddDigest(std::string_view hex, int algorithm, bool byLength, std::string* why) {
    for (char c : hex)
        if (HexValue(c) < 0) {
            *why = "the digest is not hexadecimal";
            return false;
        }
    const SumAlgorithm a = (SumAlgorithm)algorithm;
    if (hex.size() != SumDigestHexLength(a)) {
        *why = "a digest of " + std::to_string(hex.size()) + " hex digits in a list of " + SumAlgorithmName(a) +
               " digests";
        return false;
    }
    digests_ += (char)(algorithm | (byLength ? kByLength : 0));
    for (size_t i = 0; i < hex.size(); i += 2) digests_ += (char)(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
    return true;
}

void SumListReader::Keep(uint32_t line, std::string_view path) {
    if (path.empty()) return Refuse(line, "no file name");
    if (path.find('\0') != std::string_view::npos) return Refuse(line, "a NUL byte in the file name");
    const SumDiscPath resolved = ResolveSumPath(dir_, path);
    if (resolved.kind == SumDiscPath::Climbs) return Refuse(line, "the name climbs above the disc's root");
    if (resolved.kind == SumDiscPath::None) return Refuse(line, "the name names no file, only a directory");
    list_.paths_.append(path.data(), path.size());
    list_.digests_ += digests_;
    for (size_t at = 0; at < digests_.size();) {
        const SumAlgorithm a = (SumAlgorithm)((uint8_t)digests_[at] & ~kByLength);
        list_.uses_[(int)a] = true;
        at += 1 + SumDigestHexLength(a) / 2;
    }
    list_.entries_.push_back(SumList::Entry{line, (uint32_t)list_.paths_.size(), (uint32_t)list_.digests_.size()});
}

void SumListReader::Refuse(uint32_t line, const std::string& why) {
    auto known = whyIndex_.find(why);
    if (known == whyIndex_.end()) {
        known = whyIndex_.emplace(why, (uint32_t)list_.whys_.size()).first;
        list_.whys_.push_back(why);
    }
    list_.bad_.push_back(SumList::BadRecord{line, known->second});
}

void SumListReader::Line(std::string_view line) {
    const uint32_t number = ++number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1 && Starts(line, "\xEF\xBB\xBF")) line.remove_prefix(3);   // a byte-order mark
    // A PGP clear-signed list: its armour headers up to an empty line, then
    // the text (a line's leading "- " an escape), then the signature.
    switch (armour_) {
    case Armour::None:
        if (!anyLine_ && line == "-----BEGIN PGP SIGNED MESSAGE-----") {
            armour_ = Armour::Headers;
            list_.signed_ = true;
            return;
        }
        break;
    case Armour::Headers:
        if (line.empty()) armour_ = Armour::Body;
        return;
    case Armour::Body:
        if (line == "-----BEGIN PGP SIGNATURE-----") {
            armour_ = Armour::Signature;
            return;
        }
        if (Starts(line, "- ")) line.remove_prefix(2);
        break;
    case Armour::Signature:
        if (line == "-----END PGP SIGNATURE-----") armour_ = Armour::After;
        return;
    case Armour::After: break;
    }
    if (line.empty()) return;
    digests_.clear();
    if (!anyLine_) {
        anyLine_ = true;
        if (Starts(line, "%%%% ")) {
            hashdeep_ = true;
            if (line.substr(5) != "HASHDEEP-1.0") Refuse(number, "an unknown hashdeep header");
            return;
        }
    }
    if (hashdeep_) return HashdeepLine(number, line);
    if (line[0] == '#') return;
    CoreutilsLine(number, line);
}

void SumListReader::HashdeepLine(uint32_t number, std::string_view line) {
    if (Starts(line, "##")) return;
    std::string why;
    if (Starts(line, "%%%% ")) {
        // The column line names the fields; the file name is the last.
        columns_ = Columns();
        SplitCommas(line.substr(5), (size_t)-1, &fields_);
        if (fields_.size() < 2 || AsciiLower(fields_.back()) != "filename")
            return Refuse(number, "the column line does not end in filename");
        bool any = false;
        for (size_t i = 0; i + 1 < fields_.size(); ++i) {
            const std::string n = AsciiLower(fields_[i]);
            const int a = n == "size" ? -1 : ColumnAlgorithm(n);
            if (n == "size") columns_.sizeColumn = (int)i;
            any |= a >= 0;
            columns_.digest.push_back(a);   // tiger, whirlpool...: kept as columns, not checked
        }
        columns_.ok = any;
        if (!any) Refuse(number, "no column of a known algorithm");
        return;
    }
    if (!columns_.ok) return Refuse(number, "a file before a usable column line");
    SplitCommas(line, columns_.digest.size() + 1, &fields_);
    if (fields_.size() != columns_.digest.size() + 1 || fields_.back().empty())
        return Refuse(number, "fewer fields than the column line names");
    if (columns_.sizeColumn >= 0) {
        const std::string_view size = fields_[(size_t)columns_.sizeColumn];
        if (size.empty() || size.find_first_not_of("0123456789") != std::string_view::npos)
            return Refuse(number, "the size is not a number");
    }
    for (size_t i = 0; i < columns_.digest.size(); ++i)
        if (columns_.digest[i] >= 0 && !AddDigest(fields_[i], columns_.digest[i], false, &why))
            return Refuse(number, why);
    Keep(number, fields_.back());
}

// A line as coreutils' checkers read it: blanks, a backslash that says
// the name is escaped, then a tag's line or a plain one.
void SumListReader::CoreutilsLine(uint32_t number, std::string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return Refuse(number, "nothing but blanks");
    const bool escaped = line[i] == '\\';
    if (escaped) ++i;
    std::string why;
    std::string_view name;

    size_t word = i;
    while (word < line.size() && IsAlnum(line[word])) ++word;
    int algorithm = TagAlgorithm(line.substr(i, word - i));
    if (algorithm >= 0) {
        // TAG[-BITS][ ](NAME)<blanks>=<blanks>DIGEST; NAME ends at the last ")".
        size_t at = word;
        if (algorithm == (int)kBlake2b512 && at < line.size() && line[at] == '-') {
            size_t end = ++at;
            while (end < line.size() && end - at < 4 && line[end] >= '0' && line[end] <= '9') ++end;
            const unsigned bits = end > at ? (unsigned)std::stoul(std::string(line.substr(at, end - at))) : 0;
            if (bits < 8 || bits > 512 || bits % 8)
                return Refuse(number, "BLAKE2b-" + std::string(line.substr(at, end - at)) +
                                          ": b2sum's lengths are 8 to 512 bits, 8 apart");
            algorithm = (int)Blake2bOfBits(bits);
            at = end;
        }
        if (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size() || line[at] != '(')
            return Refuse(number, "a tag " + SumAlgorithmTag((SumAlgorithm)algorithm) + " without \"(NAME)\"");
        const std::string_view rest = line.substr(at + 1);
        const size_t close = rest.rfind(')');
        if (close == std::string_view::npos) return Refuse(number, "a tag's name without its \")\"");
        name = rest.substr(0, close);
        size_t d = close + 1;
        while (d < rest.size() && IsBlank(rest[d])) ++d;
        if (d == rest.size() || rest[d] != '=') return Refuse(number, "no \"=\" after the tag's name");
        ++d;
        while (d < rest.size() && IsBlank(rest[d])) ++d;
        if (!AddDigest(rest.substr(d), algorithm, false, &why)) return Refuse(number, why);
    } else {
        // DIGEST, a blank, then the name: after its one blank (the
        // one-space form) or after the text or binary marker.
        size_t end = i;
        while (end < line.size() && HexValue(line[end]) >= 0) ++end;
        if (end == i) {
            const std::string_view w = line.substr(i, word - i);
            if (!w.empty() && word < line.size() && (line[word] == '(' || line.substr(word, 2) == " (" ||
                                                     line[word] == '-'))
                return Refuse(number, w.size() <= 32 ? "unknown algorithm " + std::string(line.substr(i, word - i))
                                                     : "unknown algorithm (a tag of " + std::to_string(w.size()) +
                                                           " characters)");
            return Refuse(number, kNeither);
        }
        if (end == line.size()) return Refuse(number, "a digest with no file name");
        if (!IsBlank(line[end])) return Refuse(number, "the digest is not hexadecimal");
        bool byLength = false;
        algorithm = PlainAlgorithm(end - i, named_, &byLength, &why);
        if (algorithm < 0) return Refuse(number, why);
        size_t at = end + 1;
        if (at == line.size()) return Refuse(number, "a digest with no file name");
        const bool looksOneSpace = line.size() - at == 1 || (line[at] != ' ' && line[at] != '*');
        if (looksOneSpace) {
            if (oneSpace_ == 0)
                return Refuse(number, "one blank between digest and name, in a list of lines with two");
            oneSpace_ = 1;
        } else if (oneSpace_ != 1) {
            oneSpace_ = 0;
            ++at;
        }
        name = line.substr(at);
        if (!AddDigest(line.substr(i, end - i), algorithm, byLength, &why)) return Refuse(number, why);
    }
    if (escaped) {
        if (!Unescape(name, &unescaped_)) return Refuse(number, "a bad escape in the file name");
        name = unescaped_;
    }
    Keep(number, name);
}

SumList ParseSumList(const std::string& text, const std::string& fileName, const std::string& dir) {
    SumListReader reader(fileName, dir, (uint64_t)-1);
    reader.Add(text.data(), text.size());
    return reader.Finish();
}

std::string SumListLine(const std::string& hex, const std::string& name) {
    std::string escaped;
    for (char c : name) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '\n') escaped += "\\n";
        else if (c == '\r') escaped += "\\r";
        else escaped += c;
    }
    return (escaped != name ? "\\" : "") + hex + "  " + escaped + "\n";
}

SumDiscPath ResolveSumPath(std::string_view dir, std::string_view name) {
    SumDiscPath out;
    std::vector<std::string_view> parts;
    bool climbs = false;
    const auto walk = [&](std::string_view path) {
        size_t at = 0;
        while (at <= path.size() && !climbs) {
            size_t slash = path.find('/', at);
            if (slash == std::string_view::npos) slash = path.size();
            const std::string_view part = path.substr(at, slash - at);
            at = slash + 1;
            if (part.empty() || part == ".") continue;
            if (part != "..") {
                parts.push_back(part);
                continue;
            }
            if (parts.empty()) {
                climbs = true;
                break;
            }
            std::string left;
            for (const std::string_view p : parts) (left.empty() ? left : left += '/').append(p.data(), p.size());
            out.leftDirs.push_back(left);
            parts.pop_back();
        }
    };
    if (name.empty() || name[0] != '/') walk(dir);
    walk(name);
    if (climbs) {
        out.kind = SumDiscPath::Climbs;
        return out;
    }
    for (const std::string_view p : parts) (out.path.empty() ? out.path : out.path += '/').append(p.data(), p.size());
    out.kind = out.path.empty() ? SumDiscPath::None : SumDiscPath::File;
    return out;
}
