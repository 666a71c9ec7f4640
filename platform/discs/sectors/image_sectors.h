// An image file's sectors: an ISO 9660 image, or a block device that is no
// optical drive, read as a file. Each read goes straight from the kernel into
// the caller's bytes (one copy, as cat's), a DOS read of a file in one read of
// the image, with the kernel's read-ahead told that the file is read in
// order; nothing of the image is held here, so the memory a run takes does
// not grow with the image. The image's access time is left as it was where
// the host lets us.
#pragma once
#include <stdint.h>

#include "platform/discs/sectors/sector_reader.h"

class ImageSectors : public SectorReader {
public:
    // Reads the file open at fd, which it then owns; bytes: its size when it
    // was opened, 0 when not known (a block device).
    ImageSectors(int fd, uint64_t bytes);
    ~ImageSectors() override;
    ImageSectors(const ImageSectors&) = delete;
    ImageSectors& operator=(const ImageSectors&) = delete;

    // A sector past the file's end, or one the host cannot read (an I/O
    // error under the image), cannot be read.
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override;
    // The bytes at once, where the sector they end in lies whole in the image
    // as it was opened; through whole sectors where it may not.
    bool ReadBytes(uint64_t offset, uint32_t count, uint8_t* dst) override;

private:
    const int fd_;
    const uint64_t wholeBytes_;   // the whole sectors the image held when opened
};
