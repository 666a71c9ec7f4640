// The sessions of a plain copy (dd) of a multi-session disc. Sector 16 of
// such a copy holds the first session's volume descriptor; each later
// session's descriptors stand 16 sectors into its start, and its volume
// space covers the sessions before it, so that its tree may point into
// them. A drive shows the last session: so does the runner. The sessions
// are found by looking past each one's volume space for the next one's
// primary descriptor, a run of sectors at a time, no further than a gap
// between sessions can be, so that an image of one session costs only the
// sectors past its volume (usually none or a few) up to that.
#pragma once
#include <cdio/iso9660.h>
#include <stdint.h>

#include <string>

#include "platform/discs/sectors/sector_reader.h"

struct IsoSessions {
    uint32_t count = 1;          // the sessions found
    uint32_t lastStart = 0;      // the last one's first sector
    iso9660_pvd_t pvd = {};      // the last one's primary volume descriptor
};

// The sessions of the disc in sectors (sectorCount of them) whose first
// primary volume descriptor is first.
IsoSessions FindIsoSessions(SectorReader& sectors, uint64_t sectorCount, const iso9660_pvd_t& first);

// The sector after the volume space of the session that begins at start,
// whose primary volume descriptor is pvd: its volume space covers the
// sessions before it, or (as some writers give it) only its own sectors.
uint64_t SessionEnd(uint32_t start, const iso9660_pvd_t& pvd);

// Whether pvd is a primary volume descriptor (its type and standard identifier).
bool IsPrimaryDescriptor(const iso9660_pvd_t& pvd);

// The session served, in the report's words: "session 2 of 2 (from sector
// 11718)"; where only its start is known (a drive tells no more), number and
// count 0: "last session (from sector 11718)".
std::string SessionServed(uint32_t number, uint32_t count, uint32_t start);
