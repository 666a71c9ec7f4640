// The sector readers an ISO 9660 disc is read through: an image file's bytes
// at any offset in one read, but never out of a sector the image does not
// hold whole; a mapfile's mask over the sectors it marks; and the reads made
// through whole sectors, the way a drive is read, giving the same bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/image_sectors.h"
#include "platform/discs/sectors/mapfile.h"
#include "platform/discs/sectors/sector_reader.h"
#include "platform/discs/sectors/sector_size.h"

namespace {


std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 31 + (i >> 11));
    return s;
}

// An image file of the given bytes in a temporary directory.
struct ImageFile {
    std::string dir, path;
    explicit ImageFile(const std::string& bytes) {
        char tmpl[] = "/tmp/kormilan-sectors-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        path = dir + "/disc.iso";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~ImageFile() {
        if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << dir;
    }
    std::unique_ptr<ImageSectors> Open(uint64_t bytes) const {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        return std::unique_ptr<ImageSectors>(new ImageSectors(fd, bytes));
    }
};

// Whole sectors of a string, each read counted; the default ReadBytes.
struct CountedSectors : SectorReader {
    std::string disc;
    std::vector<std::pair<uint32_t, uint32_t>> reads;   // (lsn, count)
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
        reads.emplace_back(lsn, count);
        if (((uint64_t)lsn + count) * kSector > disc.size()) return false;
        memcpy(dst, disc.data() + (size_t)lsn * kSector, (size_t)count * kSector);
        return true;
    }
};

std::string ReadBytesOf(SectorReader& r, uint64_t offset, uint32_t count, bool* ok) {
    std::string out(count, '\0');
    *ok = r.ReadBytes(offset, count, (uint8_t*)&out[0]);
    return out;
}

// Five whole sectors and 1000 bytes of a sixth.
TEST(SectorReaders, AnImageGivesTheBytesOfItsWholeSectorsAtAnyOffset) {
    const std::string disc = Bytes(5 * kSector + 1000);
    ImageFile image(disc);
    ASSERT_FALSE(image.path.empty());
    std::unique_ptr<ImageSectors> sectors = image.Open(disc.size());
    struct Case { uint64_t offset; uint32_t count; bool ok; };
    const Case cases[] = {
        {0, 5 * kSector, true},                  // every whole sector
        {100, 3 * kSector, true},                // across sectors, unaligned at both ends
        {4 * kSector + 7, kSector - 7, true},    // to the end of the last whole one
        {0, 0, true},
        {4 * kSector + 7, kSector, false},       // into the sector the image holds in part
        {5 * kSector, 10, false},                // ... even bytes it holds
        {6 * kSector, kSector, false},           // past the image's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        bool ok = false;
        const std::string got = ReadBytesOf(*sectors, c.offset, c.count, &ok);
        EXPECT_EQ(c.ok, ok);
        if (c.ok && ok) EXPECT_TRUE(got == disc.substr(c.offset, c.count));
    }
    std::string whole(2 * kSector, '\0');
    EXPECT_TRUE(sectors->Read(3, 2, (uint8_t*)&whole[0]));
    EXPECT_TRUE(whole == disc.substr(3 * kSector, 2 * kSector));
    EXPECT_FALSE(sectors->Read(5, 1, (uint8_t*)&whole[0]));
}

// A reader that reads whole sectors only gives the same bytes, the parts at
// either end through one sector each, the rest straight in one read.
TEST(SectorReaders, BytesThroughWholeSectorsAreTheSameBytes) {
    CountedSectors drive;
    drive.disc = Bytes(8 * kSector);
    bool ok = false;
    const std::string got = ReadBytesOf(drive, kSector + 5, 4 * kSector, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(got == drive.disc.substr(kSector + 5, 4 * kSector));
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{1, 1}, {2, 3}, {5, 1}};
    EXPECT_EQ(want, drive.reads);
    drive.reads.clear();
    ReadBytesOf(drive, 7 * kSector + 1, kSector, &ok);   // into a sector past the end
    EXPECT_FALSE(ok);
}

// The mask fails a read that needs a sector the rescue did not get, however
// little of it, and nothing beside it; which sectors those are it says.
TEST(SectorReaders, AMapfileMasksTheSectorsItMarksAndNothingElse) {
    std::unique_ptr<CountedSectors> under(new CountedSectors);
    under->disc = Bytes(8 * kSector);
    const std::string disc = under->disc;
    Mapfile map;
    std::string error;
    ASSERT_TRUE(ParseMapfile("0 +\n0 0x1800 +\n0x1800 0x800 -\n0x2000 0x2000 +\n", &map, &error)) << error;
    MaskedSectors masked(std::move(under), map);   // sector 3 was not rescued
    bool ok = false;
    EXPECT_TRUE(ReadBytesOf(masked, 0, 3 * kSector, &ok) == disc.substr(0, 3 * kSector));
    EXPECT_TRUE(ok);
    ReadBytesOf(masked, 3 * kSector - 1, 2, &ok);
    EXPECT_FALSE(ok);
    ReadBytesOf(masked, 4 * kSector - 1, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ReadBytesOf(masked, 4 * kSector, 100, &ok) == disc.substr(4 * kSector, 100));
    EXPECT_TRUE(ok);
    std::string sector(kSector, '\0');
    EXPECT_FALSE(masked.Read(2, 2, (uint8_t*)&sector[0]));
    EXPECT_TRUE(masked.Unrescued(3));
    EXPECT_FALSE(masked.Unrescued(2));
    EXPECT_FALSE(masked.Unrescued(4));
}

// The unrescued sectors as runs: an area that covers part of a sector takes
// the whole sector, areas that touch the same sector join, and the area past
// the mapfile's last block (which ends only at 2^64) keeps its end.
TEST(SectorReaders, AMapfileSaysItsUnrescuedSectorsAsRuns) {
    const struct {
        const char* mapfile;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
    } cases[] = {
        {"0 +\n0 0x4000 +\n", {{8, UINT64_MAX / kSector + 1}}},
        {"0 +\n0 0x1800 +\n0x1800 0x800 -\n0x2000 0x2000 +\n", {{3, 4}, {8, UINT64_MAX / kSector + 1}}},
        // a byte of sector 1 and the first of sector 2, then sector 2 again: one run
        {"0 +\n0 0xFFF +\n0xFFF 2 -\n0x1001 0x10 +\n0x1011 0x10 *\n0x1021 0x2FDF +\n",
         {{1, 3}, {8, UINT64_MAX / kSector + 1}}},
        // nothing finished before the first block
        {"0 +\n0x800 0x3800 +\n", {{0, 1}, {8, UINT64_MAX / kSector + 1}}},
    };
    for (const auto& c : cases) {
        Mapfile map;
        std::string error;
        ASSERT_TRUE(ParseMapfile(c.mapfile, &map, &error)) << error;
        MaskedSectors masked(std::unique_ptr<SectorReader>(new CountedSectors), map);
        EXPECT_EQ(c.runs, masked.UnrescuedRuns()) << c.mapfile;
    }
    EXPECT_TRUE(CountedSectors().UnrescuedRuns().empty());
}

}  // namespace
