// An image file's sectors (see image_sectors.h).
#include "platform/discs/image_sectors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/discs/sector_size.h"

ImageSectors::ImageSectors(int fd, uint64_t bytes) : fd_(fd), wholeBytes_(bytes / kSector * kSector) {
    // The files of a disc lie one after the other, and so do their reads:
    // a larger read-ahead. Only advice; where it is not taken, nothing changes.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ImageSectors::~ImageSectors() { close(fd_); }

// Not libiso9660's reads: they go through a 128 KiB stdio buffer that every
// seek throws away, so that each file's first small read would cost 128 KiB,
// and every byte would be copied twice.
bool ImageSectors::ReadAll(uint64_t offset, size_t count, uint8_t* dst) {
    size_t done = 0;
    while (done < count) {
        const ssize_t r = pread(fd_, dst + done, count - done, (off_t)(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;   // a read error, or past the image's end
        done += (size_t)r;
    }
    return true;
}

bool ImageSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    return ReadAll((uint64_t)lsn * kSector, (size_t)count * kSector, dst);
}

bool ImageSectors::ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) {
    const uint64_t sectorEnd = SectorsOf(offset + count) * kSector;
    if (sectorEnd > wholeBytes_) return SectorReader::ReadBytes(offset, count, dst);
    return ReadAll(offset, count, dst);
}
