// An image file's sectors (see image_sectors.h).
#include "platform/discs/sectors/image_sectors.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/discs/host_io/host_read.h"
#include "platform/discs/sectors/sector_size.h"

ImageSectors::ImageSectors(int fd, uint64_t bytes) : fd_(fd), wholeBytes_(bytes / kSector * kSector) {
    // The files of a disc lie one after the other, and so do their reads:
    // a larger read-ahead. Only advice; where it is not taken, nothing changes.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ImageSectors::~ImageSectors() { close(fd_); }

// Not libiso9660's reads: they go through a 128 KiB stdio buffer that every
// seek throws away, so that each file's first small read would cost 128 KiB,
// and every byte would be copied twice. A read error, or the image's end
// before the last byte, fails the read.
bool ImageSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    const size_t bytes = (size_t)count * kSector;
    return PreadFull(fd_, dst, bytes, (uint64_t)lsn * kSector) == bytes;
}

bool ImageSectors::ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) {
    const uint64_t sectorEnd = SectorsOf(offset + count) * kSector;
    if (sectorEnd > wholeBytes_) return SectorReader::ReadBytes(offset, count, dst);
    return PreadFull(fd_, dst, count, offset) == count;
}
