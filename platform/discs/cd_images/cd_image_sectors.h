// The data sectors of a CD image (a BIN or an ISO named by a sheet, see
// cd_image.h): each data track a run of the disc's sectors in a file, cooked
// (2,048 bytes a sector, read as they are), raw (2,352 bytes) or Mode 2
// without sync and header (2,336 bytes), each raw one judged by its codes
// and its address as a drive judges it (cd_sector_check.h) and its user
// bytes given. A sector of no data track, one past its file's end, one the
// host cannot read, one whose codes do not match or one out of place cannot
// be read, as a drive's bad sector; what was wrong with it is told for the
// report. A good Mode 2 form 2 sector cannot be read either (no read of
// 2,048-byte sectors gives it), but is told apart: it holds no DOS data.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/discs/cd_images/cd_sector_check.h"
#include "platform/discs/sectors/sector_reader.h"

struct CdDataRun {
    int fd = -1;               // the file (the reader's list of files holds it)
    std::string file;          // its name, for the words of a failure
    uint64_t fileOffset = 0;   // where the run's first sector stands in it
    uint32_t start = 0;        // the disc's sector of the run's first
    uint32_t sectors = 0;
    uint32_t sectorBytes = 2048;   // 2,048, 2,336 or 2,352
};

class CdImageSectors : public SectorReader {
public:
    // runs: in order of start, none overlapping; fds: the files they lie
    // in, which the reader then owns.
    CdImageSectors(std::vector<int> fds, std::vector<CdDataRun> runs);
    ~CdImageSectors() override;
    CdImageSectors(const CdImageSectors&) = delete;
    CdImageSectors& operator=(const CdImageSectors&) = delete;

    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override;
    std::string Damage(uint32_t lsn) override;
    bool HoldsNoDosData(uint32_t lsn) override;

private:
    const CdDataRun* RunOf(uint32_t lsn) const;
    // Reads count sectors from lsn, all within run: Good, or the state of
    // the first that is not (NoData for one the host does not give); why:
    // what was wrong with it.
    RawSectorState ReadRun(const CdDataRun& run, uint32_t lsn, uint32_t count, uint8_t* dst, std::string* why);

    const std::vector<int> fds_;
    const std::vector<CdDataRun> runs_;
    std::vector<uint8_t> raw_;   // raw sectors read before their user bytes are taken
};
