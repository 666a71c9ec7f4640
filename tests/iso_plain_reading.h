// An ISO 9660 image read plainly, apart from the reader under test, for the
// sweeps and fuzzers that judge it: the directories its type-L path table
// names, and the directories its directory records reach from the root.
// No test framework here, so that the fuzzers can use it too.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/sector_size.h"

namespace plain_reading {


inline uint32_t Get731(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// A directory of the path table: its first sector, and its path from the
// root as the table spells it (its names, '\' between them).
struct TableDir {
    uint32_t lsn;
    std::string path;
};

// The entries of the type-L path table of the image's first volume
// descriptor, as far as they can be told apart.
inline std::vector<TableDir> PathTableDirs(const uint8_t* im, size_t bytes) {
    std::vector<TableDir> dirs;
    if (bytes < 17 * kSector) return dirs;
    const uint8_t* pvd = im + 16 * kSector;
    const uint32_t size = Get731(pvd + 132), at = Get731(pvd + 140);
    if ((uint64_t)at * kSector + size > bytes) return dirs;
    size_t off = (size_t)at * kSector;
    const size_t end = off + size;
    while (off + 8 <= end && im[off] != 0) {
        const size_t nameLength = im[off];
        const uint32_t parent = im[off + 6] | im[off + 7] << 8;
        if (off + 8 + nameLength > end || (dirs.empty() ? parent != 1 : parent == 0 || parent > dirs.size()))
            break;
        const std::string name((const char*)im + off + 8, nameLength);
        dirs.push_back({Get731(im + off + 2),
                        dirs.empty() ? std::string() : (parent == 1 ? "" : dirs[parent - 1].path + "\\") + name});
        off += 8 + nameLength + (nameLength & 1);
    }
    return dirs;
}

// The first sectors of the directories that directory records reach from
// the root record, "." and ".." and associated files aside: each
// directory's records read once, up to its size, each sector's up to one
// that cannot be a record.
inline std::set<uint32_t> ReachedDirs(const uint8_t* im, size_t bytes) {
    std::set<uint32_t> reached;
    if (bytes < 17 * kSector) return reached;
    const uint8_t* root = im + 16 * kSector + 156;
    reached.insert(Get731(root + 2));
    std::vector<std::pair<uint32_t, uint32_t>> todo = {{Get731(root + 2), Get731(root + 10)}};
    std::set<uint32_t> walked;
    const uint64_t sectors = bytes / kSector;
    while (!todo.empty()) {
        const uint32_t lsn = todo.back().first, size = todo.back().second;
        todo.pop_back();
        if (!walked.insert(lsn).second) continue;
        for (uint32_t s = 0; (uint64_t)s * kSector < size && (uint64_t)lsn + s < sectors; ++s) {
            const uint8_t* sector = im + (size_t)(lsn + s) * kSector;
            const size_t limit = std::min<uint64_t>(kSector, size - (uint64_t)s * kSector);
            for (size_t off = 0; off < limit && sector[off] != 0; off += sector[off]) {
                const uint8_t* r = sector + off;
                const size_t length = r[0], nameLength = r[32];
                if (length < 34 || off + length > limit || 33 + nameLength > length) break;
                const bool dot = nameLength == 1 && (r[33] == 0 || r[33] == 1);
                if (!(r[25] & 2) || (r[25] & 4) || dot || nameLength == 0) continue;
                reached.insert(Get731(r + 2));
                todo.push_back({Get731(r + 2), Get731(r + 10)});
            }
        }
    }
    return reached;
}

// The paths of the directories the path table names that no record reaches.
inline std::vector<std::string> HiddenDirs(const uint8_t* im, size_t bytes) {
    const std::set<uint32_t> reached = ReachedDirs(im, bytes);
    std::vector<std::string> hidden;
    for (const TableDir& d : PathTableDirs(im, bytes))
        if (!reached.count(d.lsn)) hidden.push_back(d.path);
    return hidden;
}

}  // namespace plain_reading
