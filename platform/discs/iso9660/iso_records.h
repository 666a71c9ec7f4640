// A directory's records as a redirector takes them, whichever tree they
// belong to (the primary one, a Joliet one): a sector at a time, a record
// never spanning sectors, up to the directory's size. The lister
// (iso_disc.cpp) and the disc's own names (iso_own_names.h) read them so.
#pragma once
#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "platform/discs/iso9660/iso_names.h"
#include "platform/discs/sectors/sector_reader.h"
#include "platform/discs/sectors/sector_size.h"

const uint32_t kIsoRecordMin = 34;     // 33 bytes and a name of at least one
const uint32_t kIsoDirectoryChunk = 64;// sectors of a directory read at once

// How a sector's records ended (IsoSectorRecords): at a length of 0 or the
// limit, or at a record that cannot be one.
enum class RecordsEnd : uint8_t { Done, Short, PastLimit, LongName };

// The records of one sector, up to limit bytes (the directory's size), as
// the redirector takes them: each goes to each(rec, nameLength, off), one
// without a name too (nameLength 0). A record never spans sectors: a length
// of 0 ends the sector's records, and so does a record that cannot be one
// (returned). *end is where they ended.
template <class Each>
RecordsEnd IsoSectorRecords(const uint8_t* sec, uint32_t limit, uint32_t* end, Each each) {
    RecordsEnd how = RecordsEnd::Done;
    uint32_t off = 0;
    while (off < limit) {
        const iso9660_dir_t* rec = (const iso9660_dir_t*)(sec + off);
        const uint32_t length = sec[off];
        if (length == 0) break;
        if (length < kIsoRecordMin) {
            how = RecordsEnd::Short;
            break;
        }
        if (off + length > limit) {
            how = RecordsEnd::PastLimit;
            break;
        }
        const uint32_t nameLength = from_711(rec->filename.len);
        if (33 + nameLength > length) {
            how = RecordsEnd::LongName;
            break;
        }
        each(rec, nameLength, off);
        off += length;
    }
    *end = off;
    return how;
}

// Sectors of a chunk of a directory's extent: all at once, or where that
// fails, one by one up to the first that cannot be read. Returns those read.
inline uint32_t ReadDirectoryChunk(SectorReader* sectors, uint32_t lsn, uint32_t n, uint8_t* dst) {
    const auto read = [&](uint32_t at, uint32_t count, uint8_t* into) {
        return count == 0 || (sectors && sectors->Read(at, count, into));
    };
    if (read(lsn, n, dst)) return n;
    uint32_t k = 0;
    while (k < n && read(lsn + k, 1, dst + (size_t)k * kSector)) ++k;
    return k;
}

// A buffer for a chunk of a directory, with room for the DOS name's look
// past the last sector's last identifier (iso_names.h).
inline std::unique_ptr<uint8_t[]> DirectoryChunkBuffer() {
    const size_t bytes = (size_t)kIsoDirectoryChunk * kSector;
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes + kIsoIdentifierRead]);
    memset(&data[bytes], 0, kIsoIdentifierRead);
    return data;
}

// Every record with a name of the directory of bytes from sector lsn, on a
// disc of sectorCount sectors (0: not known), to each(rec, nameLength), up
// to the first sector that cannot be read: whether every sector it claims
// was read.
template <class Each>
bool IsoDirectoryRecords(SectorReader* sectors, uint64_t sectorCount, uint32_t lsn, uint32_t bytes, Each each) {
    const uint32_t claimed = (uint32_t)SectorsOf(bytes);
    const uint32_t sectorsThere =
        sectorCount == 0 ? claimed
                         : (lsn >= sectorCount ? 0 : (uint32_t)std::min<uint64_t>(claimed, sectorCount - lsn));
    const std::unique_ptr<uint8_t[]> data = DirectoryChunkBuffer();
    uint64_t left = bytes;
    for (uint32_t s = 0; s < sectorsThere; s += kIsoDirectoryChunk) {
        const uint32_t n = std::min(kIsoDirectoryChunk, sectorsThere - s);
        const uint32_t readable = ReadDirectoryChunk(sectors, lsn + s, n, data.get());
        for (uint32_t k = 0; k < readable; ++k) {
            const uint32_t limit = (uint32_t)std::min<uint64_t>(left, kSector);
            left -= limit;
            uint32_t end;
            IsoSectorRecords(&data[(size_t)k * kSector], limit, &end,
                             [&](const iso9660_dir_t* rec, uint32_t nameLength, uint32_t) {
                                 if (nameLength) each(rec, nameLength);
                             });
        }
        if (readable < n) return false;
    }
    return sectorsThere == claimed;
}
