// The implanted MD5 of the tested disc (implanted_md5.h) checked at level
// 2 with as little reading of its own as can be: the sum takes the bytes
// of the program's own reads (EmuPc::fileWatchers) wherever they continue
// it in the disc's order, and reads through the disc source (the one
// reader of its sectors, SectorDisc::ReadSectors) only what lies between
// them and holds no file's bytes (the system area, the descriptors, path
// tables and directories, the end of a file's last sector) as the
// program's reads come to it, and after the run whatever the program did
// not read in order. A file that the program reads ahead of the sum is
// read again then. Nothing more is read once the sum is known to differ
// (a fragment's sum tells it early), a rescue's mapfile marks a sector of
// it unrescued (before anything is read), or a sector of it cannot be read.
// The sum is made on a worker (hash_workers.h), its bytes in the disc's
// order; what it has been given is followed here, and that it differs is
// known as soon as the worker has come to it. The reading goes on until
// then, and what it read beyond the bytes the sum differs at is neither
// counted as the sum's nor judged: a sector that cannot be read there
// leaves it differing.
#pragma once
#include <stdint.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/discs/source/sector_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/checksums/hash_workers.h"
#include "platform/linux/checksums/implanted_md5.h"
#include "platform/linux/checksums/sum_facts.h"

class ImplantedMd5Check {
public:
    // The sum is made on workers, which must outlive this object.
    explicit ImplantedMd5Check(HashWorkers& workers);
    ~ImplantedMd5Check();
    // Adds the watcher to pc; it does nothing until Arm. This object must
    // outlive the run.
    void Watch(EmuPc& pc);
    // Looks for an implanted sum on drive's disc (its descriptors read) and,
    // when follow, follows the program's reads from now on: at the first
    // file the program opens, its scan done, so that the disc's files are
    // known. Once per run; a disc without sectors has none.
    void Arm(EmuPc& pc, char drive, bool follow);
    bool Armed() const { return armed_; }
    char Drive() const { return drive_; }
    // After the run: the rest read when readRest (the run went to its end at
    // level 2), else why it was not; the facts.
    ImplantedMd5Facts Finish(bool readRest, const std::string& whyNot);

private:
    void Event(const EmuFileEvent& e);
    // Takes the disc's bytes [at, at + count) of a read of the program's.
    void Offer(uint64_t at, const uint8_t* data, uint64_t count);
    // Gives the sum the bytes from next_ on (none past its end).
    void Give(const uint8_t* data, uint64_t count);
    // Whether the sum is known to differ (the facts say so then): from what
    // the worker has taken so far, or, with wait, from all it was given.
    bool KnownToDiffer(bool wait);
    // Reads the disc's bytes from the sum's next up to end into the sum.
    bool ReadUpTo(uint64_t end);
    bool HoldsFileBytes(uint64_t from, uint64_t to) const;
    void NotVerified(const std::string& why);

    EmuPc* pc_ = nullptr;
    DiscSource* disc_ = nullptr;
    SectorDisc* sectors_ = nullptr;   // the disc's, null for a disc without sectors
    char drive_ = 0;
    bool armed_ = false, following_ = false;
    HashWorkers& workers_;
    ImplantedMd5 sum_;
    struct SumSink;
    std::shared_ptr<SumSink> md5_;
    uint64_t next_ = 0;   // the disc byte the sum is given next
    // The reads of ReadUpTo whose bytes its worker may not have taken yet:
    // where each began, and its sectors.
    struct ReadAhead {
        uint64_t at;
        uint32_t sectors;
    };
    std::deque<ReadAhead> ahead_;
    ImplantedMd5Facts facts_;
    std::vector<std::pair<uint64_t, uint64_t>> files_;   // every file's bytes on the disc, [begin, end) in order
    int32_t lastNode_ = -1;                               // the extents of the file read last
    std::vector<DiscExtent> lastExtents_;
    std::vector<uint8_t> buffer_;   // the descriptors' sector, then ReadUpTo's chunk of sectors
};
