// What checking the files against checksum lists found, as facts of the
// run (RunReport::sums). A mismatch, a listed file missing and a list that
// cannot be read are failures of the run, and at level 2 a listed file left
// unverified or a line not understood leaves it incomplete (run_facts.h
// counts them, sum_report.h words them as failures and untested entries).
// A finding names its list and entry, never a copy of their text, and a
// file of the disc by its node: a list of millions of files costs a few
// bytes a finding.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/linux/sum_lists.h"

class DiscSource;

// A checksum list: where it came from, what it names.
struct SumListFile {
    std::string shown;      // how the report names it: "--verify sums.txt", "SHA256SUMS on D:"
    char drive = 0;         // a disc's own list: its drive; 0 for --verify's
    int32_t node = -1;      // a disc's own list: its entry
    std::string dosPath;    // a disc's own list: "D:\SHA256SU" (code page 437)
    std::string hostPath;   // --verify's: the host file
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
};

// A file of a list and what became of it.
struct SumListed {
    uint32_t list = 0;    // in SumFacts::lists
    uint32_t entry = 0;   // in that list
    int32_t node = -1;    // the tested disc's file it names; -1 when none
    SumWhy why = SumWhy::NotRead;   // of a file not verified
};

struct SumMismatch {
    SumListed file;
    SumAlgorithm algorithm;   // the first digest that differs
    std::string actual;       // hex, as read
};

// A file of the disc that no list names.
struct SumUnlisted {
    int32_t node = -1;
    std::string name;         // the disc's own name of it (disc_names.h)
};

struct SumFacts {
    std::vector<SumListFile> lists;     // every list checked
    const DiscSource* disc = nullptr;   // the tested drive's disc, whose nodes the findings name
    char drive = 0;
    bool readsWhole = false;            // level 2: what is not verified leaves the test incomplete
    uint32_t listed = 0;                // the files the lists name
    uint32_t verified = 0;              // read whole and matching every digest
    std::string nothingVerified;        // why no file could be verified at all (levels 0 and 1)
    std::vector<SumMismatch> mismatched;
    std::vector<SumListed> missing, notVerified;
    std::vector<SumUnlisted> unlisted;
    std::string sumsWritten;            // --write-sums: where, and how many files

    bool Any() const { return !lists.empty() || !sumsWritten.empty(); }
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
    // The failures among them: a mismatch, a file missing, a list unreadable.
    size_t Failures() const { return mismatched.size() + missing.size() + Unreadable(); }
    // What leaves the test incomplete: a file not verified, a bad line (level 2).
    size_t NotVerifiedLeavingIncomplete() const { return readsWhole ? notVerified.size() : 0; }
    size_t BadLinesLeavingIncomplete() const { return readsWhole ? BadLines() : 0; }
};
