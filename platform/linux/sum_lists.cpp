// Checksum lists read as they come.
#include "platform/linux/sum_lists.h"

namespace {

struct AlgorithmInfo {
    SumAlgorithm algorithm;
    const char* name;   // as the report names it, and GNU's tool without "sum"
    const char* tag;    // BSD tag and hashdeep column
    size_t hex;
};
const AlgorithmInfo kAlgorithms[kSumAlgorithms] = {
    {SumAlgorithm::Md5, "md5", "MD5", 32},         {SumAlgorithm::Sha1, "sha1", "SHA1", 40},
    {SumAlgorithm::Sha224, "sha224", "SHA224", 56}, {SumAlgorithm::Sha256, "sha256", "SHA256", 64},
    {SumAlgorithm::Sha384, "sha384", "SHA384", 96}, {SumAlgorithm::Sha512, "sha512", "SHA512", 128},
};

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerChar(c);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerChar(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (HexValue(c) < 0) return false;
    return true;
}

const AlgorithmInfo* ByTag(std::string_view tag) {
    if (tag.size() > 8) return nullptr;   // longer than any tag
    const std::string t = Lower(tag);
    for (const AlgorithmInfo& a : kAlgorithms)
        if (t == a.name || (t.size() > 4 && t.compare(0, 4, "sha-") == 0 && t.substr(4) == a.name + 3))
            return &a;
    return nullptr;
}

const AlgorithmInfo* ByLength(size_t hex) {
    for (const AlgorithmInfo& a : kAlgorithms)
        if (a.hex == hex) return &a;
    return nullptr;
}

const AlgorithmInfo& Info(SumAlgorithm a) { return kAlgorithms[(int)a]; }

// GNU's escaped name: "\\" and "\n" (and "\r"); false for another escape.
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

// A digest of the line's algorithm, added to *digests as the list keeps
// it: the algorithm the list's name says, else the one its length says;
// false with why when neither fits.
bool AddDigest(std::string_view hex, const AlgorithmInfo* named, std::string* digests, std::string* why) {
    if (!IsHex(hex)) {
        *why = "the digest is not hexadecimal";
        return false;
    }
    const AlgorithmInfo* a = named ? named : ByLength(hex.size());
    if (!a || a->hex != hex.size()) {
        *why = "a digest of " + std::to_string(hex.size()) + " hex digits" +
               (named ? std::string(" in a list of ") + named->name + " digests" : " fits no known algorithm");
        return false;
    }
    *digests += (char)a->algorithm;
    for (size_t i = 0; i < hex.size(); i += 2) *digests += (char)(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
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

std::string_view Rest(std::string_view s, size_t from) { return from < s.size() ? s.substr(from) : std::string_view(); }

}  // namespace

const char* SumAlgorithmName(SumAlgorithm a) { return Info(a).name; }
size_t SumDigestHexLength(SumAlgorithm a) { return Info(a).hex; }

std::vector<SumDigest> SumList::Digests(size_t i) const {
    static const char kDigits[] = "0123456789abcdef";
    std::vector<SumDigest> out;
    size_t at = i ? entries_[i - 1].digestEnd : 0;
    const size_t end = entries_[i].digestEnd;
    while (at < end) {
        SumDigest d{(SumAlgorithm)digests_[at++], std::string()};
        const size_t bytes = Info(d.algorithm).hex / 2;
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
SumListReader::SumListReader(const std::string& fileName, uint64_t mostBytes)
    : mostBytes_(mostBytes < 0xFFFFFFFFu ? mostBytes : 0xFFFFFFFFu) {
    SumAlgorithm a;
    if (SumAlgorithmOfListName(fileName, &a)) named_ = (int)a;
}

bool SumListReader::Add(const char* bytes, size_t count) {
    if (count > mostBytes_ - read_) return false;
    read_ += count;
    std::string_view piece(bytes, count);
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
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
            // A line far longer than most leaves no block of its size behind.
            if (partial_.capacity() > (1u << 20)) std::string().swap(partial_);
        }
        piece.remove_prefix(end + 1);
    }
    return true;
}

SumList SumListReader::Finish() {
    if (!partial_.empty()) {
        Line(partial_);
        std::string().swap(partial_);
    }
    return std::move(list_);
}

void SumListReader::Keep(uint32_t line) {
    list_.paths_.append(path_.data(), path_.size());
    list_.digests_ += digests_;
    for (size_t at = 0; at < digests_.size(); at += 1 + Info((SumAlgorithm)digests_[at]).hex / 2)
        list_.uses_[(int)digests_[at]] = true;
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
    if (line.find_first_not_of(" \t") == std::string_view::npos) return;
    const AlgorithmInfo* named = named_ >= 0 ? &kAlgorithms[named_] : nullptr;
    path_ = std::string_view();
    digests_.clear();
    std::string why;

    if (number == 1 && line.compare(0, 5, "%%%% ") == 0) {
        hashdeep_ = true;
        if (line.substr(5) != "HASHDEEP-1.0") Refuse(number, "an unknown hashdeep header");
        return;
    }
    if (hashdeep_) {
        if (line.compare(0, 2, "##") == 0) return;
        if (line.compare(0, 5, "%%%% ") == 0) {
            // The column line names the fields; the file name is the last.
            columns_ = Columns();
            SplitCommas(line.substr(5), (size_t)-1, &fields_);
            if (fields_.size() < 2 || Lower(fields_.back()) != "filename") {
                Refuse(number, "the column line does not end in filename");
                return;
            }
            bool any = false;
            for (size_t i = 0; i + 1 < fields_.size(); ++i) {
                const std::string n = Lower(fields_[i]);
                const AlgorithmInfo* a = n == "size" ? nullptr : ByTag(n);
                if (n == "size") columns_.sizeColumn = (int)i;
                any |= a != nullptr;
                columns_.digest.push_back(a ? (int)a->algorithm : -1);   // tiger, whirlpool...: kept as columns, not checked
            }
            columns_.ok = any;
            if (!any) Refuse(number, "no column of a known algorithm");
            return;
        }
        if (!columns_.ok) {
            Refuse(number, "a file before a usable column line");
            return;
        }
        SplitCommas(line, columns_.digest.size() + 1, &fields_);
        if (fields_.size() != columns_.digest.size() + 1 || fields_.back().empty()) {
            Refuse(number, "fewer fields than the column line names");
            return;
        }
        if (columns_.sizeColumn >= 0) {
            const std::string_view size = fields_[(size_t)columns_.sizeColumn];
            if (size.empty() || size.find_first_not_of("0123456789") != std::string_view::npos) {
                Refuse(number, "the size is not a number");
                return;
            }
        }
        for (size_t i = 0; i < columns_.digest.size(); ++i) {
            if (columns_.digest[i] < 0) continue;
            if (!AddDigest(fields_[i], &kAlgorithms[columns_.digest[i]], &digests_, &why)) {
                Refuse(number, why);
                return;
            }
        }
        path_ = fields_.back();
        Keep(number);
        return;
    }
    if (line[0] == '#') return;

    const bool escaped = line[0] == '\\';
    const std::string_view s = escaped ? line.substr(1) : line;
    // "TAG (path) = hex": a BSD tag, unless a blank stands before " (" (a
    // GNU line whose name holds " (" and ") = ").
    const size_t open = s.find(" (");
    const size_t close = s.rfind(") = ");
    if (open != std::string_view::npos && close != std::string_view::npos && close >= open + 2 &&
        s.find_first_of(" \t") >= open) {
        const AlgorithmInfo* a = ByTag(s.substr(0, open));
        path_ = s.substr(open + 2, close - open - 2);
        if (!a) {
            const std::string_view tag = s.substr(0, open);
            Refuse(number, tag.size() <= 32 ? "unknown algorithm " + std::string(tag)
                                            : "unknown algorithm (a tag of " + std::to_string(tag.size()) +
                                                  " characters)");
        } else if (escaped && !Unescape(path_, &unescaped_)) {
            Refuse(number, "a bad escape in the file name");
        } else if ((escaped ? unescaped_.empty() : path_.empty())) {
            Refuse(number, "no file name");
        } else if (!AddDigest(Rest(s, close + 4), a, &digests_, &why)) {
            Refuse(number, why);
        } else {
            if (escaped) path_ = unescaped_;
            Keep(number);
        }
        return;
    }
    // "hex  path" or "hex *path".
    const size_t blank = s.find(' ');
    if (blank == std::string_view::npos || blank + 2 > s.size() || (s[blank + 1] != ' ' && s[blank + 1] != '*')) {
        Refuse(number, "neither \"DIGEST  NAME\" nor \"TAG (NAME) = DIGEST\"");
        return;
    }
    if (!AddDigest(s.substr(0, blank), named, &digests_, &why)) {
        Refuse(number, why);
        return;
    }
    path_ = Rest(s, blank + 2);
    if (escaped) {
        if (!Unescape(path_, &unescaped_)) {
            Refuse(number, "a bad escape in the file name");
            return;
        }
        path_ = unescaped_;
    }
    if (path_.empty()) {
        Refuse(number, "no file name");
        return;
    }
    Keep(number);
}

SumList ParseSumList(const std::string& text, const std::string& fileName) {
    SumListReader reader(fileName, (uint64_t)-1);
    reader.Add(text.data(), text.size());
    return reader.Finish();
}

bool SumAlgorithmOfListName(const std::string& fileName, SumAlgorithm* out) {
    const size_t slash = fileName.find_last_of('/');
    const std::string n = Lower(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    for (const AlgorithmInfo& a : kAlgorithms) {
        const std::string base = std::string(a.name) + "sum";
        if (n == base + "s" || n == base + ".txt" || n == base + "s.txt") {
            *out = a.algorithm;
            return true;
        }
    }
    return false;
}

bool IsDiscSumListName(const std::string& fileName) {
    static const char* const kNames[] = {"md5sum.txt", "md5sums", "sha1sums", "sha256sums", "sha512sums",
                                         "sha256sum.txt"};
    const std::string n = Lower(fileName);
    for (const char* k : kNames)
        if (n == k) return true;
    return false;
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

std::string NormalSumPath(std::string_view path) {
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out.append(part.data(), part.size());
        }
        at = slash + 1;
    }
    return out;
}
