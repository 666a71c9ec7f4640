// Checksum lists checked against what the program read: the lists found in
// a disc's root and those of --verify, read before the run (so that the run
// hashes with what they need, file_hashes.h); after it, each listed file of
// the tested disc is found by its disc's own name (disc_names.h) and judged
// by the digests of the bytes the program read, and the results become
// facts of the run (sum_facts.h, which the exit status and the reports'
// failures and untested entries come from).
#pragma once
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/file_hashes.h"
#include "platform/linux/run_facts.h"
#include "platform/linux/sum_lists.h"

// --verify's files (host files, a pipe, a FIFO: read to their end however
// slowly they come), then the lists of each CD-ROM drive's root, read
// through its disc source; discSources: each letter's host disc. Each is
// read as a stream, all of them together up to kSumListsMostBytes.
std::vector<SumListFile> LoadSumLists(EmuPc& pc, const std::vector<std::string>& verifyFiles,
                                      const std::string discSources[26]);
// The algorithms the run hashes with: those the lists name, and SHA-256
// for --write-sums.
void SumAlgorithmsWanted(const std::vector<SumListFile>& lists, bool writeSums, bool want[kSumAlgorithms]);
// After the run: the tested drive's files against --verify's lists and its
// own, which go into r.sums (the others' are let go); the exit status
// follows the facts.
void CheckSums(RunReport& r, EmuPc& pc, const FileHashes& hashes, std::vector<SumListFile> lists,
               const std::string discSources[26]);
// A sha256sum list of every file of the tested drive that was read whole
// (and every empty one), by the disc's own names; *files: how many.
std::string SumsOfTestedDisc(const RunReport& r, EmuPc& pc, const FileHashes& hashes,
                             const std::string discSources[26], uint32_t* files);
