// The path table of an ISO 9660 volume, read and judged (see iso_path_table.h).
#include "platform/discs/iso9660/iso_path_table.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/discs/sectors/sector_size.h"

namespace {

// The first sector a directory or a path table may begin at: sectors 0 to
// 15 are the system area, 16 the primary volume descriptor.
const uint32_t kFirstDataSector = 17;
const uint32_t kChunk = 64;   // sectors read at once
// The most a table can hold: the entries of 65,535 directories (the most
// its 16-bit parent numbers count, and the most the tools write), each of 8
// bytes, a name of up to 255 and a pad byte.
const uint32_t kMostBytes = 65535u * (8 + 255 + 1);

std::string Sector(uint64_t lsn) { return "sector " + std::to_string(lsn); }

uint32_t Number32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
                     : (uint32_t)p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

uint32_t Number16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
}

std::string Entry(size_t number, const std::string& name) {
    return "entry " + std::to_string(number) + " (" + name + ")";
}

// One table read into *dirs; false with what is wrong in *fault, *unreadable
// when it could not be read.
bool ReadOne(SectorReader& sectors, uint64_t sectorCount, uint32_t lsn, uint32_t bytes, bool bigEndian,
             std::vector<PathTableDir>* dirs, std::string* fault, bool* unreadable) {
    const uint32_t count = (uint32_t)SectorsOf(bytes);
    if (bytes == 0) {
        *fault = "the volume descriptor gives it no bytes";
    } else if (bytes > kMostBytes) {
        *fault = "the volume descriptor gives it " + std::to_string(bytes) +
                 " bytes, more than the entries of 65,535 directories take";
    } else if (lsn < kFirstDataSector) {
        *fault = "it begins at " + Sector(lsn) + ", within the system area or the volume descriptor";
    } else if (sectorCount && (uint64_t)lsn + count > sectorCount) {
        *fault = "it runs past the disc's end (" + std::to_string(count) + (count == 1 ? " sector" : " sectors") +
                 " from " + Sector(lsn) + ", on a disc of " + std::to_string(sectorCount) + ")";
    }
    if (!fault->empty()) return false;
    std::vector<uint8_t> table((size_t)count * kSector);
    for (uint32_t s = 0; s < count; s += kChunk) {
        const uint32_t n = std::min(kChunk, count - s);
        if (sectors.Read(lsn + s, n, &table[(size_t)s * kSector])) continue;
        uint32_t bad = lsn + s;
        while (bad < lsn + s + n && sectors.Read(bad, 1, &table[(size_t)(bad - lsn) * kSector])) ++bad;
        *fault = sectors.CannotRead(bad);
        *unreadable = true;
        return false;
    }
    return ParsePathTable(table.data(), bytes, bigEndian, sectorCount, dirs, fault);
}

}  // namespace

bool ParsePathTable(const uint8_t* t, uint32_t bytes, bool bigEndian, uint64_t sectorCount,
                    std::vector<PathTableDir>* dirs, std::string* fault) {
    dirs->clear();
    const std::string given = " the " + std::to_string(bytes) + " bytes the volume descriptor gives";
    uint32_t prevParent = 0;   // the entry before's parent number
    std::map<std::pair<uint32_t, std::string>, size_t> siblings;   // (parent, name): the entry that names it
    for (uint32_t off = 0; off < bytes;) {
        const size_t number = dirs->size() + 1;
        const uint32_t length = t[off];
        const std::string at = " at byte " + std::to_string(off);
        if (length == 0 || bytes - off < 8 + length) {
            bool zeros = true;
            for (uint32_t k = off; k < bytes && zeros; ++k) zeros = t[k] == 0;
            *fault = zeros ? "its entries end" + at + ", short of" + given
                           : length == 0 ? "entry " + std::to_string(number) + at + " has no name"
                                         : "entry " + std::to_string(number) + at + " runs past" + given;
            return false;
        }
        PathTableDir dir;
        dir.lsn = Number32(t + off + 2, bigEndian);
        const uint32_t parent = Number16(t + off + 6, bigEndian);
        const std::string name((const char*)t + off + 8, length);
        if (number == 1) {
            if (length != 1 || name[0] != 0 || parent != 1) {
                *fault = "its first entry is not the root's (a name of one byte 0, its own parent)";
                return false;
            }
        } else {
            dir.name = name;
            dir.parent = parent - 1;
            if (parent == 0 || parent >= number) {
                *fault = Entry(number, name) + " names parent " + std::to_string(parent) + ", not an entry before it";
                return false;
            }
            // In the order of their parents; within a parent, in the order
            // the maker chose (xorriso puts a relocated directory's own
            // before those moved into it): the names' order tells nothing
            // of where the directories are.
            if (parent < prevParent) {
                *fault = Entry(number, name) + " of parent " + std::to_string(parent) + " stands after " +
                         Entry(number - 1, dirs->back().name) + " of parent " + std::to_string(prevParent) +
                         ": out of order";
                return false;
            }
            // One name once within a directory.
            const auto sibling = siblings.emplace(std::make_pair(parent, name), number);
            if (!sibling.second) {
                *fault = Entry(number, name) + " of parent " + std::to_string(parent) + " names a directory entry " +
                         std::to_string(sibling.first->second) + " names already";
                return false;
            }
        }
        if (dir.lsn < kFirstDataSector || (sectorCount && dir.lsn >= sectorCount)) {
            *fault = (number == 1 ? std::string("the root's entry") : Entry(number, name)) + " places its directory at " +
                     Sector(dir.lsn) +
                     (dir.lsn < kFirstDataSector ? ", within the system area or the volume descriptor"
                                                 : ", past the disc's end (" + std::to_string(sectorCount) + " sectors)");
            return false;
        }
        prevParent = parent;
        dirs->push_back(std::move(dir));
        // A pad byte follows an odd name; the last one's may be left out.
        off += 8 + length + (length & 1);
    }
    return true;
}

PathTable ReadPathTable(SectorReader& sectors, uint64_t sectorCount, uint32_t lsnL, uint32_t lsnM,
                        uint32_t bytes) {
    PathTable table;
    std::string whyL, whyM;
    bool unreadableL = false, unreadableM = false;
    if (ReadOne(sectors, sectorCount, lsnL, bytes, false, &table.dirs, &whyL, &unreadableL)) {
        table.type = 'L';
        return table;
    }
    const std::string l = "the type-L path table (" + Sector(lsnL) + ", " + std::to_string(bytes) + " bytes) " +
                          (unreadableL ? "cannot be read: " : "is malformed: ") + whyL;
    const std::string m = "the type-M one (" + Sector(lsnM) + ")";
    table.unreadable = unreadableL;
    if (ReadOne(sectors, sectorCount, lsnM, bytes, true, &table.dirs, &whyM, &unreadableM)) {
        table.type = 'M';
        table.fault = l + "; " + m + " was read in its place";
        return table;
    }
    table.dirs.clear();
    table.unreadable |= unreadableM;
    table.fault = l + "; " + m + (unreadableM ? " cannot be read: " : " is malformed: ") + whyM +
                  ": no path table tells which directories the tree holds";
    return table;
}

std::string PathTablePath(const std::vector<PathTableDir>& dirs, size_t i) {
    std::string path;
    for (size_t n = i; n != 0; n = dirs[n].parent) {
        const std::string& name = dirs[n].name;
        if (path.size() + name.size() + 1 > kPathTablePathMost) return "...\\" + path;
        path = path.empty() ? name : name + "\\" + path;
    }
    return path;
}
