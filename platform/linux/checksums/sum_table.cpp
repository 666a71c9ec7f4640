// The checksums the runner knows: algorithms and the names of lists.
#include "platform/linux/checksums/sum_table.h"

#include <vector>

#include "platform/discs/text/ascii_case.h"
#include "platform/discs/host_io/path_parts.h"

namespace {

struct ShaInfo {
    const char* name;   // as the report names it, and GNU's tool without "sum"
    const char* tag;
    size_t hex;
};
const ShaInfo kSha[kSumShaAlgorithms] = {
    {"md5", "MD5", 32},       {"sha1", "SHA1", 40},     {"sha224", "SHA224", 56},
    {"sha256", "SHA256", 64}, {"sha384", "SHA384", 96}, {"sha512", "SHA512", 128},
};

// The names of the lists of one algorithm's tool ("b2" for b2sum's): ALGsums,
// ALGsum.txt, ALGsums.txt; NAME.ALG and NAME.ALGsum.
struct ToolNames {
    const char* tool;
    int algorithm;   // -1: BLAKE2b
};
const ToolNames kTools[] = {
    {"md5", (int)SumAlgorithm::Md5},       {"sha1", (int)SumAlgorithm::Sha1},
    {"sha224", (int)SumAlgorithm::Sha224}, {"sha256", (int)SumAlgorithm::Sha256},
    {"sha384", (int)SumAlgorithm::Sha384}, {"sha512", (int)SumAlgorithm::Sha512},
    {"b2", -1},
};
// Names that say only that a file is a list: whole names, and endings.
const char* const kPlainNames[] = {"checksum", "checksums", "checksum.txt", "checksums.txt"};
const char* const kPlainEndings[] = {"-checksum", "-checksums"};
const char* const kHashdeepNames[] = {"hashdeep.txt"};
const char* const kHashdeepEndings[] = {".hashdeep"};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const std::vector<std::string>& Blake2bNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (unsigned bits = 8; bits <= 512; bits += 8) v.push_back("blake2b-" + std::to_string(bits));
        return v;
    }();
    return names;
}

}  // namespace

const char* SumAlgorithmName(SumAlgorithm a) {
    return IsBlake2b(a) ? Blake2bNames()[(size_t)a - kSumShaAlgorithms].c_str() : kSha[(int)a].name;
}

std::string SumAlgorithmTag(SumAlgorithm a) {
    if (!IsBlake2b(a)) return kSha[(int)a].tag;
    return a == kBlake2b512 ? "BLAKE2b" : "BLAKE2b-" + std::to_string(Blake2bBits(a));
}

size_t SumDigestHexLength(SumAlgorithm a) { return IsBlake2b(a) ? Blake2bBits(a) / 4 : kSha[(int)a].hex; }

SumListName SumListNameOf(const std::string& fileName) {
    const std::string n = AsciiLower(BaseName(fileName));
    SumListName out;
    for (const ToolNames& t : kTools) {
        const std::string base = std::string(t.tool) + "sum";
        if (n == base + "s" || n == base + ".txt" || n == base + "s.txt" || EndsWith(n, std::string(".") + t.tool) ||
            EndsWith(n, "." + base)) {
            out.list = true;
            out.algorithm = t.algorithm;
            out.blake2b = t.algorithm < 0;
            return out;
        }
    }
    for (const char* p : kPlainNames) out.list |= n == p;
    for (const char* p : kPlainEndings) out.list |= EndsWith(n, p);
    for (const char* p : kHashdeepNames) out.hashdeep |= n == p;
    for (const char* p : kHashdeepEndings) out.hashdeep |= EndsWith(n, p);
    out.list |= out.hashdeep;
    return out;
}
