// A CD image's data sectors: cooked and raw runs of two files read as one
// disc, reads across a run's end, and what is said of a sector that cannot
// be read (no track holds it, past its file's end, its codes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/discs/cd_images/cd_image_sectors.h"
#include "platform/discs/sectors/sector_size.h"
#include "tests/raw_sector_maker.h"

namespace {


struct Files {
    char dir[64] = "/tmp/kormilan-cdsectors-XXXXXX";
    std::vector<std::string> paths;
    Files() { EXPECT_NE(nullptr, mkdtemp(dir)); }
    ~Files() {
        for (const std::string& p : paths) unlink(p.c_str());
        rmdir(dir);
    }
    int Make(const std::string& name, const std::string& bytes) {
        const std::string path = std::string(dir) + "/" + name;
        paths.push_back(path);
        const int w = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ((ssize_t)bytes.size(), write(w, bytes.data(), bytes.size()));
        close(w);
        return open(path.c_str(), O_RDONLY);
    }
};

// Sector i of a run holds the byte value (first + i) all through.
std::string Sectors(uint32_t count, uint8_t first) {
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += std::string(kSector, (char)(first + i));
    return s;
}

TEST(CdImageSectors, RunsOfTwoFilesReadAsOneDisc) {
    Files f;
    // Cooked sectors 0..39 in one file (after 100 bytes of something else),
    // raw 60..89 in another: 40..59 lie in no data track.
    const int cooked = f.Make("a.iso", std::string(100, 'x') + Sectors(40, 0));
    const std::string user = Sectors(30, 100);
    std::string raw;
    for (uint32_t i = 0; i < 30; ++i) {
        const std::vector<uint8_t> s = MakeRawSector((const uint8_t*)user.data() + (size_t)i * kSector, 60 + i,
                                                     i % 2 ? RawMode::Mode1 : RawMode::Mode2Form1);
        raw.append((const char*)s.data(), s.size());
    }
    raw[(size_t)25 * 2352 + 1000] ^= 1;   // sector 85: a data byte changed
    const int rawFd = f.Make("b.bin", raw);
    CdDataRun a;
    a.fd = cooked;
    a.file = "a.iso";
    a.fileOffset = 100;
    a.start = 0;
    a.sectors = 40;
    CdDataRun b;
    b.fd = rawFd;
    b.file = "b.bin";
    b.start = 60;
    b.sectors = 31;   // one more than the file holds
    b.sectorBytes = 2352;
    CdImageSectors disc({cooked, rawFd}, {a, b});

    std::vector<uint8_t> got(40 * kSector);
    ASSERT_TRUE(disc.Read(0, 40, got.data()));
    EXPECT_EQ(Sectors(40, 0), std::string(got.begin(), got.end()));
    ASSERT_TRUE(disc.Read(60, 25, got.data()));
    EXPECT_EQ(user.substr(0, 25 * kSector), std::string(got.begin(), got.begin() + 25 * kSector));
    // Bytes across sectors, through the whole-sector reads.
    uint8_t bytes[3000];
    ASSERT_TRUE(disc.ReadBytes((uint64_t)61 * kSector + 2000, sizeof bytes, bytes));
    EXPECT_EQ(user.substr(kSector + 2000, sizeof bytes), std::string((char*)bytes, sizeof bytes));

    struct Bad {
        uint32_t lsn, count;
        const char* damage;   // of the first sector that cannot be read
    };
    const std::vector<Bad> bad = {
        {38, 4, "sector 40 lies in no data track of the image"},
        {50, 1, "sector 50 lies in no data track of the image"},
        {80, 8, "its EDC does not match"},
        {90, 1, "past the end of b.bin"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.lsn);
        EXPECT_FALSE(disc.Read(c.lsn, c.count, got.data()));
        uint32_t first = c.lsn;
        while (disc.Read(first, 1, got.data())) ++first;
        EXPECT_EQ(c.damage, disc.Damage(first));
    }
    EXPECT_EQ("", disc.Damage(10));   // a good sector: nothing to say
}

}  // namespace
