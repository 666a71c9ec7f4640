// The path table of an ISO 9660 volume: every directory of the tree its
// primary volume descriptor describes, by its first sector, its name and its
// parent, as a redirector reads it to find a directory without walking the
// records above it. It is written apart from the directory records, so it
// witnesses what they should reach (iso_disc.h).
//
// The type-L table is read: its numbers are little-endian, the one a PC's
// redirector reads. The type-M one (the same entries, big-endian) is read
// only when the type-L one cannot be read or is malformed; the table used is
// said, and so is what was wrong with the one passed over. A table is
// malformed when it does not lie on the disc after the volume descriptor,
// when its entries do not fill exactly the bytes the descriptor gives it
// (a missing pad byte after the last one aside), when its first entry is not
// the root's, when an entry names a parent that is not an entry before it,
// when the entries do not stand in the order of their parents' numbers (the
// order of the names under one parent is left to the tool that made the
// disc, as tools differ in it; a name twice under one parent is malformed),
// or when an entry's
// directory begins outside the disc's data (the system area, the volume
// descriptor, past the disc's end). Images made by genisoimage and xorriso
// (Rock Ridge, Joliet, relocated and deep trees, many directories, several
// sessions) meet every rule.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/discs/sectors/sector_reader.h"

struct PathTableDir {
    uint32_t lsn = 0;      // the directory's first sector
    uint32_t parent = 0;   // its parent's index in the table (the root: 0, its own)
    std::string name;      // its identifier as the table spells it; empty for the root
};

struct PathTable {
    // The directories, in the table's order, the root first; none when
    // neither table could be used.
    std::vector<PathTableDir> dirs;
    char type = 0;   // 'L' or 'M': the table they are from; 0 when none
    // What was wrong with the tables passed over, and which was used, in
    // the report's words; empty when the type-L table was sound.
    std::string fault;
    bool unreadable = false;   // a table passed over could not be read (rather than malformed)
};

// The served session's table: its type-L one at sector lsnL, its type-M one
// at lsnM, both of bytes (as the volume descriptor gives them), on a disc of
// sectorCount sectors (0: not known), read through sectors.
PathTable ReadPathTable(SectorReader& sectors, uint64_t sectorCount, uint32_t lsnL, uint32_t lsnM,
                        uint32_t bytes);

// One table's bytes (bigEndian: a type-M one) as directories, or false with
// what is wrong in *fault.
bool ParsePathTable(const uint8_t* table, uint32_t bytes, bool bigEndian, uint64_t sectorCount,
                    std::vector<PathTableDir>* dirs, std::string* fault);

// The path of dirs[i] from the root as the table spells it, '\' between the
// names ("" for the root); one longer than kPathTablePathMost bytes begins
// with "...\" and the names nearest the directory.
const size_t kPathTablePathMost = 1024;
std::string PathTablePath(const std::vector<PathTableDir>& dirs, size_t i);
