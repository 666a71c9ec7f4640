// Checksum lists as their makers write them, read as coreutils' checkers
// (md5sum -c, sha*sum -c, b2sum -c, cksum -c) read them, and hashdeep's
// files. A list is read as a stream, piece by piece as its bytes come, and
// nothing of its text is held but the line being read; what it names is
// kept compactly (SumList).
//
// The forms of a line:
//   DIGEST  NAME, DIGEST *NAME     GNU's text and binary lines
//   DIGEST NAME                    the one-space form (md5 -r); a list holds
//                                  one form or the other, as the first such
//                                  line says: after a one-space line,
//                                  "DIGEST  NAME" names " NAME"
//   TAG (NAME) = DIGEST            BSD tags, as --tag writes them; also
//   TAG(NAME)= DIGEST              OpenSSL's, with any blanks around "="
//   \...                           either with NAME escaped (\\, \n, \r)
//   blanks before any of them; a first line of # or an empty line: none
//   %%%% HASHDEEP-1.0              hashdeep's file: a column line, ## lines
// TAG is one of sum_table.h's, in its case (MD5, SHA256, BLAKE2b,
// BLAKE2b-256); a line's name is all that follows its marker, blanks and
// all. A UTF-8 byte-order mark before the first line and the armour of a
// PGP clear-signed list (its headers, dash escapes and signature) are
// skipped; the signature is not checked. The algorithm of a plain line is
// the one the list's name says (sum_table.h), else its digest's length
// (MD5 ... SHA-384; 128 digits are SHA-512's and BLAKE2b's alike, and are
// no line of a list whose name tells neither). A name is a path relative
// to the list's directory on the disc, and one that climbs above the
// disc's root is a bad line.
#pragma once
#include <stdint.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/checksums/sum_table.h"

struct SumDigest {
    SumAlgorithm algorithm;
    std::string hex;         // lower case
    bool byLength = false;   // the algorithm told by the digest's length alone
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
    // Whether the list is PGP clear-signed (its signature is not checked).
    bool Signed() const { return signed_; }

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
    std::string digests_;     // per digest: its algorithm (one byte, kByLength added), then its bytes
    std::vector<BadRecord> bad_;
    std::vector<std::string> whys_;
    bool uses_[kSumAlgorithms] = {};
    bool signed_ = false;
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
    // dir: the directory on the disc its names are relative to ("" the
    // root); mostBytes: how many bytes it may give in all.
    SumListReader(const std::string& fileName, const std::string& dir = std::string(),
                  uint64_t mostBytes = kSumListsMostBytes);
    // The list's next bytes; false (and nothing taken) once they would pass
    // mostBytes.
    bool Add(const char* bytes, size_t count);
    // What the list names, after its last bytes.
    SumList Finish();
    uint64_t BytesRead() const { return read_; }

private:
    void Line(std::string_view line);
    // A line far longer than any a checksum tool writes (a file that is no
    // list under a list's name): a bad line, its bytes never kept.
    void OverlongLine();
    void HashdeepLine(uint32_t number, std::string_view line);
    void CoreutilsLine(uint32_t number, std::string_view line);
    // A digest of the line's algorithm into digests_; false with why.
    bool AddDigest(std::string_view hex, int algorithm, bool byLength, std::string* why);
    void Keep(uint32_t line, std::string_view path);
    void Refuse(uint32_t line, const std::string& why);

    enum class Armour : uint8_t { None, Headers, Body, Signature, After };

    SumList list_;
    SumListName named_;
    std::string dir_;
    Armour armour_ = Armour::None;
    bool anyLine_ = false;       // a line of the list's text met (the first decides hashdeep)
    bool hashdeep_ = false;
    int oneSpace_ = -1;          // the plain lines' form: -1 not yet known, 0 two-space, 1 one-space
    struct Columns {
        std::vector<int> digest;   // per column: its algorithm, or -1
        int sizeColumn = -1;
        bool ok = false;
    } columns_;
    uint64_t mostBytes_;
    uint64_t read_ = 0;
    uint32_t number_ = 0;        // of the last line read
    std::string partial_;        // a line begun in one piece and not yet ended
    bool overlong_ = false;      // the line being read is longer than any list's: its bytes are let go
    std::string unescaped_;      // the escaped name of the line being read
    std::string digests_;        // the digests of the line being read
    std::vector<std::string_view> fields_;
    std::unordered_map<std::string, uint32_t> whyIndex_;
};

// Reads a whole list given as one text; fileName and dir as above.
SumList ParseSumList(const std::string& text, const std::string& fileName, const std::string& dir = std::string());

// A GNU line of a list ("HEX  NAME\n"), in the escaped form ("\HEX  A\\B")
// when the name holds a backslash or a line end.
std::string SumListLine(const std::string& hex, const std::string& name);

// The file of the disc a list's name names, as a file system resolves it:
// relative to dir (the list's directory, "" the root; a name beginning
// with "/" from the root), "." and empty parts dropped, ".." taking away
// the part before it, which must be a directory.
struct SumDiscPath {
    enum Kind : uint8_t { File, None, Climbs } kind = None;   // None: it names no file ("a/..")
    std::string path;                       // "SUB/X.BIN" as the list spells it
    std::vector<std::string> leftDirs;      // each path a ".." left, which must be a directory
};
SumDiscPath ResolveSumPath(std::string_view dir, std::string_view name);
