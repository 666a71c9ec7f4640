// The hidden-directory sweep: a small image made by genisoimage, each byte of
// its directories' records, of the root's record in its volume descriptor
// and of its type-L path table set in turn to a few other values. The
// program runs on each image at level 0 in CD-ROM drive D:, and the runner's
// facts of the run are gathered as it gathers them. A damaged record can hide
// a directory, and all it holds, from the walk without a fault of its own: a
// record's length of 0 ends its sector's records, a directory flag taken
// away makes a file of it. The path table still names such a directory. So a
// run that ends good must have met every directory the path table names:
// judged by a reading of the image of this test's own, the path table's
// entries against the directory records reachable from the root.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/discs/iso_disc.h"
#include "platform/linux/exit_status.h"
#include "platform/linux/run_facts.h"
#include "tests/test_support.h"

namespace {

const uint32_t kSector = 2048;

uint32_t Get731(const std::string& im, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | (uint8_t)im[at + i];
    return v;
}

// A directory of the path table: its first sector, and its path from the
// root as the table spells it (its names, '\' between them).
struct TableDir {
    uint32_t lsn;
    std::string path;
};

// The entries of the type-L path table, as far as they can be told apart.
std::vector<TableDir> PathTableDirs(const std::string& im) {
    const size_t pvd = 16 * kSector;
    const uint32_t size = Get731(im, pvd + 132), at = Get731(im, pvd + 140);
    std::vector<TableDir> dirs;
    if ((uint64_t)at * kSector + size > im.size()) return dirs;
    size_t off = (size_t)at * kSector;
    const size_t end = off + size;
    while (off + 8 <= end && (uint8_t)im[off] != 0) {
        const size_t nameLength = (uint8_t)im[off];
        const uint32_t parent = (uint8_t)im[off + 6] | (uint8_t)im[off + 7] << 8;
        if (off + 8 + nameLength > end || (dirs.empty() ? parent != 1 : parent == 0 || parent > dirs.size()))
            break;
        const std::string name = im.substr(off + 8, nameLength);
        dirs.push_back({Get731(im, off + 2), dirs.empty() ? std::string()
                                             : (parent == 1 ? "" : dirs[parent - 1].path + "\\") + name});
        off += 8 + nameLength + (nameLength & 1);
    }
    return dirs;
}

// The first sectors of the directories that directory records reach from
// the root record, each directory's records read up to its size, each
// sector's up to one that cannot be a record.
std::set<uint32_t> ReachedDirs(const std::string& im) {
    const size_t root = 16 * kSector + 156;
    std::set<uint32_t> reached = {Get731(im, root + 2)};
    std::vector<std::pair<uint32_t, uint32_t>> todo = {{Get731(im, root + 2), Get731(im, root + 10)}};
    std::set<uint32_t> walked;
    const uint64_t sectors = im.size() / kSector;
    while (!todo.empty()) {
        const uint32_t lsn = todo.back().first, size = todo.back().second;
        todo.pop_back();
        if (!walked.insert(lsn).second) continue;
        for (uint32_t s = 0; s * (uint64_t)kSector < size && lsn + (uint64_t)s < sectors; ++s) {
            const size_t sector = (size_t)(lsn + s) * kSector;
            const size_t limit = std::min<uint64_t>(kSector, size - (uint64_t)s * kSector);
            for (size_t off = 0; off < limit && (uint8_t)im[sector + off] != 0; off += (uint8_t)im[sector + off]) {
                const size_t r = sector + off, length = (uint8_t)im[r], nameLength = (uint8_t)im[r + 32];
                if (length < 34 || off + length > limit || 33 + nameLength > length) break;
                const uint8_t flags = (uint8_t)im[r + 25];
                const bool dot = nameLength == 1 && (im[r + 33] == 0 || im[r + 33] == 1);
                if (!(flags & 2) || (flags & 4) || dot || nameLength == 0) continue;
                reached.insert(Get731(im, r + 2));
                todo.push_back({Get731(im, r + 2), Get731(im, r + 10)});
            }
        }
    }
    return reached;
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
        const int code = EmuRun(pc, " D: /0");
        const std::string sources[26];
        const RunReport r = GatherReport(pc, code, sources);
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
        for (const TableDir& d : PathTableDirs(image)) {
            const size_t at = (size_t)d.lsn * kSector;
            size_t used = kSector;
            while (used > 0 && image[at + used - 1] == 0) --used;
            regions.push_back({at, used});
        }
        return regions;
    }
};

TEST_F(Sweep, NoRunEndsGoodWhileThePathTableNamesADirectoryNoRecordReaches) {
    const std::vector<TableDir> table = PathTableDirs(image);
    ASSERT_EQ(7u, table.size());   // the root, DIR1, DIR2, DIR3, EMPTY, DEEP, SUB
    {
        const std::set<uint32_t> reached = ReachedDirs(image);
        for (const TableDir& d : table) EXPECT_TRUE(reached.count(d.lsn)) << d.path;
        EXPECT_EQ(kExitGood, RunOn(image).status) << "the undamaged image";
    }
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
                const std::set<uint32_t> reached = ReachedDirs(im);
                std::vector<std::string> hidden;
                for (const TableDir& d : PathTableDirs(im))
                    if (!reached.count(d.lsn)) hidden.push_back("D:\\" + d.path);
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
