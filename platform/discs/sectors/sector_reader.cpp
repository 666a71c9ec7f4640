// Sector readers of a drive and under a mapfile (see sector_reader.h).
#include "platform/discs/sectors/sector_reader.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/sectors/sector_size.h"

SectorReader::~SectorReader() = default;

bool SectorReader::ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) {
    uint32_t lsn = (uint32_t)(offset / kSector);
    uint32_t within = (uint32_t)(offset % kSector);
    while (count > 0) {
        if (within == 0 && count >= kSector) {
            const uint32_t whole = count / kSector;
            if (!Read(lsn, whole, dst)) return false;
            lsn += whole;
            dst += (size_t)whole * kSector;
            count -= whole * kSector;
            continue;
        }
        part_.resize(kSector);
        if (!Read(lsn, 1, part_.data())) return false;
        const uint32_t take = std::min(count, kSector - within);
        memcpy(dst, part_.data() + within, take);
        dst += take;
        count -= take;
        within = 0;
        ++lsn;
    }
    return true;
}

bool SectorReader::DiscGone() const { return false; }

bool SectorReader::Unrescued(uint32_t) const { return false; }

std::vector<std::pair<uint64_t, uint64_t>> SectorReader::UnrescuedRuns() const { return {}; }
std::string SectorReader::Damage(uint32_t) { return std::string(); }

bool SectorReader::HoldsNoDosData(uint32_t) { return false; }

std::string SectorReader::CannotRead(uint32_t lsn) {
    const bool unrescued = Unrescued(lsn);
    const std::string damage = unrescued ? std::string() : Damage(lsn);
    return "sector " + std::to_string(lsn) + " cannot be read" + (unrescued ? " (the mapfile marks it unrescued)" : "") +
           (damage.empty() ? "" : " (" + damage + ")");
}

DriveSectors::DriveSectors(std::unique_ptr<DriveReader> drive) : drive_(std::move(drive)) {}

DriveSectors::~DriveSectors() = default;

bool DriveSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    return count == 0 || drive_->Read(lsn, count, dst) == DriveReader::kRead;
}

bool DriveSectors::DiscGone() const { return drive_->DiscGone(); }

MaskedSectors::MaskedSectors(std::unique_ptr<SectorReader> under, Mapfile map)
    : under_(std::move(under)), map_(std::move(map)) {}

bool MaskedSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    if (count == 0) return true;
    if (map_.AnyBad((uint64_t)lsn * kSector, (uint64_t)(lsn + count) * kSector)) return false;
    return under_->Read(lsn, count, dst);
}

bool MaskedSectors::ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) {
    if (count == 0) return true;
    const uint64_t first = offset / kSector * kSector;
    const uint64_t end = SectorsOf(offset + count) * kSector;
    if (map_.AnyBad(first, end)) return false;
    return under_->ReadBytes(offset, count, dst);
}

bool MaskedSectors::DiscGone() const { return under_->DiscGone(); }

bool MaskedSectors::Unrescued(uint32_t lsn) const {
    return map_.AnyBad((uint64_t)lsn * kSector, (uint64_t)(lsn + 1) * kSector);
}

// Every sector that holds an unreadable byte, neighbouring runs joined.
std::vector<std::pair<uint64_t, uint64_t>> MaskedSectors::UnrescuedRuns() const {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const auto& area : map_.bad) {
        // The area past the last block ends at 2^64 - 1: rounded up without
        // a sum that overflows.
        const uint64_t first = area.first / kSector;
        const uint64_t end = area.second / kSector + (area.second % kSector != 0);
        if (!runs.empty() && runs.back().second >= first)
            runs.back().second = std::max(runs.back().second, end);
        else
            runs.emplace_back(first, end);
    }
    return runs;
}
