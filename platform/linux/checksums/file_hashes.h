// The digests of the files the program reads, made from the very bytes it
// reads (EmuPc::fileWatchers), in the same pass. A file has digests only
// when one handle read it whole, in order, from position 0 to its size, and
// no read of it failed: any other reading (a seek back or forward, a second
// handle at the same time, a failed read, a read that stopped before the
// end) leaves it without, with the reason. The algorithms are OpenSSL's
// (EVP): BLAKE2b at a length other than 512 bits only where OpenSSL takes
// BLAKE2b's length as a parameter (3.2 on; 3.0 computes BLAKE2b-512 alone).
// Whether a reading counts is told on the reading thread as the events
// come; the digests themselves are made beside it (hash_workers.h), each
// algorithm of a file a sink of its own, and Of waits for them.
#pragma once
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/checksums/hash_workers.h"
#include "platform/linux/checksums/sum_lists.h"

struct FileDigests {
    enum class State : uint8_t {
        NotRead,    // never opened, or opened and not read
        Partial,    // read, never whole and in order by one handle
        Shared,     // read by two handles at the same time
        Failed,     // a read of it failed
        Whole,      // read whole: hex holds its digests
    };
    State state = State::NotRead;
    // Of the algorithms asked for, lower case; "" for one not asked for.
    const std::string& Hex(SumAlgorithm a) const;
    std::vector<std::pair<SumAlgorithm, std::string>> hex;
};

// Whether the runner can compute a: false, with why, for a length of
// BLAKE2b that this OpenSSL does not offer.
bool SumAlgorithmComputable(SumAlgorithm a, std::string* why);

class FileHashes {
public:
    // Hashes with the algorithms in want (indexed by SumAlgorithm) that
    // can be computed, on workers (nullptr: as many as this machine has, its
    // own), which must outlive it.
    explicit FileHashes(const bool want[kSumAlgorithms], HashWorkers* workers = nullptr);
    ~FileHashes();
    FileHashes(const FileHashes&) = delete;
    FileHashes& operator=(const FileHashes&) = delete;

    // Hashes with a too, from the next file opened on (not an algorithm
    // that cannot be computed, SumAlgorithmComputable).
    void Want(SumAlgorithm a);
    // Adds the watcher to pc; this object must outlive the run. firstOpen
    // (when given) is told of the first file opened on each drive, before
    // its reading is hashed: what is wanted may still grow there (Want).
    void Watch(EmuPc& pc, std::function<void(char drive)> firstOpen = nullptr);
    // What is known of a file of drive (its node), once the workers have
    // made every digest given them.
    FileDigests Of(char drive, int32_t node) const;
    bool Wants(SumAlgorithm a) const { return want_[(int)a]; }
    // The digest of no bytes at all.
    std::string EmptyDigest(SumAlgorithm a) const;

    struct Stream;
private:
    // A file read whole whose digests are being made.
    struct Finishing {
        std::pair<char, int32_t> file;
        std::vector<std::shared_ptr<HashSink>> sinks;
    };
    void Event(EmuPc& pc, const EmuFileEvent& e);
    // The digests made so far (all: every one, waiting for the workers)
    // into the files read whole.
    void Collect(bool all) const;

    bool want_[kSumAlgorithms];
    std::unique_ptr<HashWorkers> own_;
    HashWorkers& workers_;
    std::function<void(char drive)> firstOpen_;
    bool opened_[26] = {};   // per drive: a file was opened on it
    std::map<std::pair<char, uint16_t>, std::unique_ptr<Stream>> open_;   // per drive and handle
    // Filled in as the workers finish, also when only looked at (Of).
    mutable std::map<std::pair<char, int32_t>, FileDigests> files_;
    mutable std::vector<Finishing> finishing_;
};
