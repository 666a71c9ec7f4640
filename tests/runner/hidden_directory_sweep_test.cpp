// The hidden-directory sweep: a small image made by genisoimage, each byte of
// its directories' records, of the root's record in its volume descriptor
// and of its type-L path table set in turn to a few other values. The
// program runs on each image at level 0 in CD-ROM drive D:, and the runner's
// facts of the run are gathered as it gathers them. A damaged record can hide
// a directory, and all it holds, from the walk without a fault of its own: a
// record's length of 0 ends its sector's records, a directory flag taken
// away makes a file of it. The path table still names such a directory. So a
// run that ends good must have met every directory the path table names:
// judged by a plain reading of the image (iso_plain_reading.h), the path
// table's entries against the directory records reachable from the root.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/facts/run_facts.h"
#include "tests/iso_plain_reading.h"
#include "tests/test_support.h"

namespace {


uint32_t Get731(const std::string& im, size_t at) { return plain_reading::Get731((const uint8_t*)im.data() + at); }

std::vector<plain_reading::TableDir> PathTableDirs(const std::string& im) {
    return plain_reading::PathTableDirs((const uint8_t*)im.data(), im.size());
}

// What one run on an image ended with, and what of the disc it named.
struct Outcome {
    int status = -1;
    std::set<std::string> failed;   // the failures' DOS paths, no trailing '\'
};

Outcome RunOn(const std::string& image) {
    Outcome out;
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0 || write(fd, image.data(), image.size()) != (ssize_t)image.size()) return out;
    EmuPc pc;
    pc.dosTimeSet = true;
    pc.dosTime = {10, 20, 30, 0};
    pc.InMemory('C')->Dir("TOOLS");
    pc.SetCurrent('C', "TOOLS");
    pc.callBudget = 2000000;
    std::string error;
    if (pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDisc("/proc/self/fd/" + std::to_string(fd), "", &error))) {
        const HostSpeedMeter meter(pc);
        const int code = EmuRun(pc, " D: /0");
        const std::string sources[26];
        const RunReport r = GatherReport(pc, code, sources, meter);
        out.status = r.exitStatus;
        for (const ReportFailure& f : r.failures) {
            std::string p = f.dosPath;
            while (p.size() > 3 && p.back() == '\\') p.pop_back();
            out.failed.insert(p);
        }
    } else {
        out.status = kExitBadUsage;   // refused before anything ran
    }
    close(fd);
    return out;
}

// The image: directories at two depths, one of them empty, files beside
// them (NestedImage).
struct Sweep : ::testing::Test {
    ScratchDir t;
    std::string image;

    void SetUp() override {
        ASSERT_FALSE(t.path.empty());
        image = NestedImage(t.path);
        ASSERT_FALSE(image.empty());
    }

    // The bytes swept: the root's record in the volume descriptor, the
    // type-L path table, and each directory's records up to their last.
    std::vector<std::pair<size_t, size_t>> Regions() const {
        std::vector<std::pair<size_t, size_t>> regions = {{16 * kSector + 156, 34}};
        regions.push_back({(size_t)Get731(image, 16 * kSector + 140) * kSector, Get731(image, 16 * kSector + 132)});
        for (const plain_reading::TableDir& d : PathTableDirs(image)) {
            const size_t at = (size_t)d.lsn * kSector;
            size_t used = kSector;
            while (used > 0 && image[at + used - 1] == 0) --used;
            regions.push_back({at, used});
        }
        return regions;
    }
};

TEST_F(Sweep, NoRunEndsGoodWhileThePathTableNamesADirectoryNoRecordReaches) {
    ASSERT_EQ(7u, PathTableDirs(image).size());   // the root, DIR1, DIR2, DIR3, EMPTY, DEEP, SUB
    EXPECT_TRUE(plain_reading::HiddenDirs((const uint8_t*)image.data(), image.size()).empty());
    EXPECT_EQ(kExitGood, RunOn(image).status) << "the undamaged image";
    const std::vector<std::pair<size_t, size_t>> regions = Regions();
    const size_t pathTable = regions[1].first, pathTableEnd = regions[1].first + regions[1].second;
    uint32_t images = 0, hiding = 0, hidingGood = 0, recordsHidingGood = 0, unnamed = 0;
    std::string good, notNamed;
    for (const auto& region : regions) {
        for (size_t at = region.first; at < region.first + region.second; ++at) {
            const uint8_t was = (uint8_t)image[at];
            std::set<uint8_t> values = {0x00, 0xFF, (uint8_t)(was + 1), (uint8_t)(was - 1), (uint8_t)(was ^ 0x02),
                                        (uint8_t)(was ^ 0x04), (uint8_t)(was ^ 0x80)};
            values.erase(was);
            for (uint8_t v : values) {
                std::string im = image;
                im[at] = (char)v;
                std::vector<std::string> hidden;
                for (const std::string& h : plain_reading::HiddenDirs((const uint8_t*)im.data(), im.size()))
                    hidden.push_back("D:\\" + h);
                ++images;
                if (hidden.empty()) continue;
                ++hiding;
                const bool inTable = at >= pathTable && at < pathTableEnd;
                const Outcome o = RunOn(im);
                const std::string what = "byte " + std::to_string(at) + " = " + std::to_string(v) + " hides " +
                                         hidden[0] + " and ends " + std::to_string(o.status);
                if (o.status == kExitGood) {
                    if (++hidingGood <= 8) good += "\n  " + what;
                    recordsHidingGood += !inTable;
                    continue;
                }
                // With the path table as it was made, the report names every
                // directory the damage hides, as the table spells its path.
                if (inTable) continue;
                for (const std::string& h : hidden)
                    if (!o.failed.count(h) && ++unnamed <= 8) notNamed += "\n  " + what + ": " + h + " not named";
            }
        }
    }
    RecordProperty("images", (int)images);
    RecordProperty("hiding", (int)hiding);
    EXPECT_GT(hiding, 50u) << "the sweep meets hidden directories";
    EXPECT_EQ(0u, hidingGood) << hidingGood << " of the " << hiding << " images (of " << images
                              << ") whose path table names a directory no record reaches end good, "
                              << recordsHidingGood << " of them with the path table as made:" << good;
    EXPECT_EQ(0u, unnamed) << unnamed << " hidden directories not named:" << notNamed;
}

}  // namespace
