// The sectors of a disc, 2048 bytes each, read whole: what an ISO 9660 disc
// is read through, whatever holds it. An image file (image_sectors.h), an
// optical drive (through the drive reader) and either of them under the
// mask of a rescue's mapfile each answer the same few questions.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/mapfile.h"
#include "platform/discs/sectors/sector_size.h"

class DriveReader;

class SectorReader {
public:
    virtual ~SectorReader();
    // Reads count whole sectors from lsn into dst: false when any of them
    // cannot be read (dst then holds no promise).
    virtual bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) = 0;
    // Reads count bytes from byte offset into dst: false when a sector they
    // lie in cannot be read whole. By default through Read: whole sectors
    // straight into dst, the parts of one at either end through a sector of
    // the reader's own.
    virtual bool ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst);
    // Whether the disc has gone (a drive's was taken out): every read fails
    // from then on, as on a drive without a disc.
    virtual bool DiscGone() const;
    // Whether sector lsn is one that a rescue never read (its mapfile says so).
    virtual bool Unrescued(uint32_t lsn) const;
    // The sectors a rescue never read, as [first, end) runs in order; none
    // without a mapfile.
    virtual std::vector<std::pair<uint64_t, uint64_t>> UnrescuedRuns() const;
    // What the reader can tell of why sector lsn cannot be read (a raw
    // image's codes that do not match); empty when nothing more than that.
    virtual std::string Damage(uint32_t lsn);
    // Whether sector lsn, which cannot be read, is a sound one that holds
    // no data a read of 2,048-byte sectors gives (Mode 2 form 2: a Video
    // CD's MPEG), rather than a bad one.
    virtual bool HoldsNoDosData(uint32_t lsn);
    // Sector lsn, which cannot be read, in the report's words: "sector 19
    // cannot be read", with why where the reader can tell.
    std::string CannotRead(uint32_t lsn);

private:
    std::vector<uint8_t> part_;   // a sector for the parts of one (ReadBytes)
};

// An optical drive's sectors, through its reader (drive_reader.h).
class DriveSectors : public SectorReader {
public:
    explicit DriveSectors(std::unique_ptr<DriveReader> drive);
    ~DriveSectors() override;
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override;
    bool DiscGone() const override;

private:
    std::unique_ptr<DriveReader> drive_;
};

// Another reader's sectors, but for those the mapfile does not mark rescued:
// they cannot be read, whatever the bytes beneath them hold.
class MaskedSectors : public SectorReader {
public:
    MaskedSectors(std::unique_ptr<SectorReader> under, Mapfile map);
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override;
    bool ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) override;
    bool DiscGone() const override;
    bool Unrescued(uint32_t lsn) const override;
    std::vector<std::pair<uint64_t, uint64_t>> UnrescuedRuns() const override;

private:
    std::unique_ptr<SectorReader> under_;
    const Mapfile map_;
};
