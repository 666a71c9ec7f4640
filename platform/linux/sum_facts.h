// What checking the files against checksum lists found, as facts of the
// run (RunReport::sums). A mismatch, a listed file missing and a list that
// cannot be read are failures of the run too, and a listed file left
// unverified at level 2 leaves it incomplete (checksums.h puts them there).
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// A file of a list, and what became of it.
struct SumFile {
    std::string list;       // the list that names it, as the report shows lists
    int line = 0;
    std::string listPath;   // as the list spells it (the disc's own name)
    std::string dosPath;    // the program's entry (code page 437); empty when none
    std::string hostPath;   // a tree's host file; empty when none
    std::string algorithm;  // of a mismatch: md5, sha1...
    std::string expected, actual;
    std::string reason;     // why it was not verified
};

struct SumFacts {
    std::vector<std::string> lists;     // every list checked: "--verify FILE", "MD5SUMS on the disc"
    uint32_t listed = 0;                // the files they name
    uint32_t verified = 0;              // read whole and matching every digest
    std::string nothingVerified;        // why no file could be verified at all (levels 0 and 1)
    std::vector<SumFile> mismatched, missing, notVerified, unlisted;
    std::vector<SumFile> badLines;      // list, line and reason
    std::vector<SumFile> unreadable;    // list and reason
    std::string sumsWritten;            // --write-sums: where, and how many files
    bool Any() const { return !lists.empty() || !sumsWritten.empty(); }
};
