// Checksum lists as discs and users keep them: GNU md5sum/sha*sum lines
// (text and binary markers, the escaped form), BSD tags ("SHA256 (path) =
// hex") and hashdeep's CSV files. A list is parsed from its text alone; the
// algorithm of each line is told by the list's name, the tag, the column
// header or the digest's length.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

enum class SumAlgorithm : uint8_t { Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };
const int kSumAlgorithms = 6;

// "md5", "sha1", ... as the report names them.
const char* SumAlgorithmName(SumAlgorithm a);
// The digest's length in hex digits.
size_t SumDigestHexLength(SumAlgorithm a);

struct SumDigest {
    SumAlgorithm algorithm;
    std::string hex;   // lower case
};

// One file of a list: its path as the list spells it, its digests.
struct SumEntry {
    std::string path;
    std::vector<SumDigest> digests;
    int line = 0;      // 1-based
};

struct SumBadLine {
    int line = 0;
    std::string why;
};

struct SumList {
    std::vector<SumEntry> entries;
    std::vector<SumBadLine> bad;
};

// The algorithm a list's file name stands for (md5sum.txt, MD5SUMS,
// SHA256SUMS, sha256sum.txt, ... in any case, a directory before it
// ignored); false when the name says none.
bool SumAlgorithmOfListName(const std::string& fileName, SumAlgorithm* out);
// Whether fileName (no directory) is one of the lists a disc's root may hold.
bool IsDiscSumListName(const std::string& fileName);

// Parses a list; fileName (its name, for the algorithm of plain lines).
SumList ParseSumList(const std::string& text, const std::string& fileName);
// A list path as it names a file of the disc: "./" and "/" prefixes and
// doubled slashes dropped ("" when it names nothing).
std::string NormalSumPath(const std::string& path);
