// Checksum lists as discs and users keep them: GNU md5sum/sha*sum lines
// (text and binary markers, the escaped form), BSD tags ("SHA256 (path) =
// hex") and hashdeep's CSV files. A list is read as a stream, piece by
// piece as its bytes come, and nothing of its text is held but the line
// being read; what it names is kept compactly (SumList). The algorithm of
// each line is told by the list's name, the tag, the column header or the
// digest's length.
#pragma once
#include <stdint.h>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct SumBadLine {
    int line = 0;      // 1-based
    std::string why;
};

// What a list names: its files, each with its path as the list spells it,
// its line and its digests, and the lines it could not read. Held in few
// blocks, whatever the number of files: the paths one after another in one
// string, the digests as bytes in another, each entry three numbers, and
// each reason a bad line gives once, however many lines give it.
class SumList {
public:
    size_t Entries() const { return entries_.size(); }
    std::string_view Path(size_t i) const {
        const uint32_t begin = i ? entries_[i - 1].pathEnd : 0;
        return std::string_view(paths_).substr(begin, entries_[i].pathEnd - begin);
    }
    int Line(size_t i) const { return (int)entries_[i].line; }
    std::vector<SumDigest> Digests(size_t i) const;

    size_t BadLines() const { return bad_.size(); }
    SumBadLine Bad(size_t i) const { return SumBadLine{(int)bad_[i].line, whys_[bad_[i].why]}; }

    // Whether a digest of a names any file.
    bool Uses(SumAlgorithm a) const { return uses_[(int)a]; }

private:
    friend class SumListReader;
    struct Entry {
        uint32_t line;
        uint32_t pathEnd;     // its path ends here in paths_, the one before ends where it begins
        uint32_t digestEnd;   // the same in digests_
    };
    struct BadRecord {
        uint32_t line;
        uint32_t why;         // in whys_
    };
    std::vector<Entry> entries_;
    std::string paths_;
    std::string digests_;     // per digest: its algorithm (one byte), then its bytes
    std::vector<BadRecord> bad_;
    std::vector<std::string> whys_;
    bool uses_[kSumAlgorithms] = {};
};

// The bytes of checksum lists a run reads, all its lists together: the
// runner keeps what a list names, never its text, so that a list of
// millions of lines is read in a few hundred megabytes; a stream without
// an end (a device, a pipe that never closes) ends here.
const uint64_t kSumListsMostBytes = 1ull << 30;

// Reads a list as it comes.
class SumListReader {
public:
    // fileName: the list's name, for the algorithm of its plain lines;
    // mostBytes: how many bytes it may give in all.
    explicit SumListReader(const std::string& fileName, uint64_t mostBytes = kSumListsMostBytes);
    // The list's next bytes; false (and nothing taken) once they would pass
    // mostBytes.
    bool Add(const char* bytes, size_t count);
    // What the list names, after its last bytes.
    SumList Finish();
    uint64_t BytesRead() const { return read_; }

private:
    void Line(std::string_view line);
    void Keep(uint32_t line);
    void Refuse(uint32_t line, const std::string& why);

    SumList list_;
    int named_ = -1;             // the algorithm the list's name says; -1 none
    bool hashdeep_ = false;
    struct Columns {
        std::vector<int> digest;   // per column: its algorithm, or -1
        int sizeColumn = -1;
        bool ok = false;
    } columns_;
    uint64_t mostBytes_;
    uint64_t read_ = 0;
    uint32_t number_ = 0;        // of the last line read
    std::string partial_;        // a line begun in one piece and not yet ended
    // The entry of the line being read: its path (in the line or in
    // unescaped_) and digests.
    std::string_view path_;
    std::string unescaped_;
    std::string digests_;
    std::vector<std::string_view> fields_;
    std::unordered_map<std::string, uint32_t> whyIndex_;
};

// Reads a whole list given as one text; fileName as above.
SumList ParseSumList(const std::string& text, const std::string& fileName);

// The algorithm a list's file name stands for (md5sum.txt, MD5SUMS,
// SHA256SUMS, sha256sum.txt, ... in any case, a directory before it
// ignored); false when the name says none.
bool SumAlgorithmOfListName(const std::string& fileName, SumAlgorithm* out);
// Whether fileName (no directory) is one of the lists a disc's root may hold.
bool IsDiscSumListName(const std::string& fileName);

// A GNU line of a list ("HEX  NAME\n"), in the escaped form ("\HEX  A\\B")
// when the name holds a backslash or a line end.
std::string SumListLine(const std::string& hex, const std::string& name);

// A list path as it names a file of the disc: "./" and "/" prefixes and
// doubled slashes dropped ("" when it names nothing).
std::string NormalSumPath(std::string_view path);
