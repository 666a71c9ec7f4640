// Checksum lists checked against what the program read. --verify's lists
// are read before the run. A disc's own lists, every file of it whose name
// is a list's (sum_table.h) in any directory, are found and read through
// its disc source when the program first opens a file on it: its level-2
// run has then scanned the whole tree and read no file yet, and nothing
// has read the disc before the live view started. From then on the run
// hashes what the lists name (file_hashes.h), and the implanted MD5 of an
// image or drive is followed (implanted_check.h). After the run each
// listed file of the tested disc is found by its disc's own name
// (disc_names.h), relative to its list's directory, and judged by the
// digests of the bytes the program read; the results become facts of the
// run (sum_facts.h, which the exit status and the reports' failures and
// untested entries come from).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/checksums/file_hashes.h"
#include "platform/linux/checksums/implanted_check.h"
#include "platform/linux/facts/run_facts.h"
#include "platform/linux/checksums/sum_lists.h"

class DiscNames;

// A --verify list: the host file, and the directory of the disc its names
// are relative to (--verify-dir; "" the root).
struct GivenSumList {
    std::string path;
    std::string dir;
};

class RunChecksums {
public:
    // discSources: each letter's host disc, as the drives were served.
    RunChecksums(EmuPc& pc, const std::string discSources[26]);
    ~RunChecksums();
    // --verify's files (host files, a pipe, a FIFO: read to their end however
    // slowly they come), read now, each as a stream, all the run's lists
    // together up to kSumListsMostBytes.
    void ReadGiven(const std::vector<GivenSumList>& lists);
    // Hashes what the program reads: for --verify's lists, for --write-sums
    // (SHA-256), and, from the first file opened on a CD-ROM drive on, for
    // the lists found on it; follows its implanted MD5 when level() says 2.
    void Watch(bool writeSums, std::function<int()> level);
    // After the run: the tested drive's files against --verify's lists and
    // its own, into r.sums; the exit status follows the facts.
    void Check(RunReport& r);
    // A sha256sum list of every file of the tested drive that was read
    // whole (and every empty one), by the disc's own names; *files: how many.
    std::string SumsOfTestedDisc(const RunReport& r, uint32_t* files);
    const FileHashes* Hashes() const { return hashes_.get(); }

private:
    void FirstOpen(char drive);
    void LoadDiscLists(char drive);
    DiscNames& NamesOf(char drive);

    EmuPc& pc_;
    std::string sources_[26];
    std::vector<SumListFile> lists_;
    uint64_t left_;                         // of what the run reads of its lists
    bool loaded_[26] = {};                  // a drive's own lists were looked for
    std::unique_ptr<DiscNames> names_[26];
    HashWorkers workers_;                   // the digests' and the implanted MD5's, stopped once judged
    std::unique_ptr<FileHashes> hashes_;
    ImplantedMd5Check implanted_;
    std::function<int()> level_;
};
