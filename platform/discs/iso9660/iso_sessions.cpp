// The sessions of a plain copy of a disc (see iso_sessions.h).
#include "platform/discs/iso9660/iso_sessions.h"

#include <cdio/bytesex.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/discs/sectors/sector_size.h"

namespace {

const uint32_t kRun = 64;   // sectors looked at a read
// How far past a session's end the next one may begin: a CD's gap between
// sessions is 11,400 sectors after the first and 6,900 after a later one, a
// DVD's less; what lies beyond is no session (a partition a hybrid image
// appends, say) and is not read through.
const uint64_t kFurthestGap = 32768;

}  // namespace

std::string SessionServed(uint32_t number, uint32_t count, uint32_t start) {
    const std::string from = "(from sector " + std::to_string(start) + ")";
    if (number == 0) return "last session " + from;
    return "session " + std::to_string(number) + " of " + std::to_string(count) + " " + from;
}

uint64_t SessionEnd(uint32_t start, const iso9660_pvd_t& pvd) {
    const uint64_t end = from_733(pvd.volume_space_size);
    return end <= (uint64_t)start + ISO_PVD_SECTOR ? end + start : end;
}

bool IsPrimaryDescriptor(const iso9660_pvd_t& pvd) {
    return iso9660_get_pvd_type(&pvd) == ISO_VD_PRIMARY &&
           strncmp(iso9660_get_pvd_id(&pvd), ISO_STANDARD_ID, sizeof ISO_STANDARD_ID - 1) == 0;
}

IsoSessions FindIsoSessions(SectorReader& sectors, uint64_t sectorCount, const iso9660_pvd_t& first) {
    IsoSessions s;
    s.pvd = first;
    std::vector<uint8_t> run((size_t)kRun * kSector);
    // A later session begins at or after the end of the volume space of the
    // one before it: its descriptor at least 16 sectors on. It is looked for
    // past the descriptor of the one before in any case: a damaged one may
    // give a volume space of no sectors, and would be found again at once.
    auto nextAt = [](uint64_t sessionEnd, uint64_t descriptor) {
        return std::max<uint64_t>(sessionEnd + ISO_PVD_SECTOR, descriptor + 1);
    };
    uint64_t end = from_733(first.volume_space_size);
    uint64_t at = nextAt(end, ISO_PVD_SECTOR);
    for (;;) {
        const uint64_t last = std::min<uint64_t>(sectorCount, end + ISO_PVD_SECTOR + kFurthestGap);
        if (at >= last) break;
        const uint32_t n = (uint32_t)std::min<uint64_t>(kRun, last - at);
        if (!sectors.Read((uint32_t)at, n, run.data())) {
            // An unreadable run (a copy keeps what lay between sessions as it
            // could): its sectors one by one, the bad ones passed over.
            for (uint32_t i = 0; i < n; ++i)
                if (!sectors.Read((uint32_t)at + i, 1, run.data() + (size_t)i * kSector))
                    memset(run.data() + (size_t)i * kSector, 0, kSector);
        }
        bool found = false;
        for (uint32_t i = 0; i < n; ++i) {
            iso9660_pvd_t pvd;
            memcpy(&pvd, run.data() + (size_t)i * kSector, sizeof pvd);
            const uint64_t lsn = at + i;
            // A later session's root directory is written with it: after its
            // descriptors, on the disc.
            const uint64_t root = from_733(pvd.root_directory_record.extent);
            if (!IsPrimaryDescriptor(pvd) || root <= lsn || root >= sectorCount) continue;
            ++s.count;
            s.lastStart = (uint32_t)(lsn - ISO_PVD_SECTOR);
            s.pvd = pvd;
            end = SessionEnd(s.lastStart, pvd);
            at = nextAt(end, lsn);
            found = true;
            break;
        }
        if (!found) at += n;
    }
    return s;
}
