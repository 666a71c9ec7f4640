// What checking the files against checksum lists found, as facts of the
// run (RunReport::sums). A mismatch, a listed file missing, a list that
// cannot be read and an implanted MD5 that differs are failures of the
// run, and at level 2 a listed file left unverified, a line not
// understood, a list that names no file or none of the disc, and an
// implanted MD5 that could not be verified leave it incomplete (run_facts.h
// counts them, sum_report.h words them as failures and untested entries).
// The counts are of the disc's files: a file two lists name is one file.
// A finding names its list and entry, never a copy of their text, and a
// file of the disc by its node: a list of millions of files costs a few
// bytes a finding.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/linux/checksums/sum_lists.h"

class DiscSource;

// A checksum list: where it came from, what it names.
struct SumListFile {
    std::string shown;      // how the report names it: "--verify sums.txt", "SHA256SUMS on D:"
    char drive = 0;         // a disc's own list: its drive; 0 for --verify's
    int32_t node = -1;      // a disc's own list: its entry
    std::string dosPath;    // a disc's own list: "D:\SHA256SU" (code page 437)
    std::string hostPath;   // --verify's: the host file
    std::string dir;        // the directory of the disc its names are relative to ("" the root)
    std::string error;      // why it could not be read; empty when it was
    SumList list;
};

// Why a listed file of the disc was not verified.
enum class SumWhy : uint8_t {
    Ambiguous,    // it names more than one file in another case
    NotReached,   // no entry of the program's reaches it
    Oversized,    // 4 GiB or more
    NotRead,
    Partial,      // not read whole, in order, by one handle
    Shared,       // read by two handles at the same time
    Failed,       // a read of it failed
    NotComputable,   // its lists' digests are of an algorithm this runner cannot compute
};

// A file of a list and what became of it.
struct SumListed {
    uint32_t list = 0;    // in SumFacts::lists
    uint32_t entry = 0;   // in that list
    int32_t node = -1;    // the tested disc's file it names; -1 when none
    SumWhy why = SumWhy::NotRead;   // of a file not verified
};

// A digest of a list that differs from the file's.
struct SumDiffers {
    SumListed file;
    SumAlgorithm algorithm;   // the first digest of its entry that differs
    std::string actual;       // hex, as read
};
// A file whose digest differs from a list's: the first list's entry, and
// each further list that names the file and differs too.
struct SumMismatch : SumDiffers {
    std::vector<SumDiffers> others;
};

// A file of the disc that no list names.
struct SumUnlisted {
    int32_t node = -1;
    std::string name;         // the disc's own name of it (disc_names.h)
};

// The MD5 that isomd5sum implants in an ISO 9660 volume (implanted_md5.h),
// and what became of it.
struct ImplantedMd5Facts {
    enum class State : uint8_t {
        None,          // the disc carries none (or the tested disc has no sectors)
        Verified,      // the volume's bytes give it
        Differs,       // a fragment's sum or the whole sum differs: a failure
        NotVerified,   // a sector of it could not be read, or the run stopped: incomplete at level 2
        NotChecked,    // levels 0 and 1, which read no file whole
    };
    State state = State::None;
    std::string listed, read;   // the implanted sum and the sum read (hex); read empty when not known
    std::string why;            // NotVerified, NotChecked: why; Differs: where
    uint64_t sectors = 0;       // the sectors it covers: the volume's, less those it skips
    uint64_t sectorsRead = 0;   // read for it beyond the program's own reads
};

struct SumFacts {
    std::vector<SumListFile> lists;     // every list checked
    const DiscSource* disc = nullptr;   // the tested drive's disc, whose nodes the findings name
    char drive = 0;
    bool readsWhole = false;            // level 2: what is not verified leaves the test incomplete
    uint32_t listed = 0;                // the files the lists name
    uint32_t verified = 0;              // read whole and matching every digest
    std::string nothingVerified;        // why no file could be verified at all (levels 0 and 1)
    std::string notComputable;          // why an algorithm of the lists cannot be computed (file_hashes.h)
    std::vector<SumMismatch> mismatched;
    std::vector<SumListed> missing, notVerified;
    std::vector<SumUnlisted> unlisted;
    std::vector<uint32_t> emptyLists;   // lists (in lists) read whole that name no file at all
    std::vector<uint32_t> namesNothing; // lists whose every file is missing from the disc
    ImplantedMd5Facts implanted;
    std::string sumsWritten;            // --write-sums: where, and how many files

    bool Any() const {
        return !lists.empty() || !sumsWritten.empty() || implanted.state != ImplantedMd5Facts::State::None;
    }
    size_t Unreadable() const {
        size_t n = 0;
        for (const SumListFile& l : lists) n += !l.error.empty();
        return n;
    }
    size_t BadLines() const {
        size_t n = 0;
        for (const SumListFile& l : lists) n += l.list.BadLines();
        return n;
    }
    // The failures among them: a mismatch, a file missing, a list
    // unreadable, an implanted MD5 that differs.
    size_t Failures() const {
        return mismatched.size() + missing.size() + Unreadable() +
               (implanted.state == ImplantedMd5Facts::State::Differs);
    }
    // What leaves the test incomplete (level 2): a file not verified, a bad
    // line, a list naming no file or none of the disc, an implanted MD5 not
    // verified.
    size_t NotVerifiedLeavingIncomplete() const { return readsWhole ? notVerified.size() : 0; }
    size_t BadLinesLeavingIncomplete() const { return readsWhole ? BadLines() : 0; }
    size_t ListsLeavingIncomplete() const { return readsWhole ? emptyLists.size() + namesNothing.size() : 0; }
    bool ImplantedLeavesIncomplete() const {
        return readsWhole && implanted.state == ImplantedMd5Facts::State::NotVerified;
    }
    size_t LeavingIncomplete() const {
        return NotVerifiedLeavingIncomplete() + BadLinesLeavingIncomplete() + ListsLeavingIncomplete() +
               ImplantedLeavesIncomplete();
    }
};

// The path of the disc a listed file's line names, relative to its list's
// directory (sum_lists.h); one with ".." as the list spells it, after its
// directory ("nodir/../a.txt" names no a.txt where there is no nodir).
inline std::string SumDiscPathOf(const SumFacts& s, const SumListed& f) {
    const SumListFile& l = s.lists[f.list];
    const SumDiscPath p = ResolveSumPath(l.dir, l.list.Path(f.entry));
    if (p.leftDirs.empty()) return p.path;
    return (l.dir.empty() ? std::string() : l.dir + "/") + std::string(l.list.Path(f.entry));
}
