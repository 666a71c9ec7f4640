// A disc whose files lie in sectors, beside what DOS sees of it: an ISO
// 9660 image or optical drive, a CD image of tracks, read as sectors
// through the disc's one reader (sector_reader.h). What only such a disc
// can tell: where each entry lies, the sectors themselves, the disc's own
// structures and what a rescue missed of them, the reads that failed on a
// sector it can name, the host files it is read from, the names it gives
// its files itself, and what its structures as a whole say once the
// program is done with it. A disc source gives it through
// DiscSource::Sectors(); a host tree or a disc in memory has none.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// A run of a disc's sectors: bytes from sector lsn on (kSector bytes a sector).
struct DiscExtent {
    uint32_t lsn = 0;
    uint32_t bytes = 0;
};

// What a host file a disc is read from is to the disc.
enum class DiscInputRole : uint8_t {
    Disc,      // the image or block device the user named
    Sheet,     // a cue sheet or table of contents: the one named, or the cue beside a BIN
    Track,     // a file a sheet names
    Mapfile,   // the rescue's mapfile
};

// A host file a disc is read from: its path as it was opened, and the
// device and inode of the open descriptor (fstat), which name the file
// whatever path reaches it.
struct DiscInputFile {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    DiscInputRole role = DiscInputRole::Disc;
};

// A read of a file that failed where the disc could tell: the file and the
// first sector of the read that could not be read.
struct DiscReadFailure {
    int32_t node = -1;
    uint32_t lsn = 0;
};

// The names a disc gives its files itself, beside the DOS names the
// program sees: an ISO 9660 disc's Rock Ridge, Joliet and ISO 9660 names
// (iso_own_names.h).
enum class DiscNameForm : uint8_t { RockRidge, Joliet, Iso9660 };
struct DiscOwnName {
    DiscNameForm form;
    std::string path;   // root-relative, '/' between the names
    int32_t node;       // the program's entry of the file; -1 when it met none
};
struct DiscOwnNames {
    bool given = false;   // whether the disc gives names of its own at all
    // Every file's names, at most one of each form, Rock Ridge's first,
    // then Joliet's, then the ISO 9660 ones.
    std::vector<DiscOwnName> names;
    // Entries the program sees as files that are none on the disc (a
    // placeholder of a directory moved elsewhere, a symbolic link).
    std::vector<int32_t> notFiles;
};

class SectorDisc {
public:
    virtual ~SectorDisc();

    // Where a node lies on the disc, in order: a file's data, a directory's
    // records. For a host that maps the disc or matches an entry to another
    // reading of it.
    virtual std::vector<DiscExtent> Extents(int32_t node) const = 0;
    // The sectors the disc holds; 0 when not known.
    virtual uint64_t SectorCount() const = 0;
    // Reads count whole sectors from lsn into dst (kSector bytes each)
    // through the one reader the disc's files are read through: false when
    // any of them cannot be read.
    virtual bool ReadSectors(uint32_t lsn, uint32_t count, uint8_t* dst) = 0;
    // The disc's own structures, for a map of it: its volume descriptors
    // (from sector 16 of the session served up to the set's terminator) and
    // its path tables.
    virtual std::vector<DiscExtent> VolumeExtents() const = 0;
    // The sectors that a rescue's mapfile marks unrescued, as [first, end)
    // runs in order; none without a mapfile.
    virtual std::vector<std::pair<uint64_t, uint64_t>> UnrescuedRuns() const = 0;
    // Each read of a file that failed on a sector the disc could name, in
    // the order met (the sector its note names is the first of them).
    virtual const std::vector<DiscReadFailure>& ReadFailures() const = 0;
    // The host files the disc is read from, each once, as they were opened:
    // an image or a block device, a sheet and every file it names, the cue
    // sheet found beside a BIN, a mapfile.
    virtual std::vector<DiscInputFile> InputFiles() const = 0;
    // The names the disc gives its files itself (all of them, or the
    // root's alone), read from what the listing kept and, once for the
    // disc, what it never read; given false when the disc gives none.
    virtual DiscOwnNames OwnNames(bool rootOnly) = 0;
    // What only the disc's structures as a whole tell, checked once the
    // program is done with the disc (again: nothing), its notes added to the
    // disc source's as any other: an ISO 9660 disc's path table against its
    // tree (iso_disc.h).
    virtual void CheckWhole() = 0;

protected:
    SectorDisc() = default;
    SectorDisc(const SectorDisc&) = default;
    SectorDisc& operator=(const SectorDisc&) = default;
};
