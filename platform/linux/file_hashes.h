// The digests of the files the program reads, made from the very bytes it
// reads (EmuPc::fileWatchers), in the same pass. A file has digests only
// when one handle read it whole, in order, from position 0 to its size, and
// no read of it failed: any other reading (a seek back or forward, a second
// handle at the same time, a failed read, a read that stopped before the
// end) leaves it without, with the reason.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/sum_lists.h"

struct FileDigests {
    enum class State : uint8_t {
        NotRead,    // never opened, or opened and not read
        Partial,    // read, never whole and in order by one handle
        Shared,     // read by two handles at the same time
        Failed,     // a read of it failed
        Whole,      // read whole: hex holds its digests
    };
    State state = State::NotRead;
    std::string hex[kSumAlgorithms];   // of the algorithms asked for; lower case
};

class FileHashes {
public:
    // Hashes with the algorithms in want (indexed by SumAlgorithm).
    explicit FileHashes(const bool want[kSumAlgorithms]);
    ~FileHashes();
    FileHashes(const FileHashes&) = delete;
    FileHashes& operator=(const FileHashes&) = delete;

    // Adds the watcher to pc; this object must outlive the run.
    void Watch(EmuPc& pc);
    // What is known of a file of drive (its node).
    FileDigests Of(char drive, int32_t node) const;
    bool Wants(SumAlgorithm a) const { return want_[(int)a]; }
    // The digest of no bytes at all.
    std::string EmptyDigest(SumAlgorithm a) const;

    struct Stream;
private:
    void Event(EmuPc& pc, const EmuFileEvent& e);
    bool want_[kSumAlgorithms];
    std::map<std::pair<char, uint16_t>, std::unique_ptr<Stream>> open_;   // per drive and handle
    std::map<std::pair<char, int32_t>, FileDigests> files_;
};
