// The names an ISO 9660 disc gives its files itself (IsoDisc::OwnNames):
// each file's Rock Ridge, Joliet and ISO 9660 path, all read through the
// disc's one SectorReader, never by a second opening of the disc.
//
// - What the lister read is not read again: as it lists a directory it
//   hands each record to Keep, which keeps the identifier and what the
//   record's Rock Ridge fields say (the name, a placeholder's link, a moved
//   directory's mark, a mode that is no regular file's) compactly per
//   entry. Only what the lister never reads is read here, and each once
//   for the disc (the store keeps it): a name's continuation areas (CE),
//   the directories the program did not list (their files have names but
//   no entry: node -1), the Joliet volume descriptor and tree. A sector
//   that cannot be read costs the names it holds.
// - Rock Ridge: a disc has it when its root's "." record shows SP; each
//   record's entries after the bytes SP says to skip (an XA attribute
//   record before them); NM across entries and continuation areas, an
//   entry without NM named by its ISO 9660 identifier. A directory moved
//   for depth (RE, beneath rr_moved or .rr_moved) is named where its
//   placeholder (CL) stands, the placeholder being no file, and not where
//   it lies; a symbolic link, or an entry whose POSIX mode is no regular
//   file's, is no file either.
// - Joliet: the supplementary volume descriptor of UCS-2 level 1 to 3; its
//   tree's files matched to the primary tree's (moved directories in
//   their place) by their extent and size, an empty file (which has no
//   sector of its own) by its directory and its place among the empty
//   ones; its directories by a file of data beneath them, else by their
//   place among those that hold none.
// - ISO 9660: the identifiers without their versions, the tree as it
//   stands (moved directories beneath rr_moved).
// An associated record is no file and hides none; the further records of
// a file of several extents are that file.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/discs/source/disc_source.h"
#include "platform/discs/iso9660/iso_susp.h"
#include "platform/discs/source/sector_disc.h"
#include "platform/discs/sectors/sector_reader.h"

// One record's names and what Rock Ridge says of it.
struct IsoRecordNames {
    bool dir = false;
    uint32_t lsn = 0, bytes = 0;   // its first extent
    std::string iso;               // the identifier, version and all
    std::string rr;                // the Rock Ridge name (rrKnown)
    bool rrKnown = false;          // false: its name lies in an area that could not be read
    bool moved = false;            // RE: a directory shown where its placeholder stands
    bool placeholder = false;      // CL: stands for the directory at childLink
    uint32_t childLink = 0;
    bool notRegular = false;       // its mode or a link says it is no regular file
};

// What the lister keeps of each entry's record, and what the names read of
// the disc themselves, once for the disc.
struct IsoNameStore {
    // The root's "." record (its bytes): whether the disc has Rock Ridge.
    void RootDot(const uint8_t* record) { skip = SuspSkipOfRoot(record); }
    // The record (its bytes) of entry node, as the lister meets it.
    void Keep(int32_t node, const uint8_t* record);

    int skip = -1;   // SP's bytes to skip in each record; -1: no Rock Ridge
    // Per entry: where its identifier and Rock Ridge name lie in text.
    struct Kept {
        uint32_t at = 0;
        uint8_t isoLength = 0;
        uint16_t rrLength = 0;
        uint8_t marks = 0;   // kKept and the rest (iso_own_names.cpp)
    };
    std::string text;
    std::vector<Kept> kept;
    std::unordered_map<int32_t, uint32_t> childLinks;
    std::unordered_map<int32_t, SuspFields> continued;   // names going on in a CE not read yet
    // Directories read here, by their first sector: primary ones the
    // program did not list, Joliet ones; and the Joliet root, once sought.
    std::map<uint32_t, std::vector<IsoRecordNames>> primaryDirs, jolietDirs;
    std::unordered_map<uint32_t, std::string> continuationSectors;   // empty: cannot be read
    bool jolietSought = false;
    bool hasJoliet = false;
    DiscExtent jolietRoot;
};

// The names of disc's files (all, or the root's alone), its entries'
// records from store, where they lie as layout says, the rest read through
// sectors, on a disc whose volume descriptor set begins at descriptorsAt.
DiscOwnNames IsoOwnNames(const DiscSource& disc, const SectorDisc& layout, IsoNameStore& store, SectorReader* sectors,
                         uint32_t descriptorsAt, bool rootOnly);
