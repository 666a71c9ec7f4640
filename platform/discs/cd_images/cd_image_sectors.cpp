// The data sectors of a CD image (see cd_image_sectors.h).
#include "platform/discs/cd_images/cd_image_sectors.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/discs/cd_images/cd_sector_check.h"
#include "platform/discs/host_io/host_read.h"

namespace {

// Raw sectors are read this many at a time: a DOS read of 32 KiB is 16.
const uint32_t kRawChunk = 32;

std::string SectorWords(uint32_t lsn) { return "sector " + std::to_string(lsn); }

// Reads count bytes at offset whole; false (errno: 0 for the file's end) when not.
bool ReadWhole(int fd, uint8_t* dst, size_t count, uint64_t offset) {
    int error = 0;
    if (PreadFull(fd, dst, count, offset, &error) == count) return true;
    errno = error;
    return false;
}

}  // namespace

CdImageSectors::CdImageSectors(std::vector<int> fds, std::vector<CdDataRun> runs)
    : fds_(std::move(fds)), runs_(std::move(runs)) {}

CdImageSectors::~CdImageSectors() {
    for (int fd : fds_) close(fd);
}

const CdDataRun* CdImageSectors::RunOf(uint32_t lsn) const {
    for (const CdDataRun& r : runs_)
        if (lsn >= r.start && lsn - r.start < r.sectors) return &r;
    return nullptr;
}

RawSectorState CdImageSectors::ReadRun(const CdDataRun& run, uint32_t lsn, uint32_t count, uint8_t* dst,
                                       std::string* why) {
    const uint64_t at = run.fileOffset + (uint64_t)(lsn - run.start) * run.sectorBytes;
    auto hostFault = [&]() {
        if (why) *why = errno ? "the host cannot read " + run.file + ": " + strerror(errno) : "past the end of " + run.file;
        return RawSectorState::NoData;
    };
    if (run.sectorBytes == kSector) {
        if (ReadWhole(run.fd, dst, (size_t)count * kSector, at)) return RawSectorState::Good;
        return hostFault();
    }
    raw_.resize((size_t)kRawChunk * run.sectorBytes);
    uint8_t whole[kRawSectorBytes];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kRawChunk, count - done);
        if (!ReadWhole(run.fd, raw_.data(), (size_t)n * run.sectorBytes, at + (uint64_t)done * run.sectorBytes))
            return hostFault();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t sector = lsn + done + i;
            const uint8_t* raw = raw_.data() + (size_t)i * run.sectorBytes;
            // A Mode 2 sector stored without its sync and header is given them, as a drive reads it.
            if (run.sectorBytes == kMode2SectorBytes) {
                RawOfMode2Sector(raw, sector, whole);
                raw = whole;
            }
            const uint8_t* user = nullptr;
            const RawSectorState state = CheckRawSector(raw, sector, &user);
            if (state != RawSectorState::Good) {
                if (why) *why = RawSectorWords(state, raw);
                return state;
            }
            memcpy(dst + (size_t)(done + i) * kSector, user, kSector);
        }
        done += n;
    }
    return RawSectorState::Good;
}

bool CdImageSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    while (count > 0) {
        const CdDataRun* run = RunOf(lsn);
        if (!run) return false;
        const uint32_t n = std::min(count, run->start + run->sectors - lsn);
        if (ReadRun(*run, lsn, n, dst, nullptr) != RawSectorState::Good) return false;
        lsn += n;
        count -= n;
        dst += (size_t)n * kSector;
    }
    return true;
}

std::string CdImageSectors::Damage(uint32_t lsn) {
    const CdDataRun* run = RunOf(lsn);
    if (!run) return SectorWords(lsn) + " lies in no data track of the image";
    std::vector<uint8_t> user(kSector);
    std::string why;
    if (ReadRun(*run, lsn, 1, user.data(), &why) == RawSectorState::Good) return std::string();
    return why;
}

bool CdImageSectors::HoldsNoDosData(uint32_t lsn) {
    const CdDataRun* run = RunOf(lsn);
    std::vector<uint8_t> user(kSector);
    return run && ReadRun(*run, lsn, 1, user.data(), nullptr) == RawSectorState::Form2;
}
