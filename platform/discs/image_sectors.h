// An image file's sectors: an ISO 9660 image, or a block device that is no
// optical drive, read as a file.
#pragma once
#include <stdint.h>

#include "platform/discs/sector_reader.h"

class ImageSectors : public SectorReader {
public:
    // Reads the file open at fd, which it then owns; bytes: its size, 0 when
    // it is not known (a block device).
    ImageSectors(int fd, uint64_t bytes);
    ~ImageSectors() override;
    ImageSectors(const ImageSectors&) = delete;
    ImageSectors& operator=(const ImageSectors&) = delete;

    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override;

private:
    const int fd_;
    const uint8_t* mapped_ = nullptr;   // the file mapped whole, when it could be
    uint64_t mappedBytes_ = 0;
};
