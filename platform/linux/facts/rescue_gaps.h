// What a rescue missed, from its mapfile and where the disc's entries lie:
// the sectors of an entry's extents that the mapfile marks unrescued, and the
// entry's bytes in them. A sector that holds any byte the mapfile does not
// mark finished cannot be read at all (the mask of sector_reader.h), so a
// sector is the unit of what is lost. The one rule of it, for the report's
// facts and the disc map alike, and of its words.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/discs/source/disc_source.h"
#include "platform/discs/source/sector_disc.h"

// Sectors as [first, end) runs in order, as SectorDisc::UnrescuedRuns gives them.
using SectorRuns = std::vector<std::pair<uint64_t, uint64_t>>;

struct RescueGap {
    SectorRuns runs;          // the entry's unrescued sectors, in the order of its extents
    uint64_t sectors = 0;     // how many that is
    uint64_t ofSectors = 0;   // the entry's sectors in all
    uint64_t bytes = 0;       // the entry's bytes that lie in them
    bool Any() const { return sectors > 0; }
};

// The sectors of the disc that its mapfile marks unrescued, as far as the
// disc goes (a mapfile's area past its last block runs on without end);
// none on a disc without sectors.
SectorRuns UnrescuedOf(const DiscSource& disc);
// The gap of an entry whose extents are these, under the unrescued runs.
RescueGap RescueGapOf(const std::vector<DiscExtent>& extents, const SectorRuns& unrescued);
// How many sectors the runs hold.
uint64_t SectorsIn(const SectorRuns& runs);
// The runs in words: "sector 7", "sectors 1024-1073", up to three runs
// and "and 2 more runs" (a sector by its number, as the disc's notes name
// one; a count with its thousands marked).
std::string SectorRunsWords(const SectorRuns& runs);
// A gap in words: "the mapfile marks sectors 1024-1073 unrescued: 50 of
// its 684 sectors, 102,400 bytes of it".
std::string RescueGapWords(const RescueGap& gap);
// What a mapfile marks of the whole disc.
struct DiscGap {
    bool known = false;       // the disc's sectors could be read, and so compared
    uint64_t sectors = 0;     // the disc's
    uint64_t unrescued = 0;   // of them, those the mapfile marks unrescued
    uint64_t elsewhere = 0;   // of those, the ones no entry the run met holds, nor a descriptor it read
};
// "50 of the disc's 7,151 sectors not rescued, 2 of them in no file,
// directory or descriptor the run met"; "every sector of the disc
// rescued"; when not known, that nothing was compared.
std::string DiscGapWords(const DiscGap& gap);
