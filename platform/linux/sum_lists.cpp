// Checksum lists read from their text.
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

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

bool IsHex(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

const AlgorithmInfo* ByTag(const std::string& tag) {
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
bool Unescape(const std::string& in, std::string* out) {
    std::string plain;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            plain += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        if (in[i] == '\\') plain += '\\';
        else if (in[i] == 'n') plain += '\n';
        else if (in[i] == 'r') plain += '\r';
        else return false;
    }
    *out = plain;
    return true;
}

// A digest of the line's algorithm: the one the list's name says, else the
// one its length says; false with why when neither fits.
bool DigestOf(const std::string& hex, const AlgorithmInfo* named, SumDigest* out, std::string* why) {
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
    *out = SumDigest{a->algorithm, Lower(hex)};
    return true;
}

// "TAG (path) = hex", escaped when it starts with a backslash.
bool ParseBsdLine(const std::string& line, SumEntry* e, std::string* why) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string s = escaped ? line.substr(1) : line;
    const size_t open = s.find(" (");
    const size_t close = s.rfind(") = ");
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return false;
    if (s.find_first_of(" \t") < open) return false;   // a GNU line whose name holds " (" and ") = "
    const AlgorithmInfo* a = ByTag(s.substr(0, open));
    if (!a) {
        *why = "unknown algorithm " + s.substr(0, open);
        return true;
    }
    std::string path = s.substr(open + 2, close - open - 2);
    if (escaped && !Unescape(path, &path)) {
        *why = "a bad escape in the file name";
        return true;
    }
    if (path.empty()) {
        *why = "no file name";
        return true;
    }
    SumDigest d;
    if (!DigestOf(s.substr(close + 4), a, &d, why)) return true;
    e->path = path;
    e->digests.push_back(d);
    return true;
}

// "hex  path" or "hex *path", escaped when it starts with a backslash.
bool ParseGnuLine(const std::string& line, const AlgorithmInfo* named, SumEntry* e, std::string* why) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string s = escaped ? line.substr(1) : line;
    const size_t blank = s.find(' ');
    if (blank == std::string::npos || blank + 2 > s.size() || (s[blank + 1] != ' ' && s[blank + 1] != '*')) {
        *why = "neither \"DIGEST  NAME\" nor \"TAG (NAME) = DIGEST\"";
        return false;
    }
    SumDigest d;
    if (!DigestOf(s.substr(0, blank), named, &d, why)) return false;
    std::string path = s.substr(blank + 2);
    if (escaped && !Unescape(path, &path)) {
        *why = "a bad escape in the file name";
        return false;
    }
    if (path.empty()) {
        *why = "no file name";
        return false;
    }
    e->path = path;
    e->digests.push_back(d);
    return true;
}

std::vector<std::string> SplitCommas(const std::string& s, size_t fields) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() + 1 < fields) {
        const size_t comma = s.find(',', at);
        if (comma == std::string::npos) break;
        out.push_back(s.substr(at, comma - at));
        at = comma + 1;
    }
    out.push_back(s.substr(at));
    return out;
}

// hashdeep: the column line names the fields; the file name is the last,
// and may hold commas itself.
struct HashdeepColumns {
    std::vector<const AlgorithmInfo*> digest;   // per column: its algorithm, or none
    int sizeColumn = -1;
    bool ok = false;
};

HashdeepColumns ParseHashdeepColumns(const std::string& header, std::string* why) {
    HashdeepColumns c;
    const std::vector<std::string> names = SplitCommas(header, (size_t)-1);
    if (names.size() < 2 || Lower(names.back()) != "filename") {
        *why = "the column line does not end in filename";
        return c;
    }
    bool any = false;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const std::string n = Lower(names[i]);
        const AlgorithmInfo* a = n == "size" ? nullptr : ByTag(n);
        if (n == "size") c.sizeColumn = (int)i;
        if (a) any = true;
        c.digest.push_back(a);   // tiger, whirlpool...: kept as columns, not checked
    }
    if (!any) {
        *why = "no column of a known algorithm";
        return c;
    }
    c.ok = true;
    return c;
}

bool ParseHashdeepLine(const std::string& line, const HashdeepColumns& c, SumEntry* e, std::string* why) {
    const std::vector<std::string> f = SplitCommas(line, c.digest.size() + 1);
    if (f.size() != c.digest.size() + 1 || f.back().empty()) {
        *why = "fewer fields than the column line names";
        return false;
    }
    if (c.sizeColumn >= 0) {
        const std::string& size = f[(size_t)c.sizeColumn];
        if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) {
            *why = "the size is not a number";
            return false;
        }
    }
    for (size_t i = 0; i < c.digest.size(); ++i) {
        if (!c.digest[i]) continue;
        SumDigest d;
        if (!DigestOf(f[i], c.digest[i], &d, why)) return false;
        e->digests.push_back(d);
    }
    e->path = f.back();
    return true;
}

}  // namespace

const char* SumAlgorithmName(SumAlgorithm a) { return Info(a).name; }
size_t SumDigestHexLength(SumAlgorithm a) { return Info(a).hex; }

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

SumList ParseSumList(const std::string& text, const std::string& fileName) {
    SumList list;
    SumAlgorithm namedAlgorithm;
    const AlgorithmInfo* named =
        SumAlgorithmOfListName(fileName, &namedAlgorithm) ? &Info(namedAlgorithm) : nullptr;
    bool hashdeep = false;
    HashdeepColumns columns;
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::string why;
        if (number == 1 && line.compare(0, 5, "%%%% ") == 0) {
            hashdeep = true;
            if (line.compare(5, std::string::npos, "HASHDEEP-1.0") != 0)
                list.bad.push_back(SumBadLine{number, "an unknown hashdeep header"});
            continue;
        }
        if (hashdeep) {
            if (line.compare(0, 2, "##") == 0) continue;
            if (line.compare(0, 5, "%%%% ") == 0) {
                columns = ParseHashdeepColumns(line.substr(5), &why);
                if (!columns.ok) list.bad.push_back(SumBadLine{number, why});
                continue;
            }
            SumEntry e;
            e.line = number;
            if (!columns.ok) list.bad.push_back(SumBadLine{number, "a file before a usable column line"});
            else if (ParseHashdeepLine(line, columns, &e, &why)) list.entries.push_back(e);
            else list.bad.push_back(SumBadLine{number, why});
            continue;
        }
        if (line[0] == '#') continue;
        SumEntry e;
        e.line = number;
        const bool bsd = ParseBsdLine(line, &e, &why);
        if (bsd && why.empty()) {
            list.entries.push_back(e);
            continue;
        }
        if (!bsd) {
            why.clear();
            if (ParseGnuLine(line, named, &e, &why)) {
                list.entries.push_back(e);
                continue;
            }
        }
        list.bad.push_back(SumBadLine{number, why});
    }
    return list;
}

std::string NormalSumPath(const std::string& path) {
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        at = slash + 1;
    }
    return out;
}
