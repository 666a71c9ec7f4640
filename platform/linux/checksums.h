// Checksum lists checked against what the program read: the lists found in
// a disc's root and those of --verify, read before the run (so that the run
// hashes with what they need, file_hashes.h); after it, each listed file of
// the tested disc is found by its disc's own name (disc_names.h) and judged
// by the digests of the bytes the program read, and the results become
// facts of the run (sum_facts.h, and the failures and untested entries the
// exit status comes from).
#pragma once
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/file_hashes.h"
#include "platform/linux/run_facts.h"
#include "platform/linux/sum_lists.h"

struct SumListFile {
    std::string shown;      // how the report names it: "--verify sums.txt", "SHA256SUMS on D:"
    char drive = 0;         // a disc's own list: its drive; 0 for --verify's
    int32_t node = -1;      // a disc's own list: its entry
    std::string hostPath;   // --verify's: the host file
    std::string error;      // why it could not be read; empty when it was
    SumList list;
};

// --verify's files (host files), then the lists of each CD-ROM drive's
// root, read through its disc source; discSources: each letter's host disc.
std::vector<SumListFile> LoadSumLists(EmuPc& pc, const std::vector<std::string>& verifyFiles,
                                      const std::string discSources[26]);
// The algorithms the run hashes with: those the lists name, and SHA-256
// for --write-sums.
void SumAlgorithmsWanted(const std::vector<SumListFile>& lists, bool writeSums, bool want[kSumAlgorithms]);
// After the run: the tested drive's files against --verify's lists and its
// own; the facts go into r (r.sums, failures, untested) and the exit status
// follows them.
void CheckSums(RunReport& r, EmuPc& pc, const FileHashes& hashes, const std::vector<SumListFile>& lists,
               const std::string discSources[26]);
// A sha256sum list of every file of the tested drive that was read whole
// (and every empty one), by the disc's own names; *files: how many.
std::string SumsOfTestedDisc(const RunReport& r, EmuPc& pc, const FileHashes& hashes,
                             const std::string discSources[26], uint32_t* files);
