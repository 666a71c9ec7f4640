// The facts of the disc map from whole runs of the program on the emulated
// PC: an image built by genisoimage (with a rescue's mapfile where a case
// needs damage, or on a fake drive with a bad sector) at each level, a file
// marked mismatched, and a host tree.
#include <gtest/gtest.h>

#include <cdio/iso9660.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/host_tree/host_disc.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/reports/disc_map.h"
#include "tests/fake_drive.h"
#include "tests/test_support.h"

namespace {

std::string Bytes(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 7 + seed + (i >> 9));
    return s;
}

// The state of unit u of the map.
MapState StateAt(const DiscMap& m, uint64_t u) {
    for (const MapRun& r : m.runs)
        if (r.first <= u && u < r.end) return r.state;
    ADD_FAILURE() << "unit " << u << " lies on no run of " << m.units;
    return MapState::Unused;
}

const MapFile* FileNamed(const DiscMap& m, const std::string& path) {
    for (const MapFile& f : m.files)
        if (f.dosPath == path) return &f;
    ADD_FAILURE() << path << " is not on the map";
    return nullptr;
}

// What holds of every map: runs in order from 0 to its end without gap,
// neighbours in different states, the counts their sums.
void ExpectWellFormed(const DiscMap& m) {
    uint64_t at = 0, units[kMapStates] = {};
    for (size_t i = 0; i < m.runs.size(); ++i) {
        const MapRun& r = m.runs[i];
        EXPECT_EQ(at, r.first) << "run " << i;
        EXPECT_LT(r.first, r.end) << "run " << i;
        if (i) EXPECT_NE(m.runs[i - 1].state, r.state) << "run " << i;
        units[(int)r.state] += r.end - r.first;
        at = r.end;
    }
    EXPECT_EQ(m.units, at);
    uint64_t files = 0;
    for (int s = 0; s < kMapStates; ++s) {
        EXPECT_EQ(units[s], m.unitsIn[s]) << MapStateWords((MapState)s);
        files += m.filesIn[s];
    }
    EXPECT_EQ(m.files.size(), files);
}

// An image of three files in two directories; the big one spans many
// reads of the program, so a bad sector in its middle fails one of them.
struct DiscMapImageTest : ::testing::Test {
    std::string work, iso;
    EmuPc pc;
    std::unique_ptr<MapRecorder> recorder;

    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-map-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        work = tmpl;
        PutHostFile(work + "/tree/A.TXT", Bytes(5000, 1));
        PutHostFile(work + "/tree/SUB/BIG.BIN", Bytes(200 * 2048, 2));
        PutHostFile(work + "/tree/SUB/C.BIN", Bytes(10000, 3));
        iso = work + "/disc.iso";
        ASSERT_EQ(0, system(("genisoimage -quiet -V MAPPED -o '" + iso + "' '" + work + "/tree'").c_str()));
    }
    void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + work + "'").c_str())); }

    // The first sector and the sector count of an ISO path.
    std::pair<uint32_t, uint32_t> Extent(const std::string& isoPath) {
        iso9660_t* image = iso9660_open(iso.c_str());
        EXPECT_NE(nullptr, image);
        iso9660_stat_t* st = image ? iso9660_ifs_stat(image, isoPath.c_str()) : nullptr;
        EXPECT_NE(nullptr, st) << isoPath;
        std::pair<uint32_t, uint32_t> e(st ? (uint32_t)st->lsn : 0, st ? st->secsize : 0);
        iso9660_stat_free(st);
        if (image) iso9660_close(image);
        return e;
    }
    // The bytes of a sector of the image.
    std::string Sector(uint32_t lsn) {
        std::string bytes(2048, '\0');
        FILE* f = fopen(iso.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return bytes;
        EXPECT_EQ(0, fseek(f, (long)lsn * 2048, SEEK_SET));
        EXPECT_EQ(2048u, fread(&bytes[0], 1, 2048, f));
        fclose(f);
        return bytes;
    }
    uint64_t ImageSectors() {
        struct stat st;
        EXPECT_EQ(0, stat(iso.c_str(), &st));
        return (uint64_t)st.st_size / 2048;
    }
    // A mapfile with these [first, end) sector runs unrescued, the rest finished.
    std::string Mapfile(const std::vector<std::pair<uint64_t, uint64_t>>& bad) {
        std::string text = "0 +\n";
        uint64_t pos = 0;
        for (const auto& b : bad) {
            if (b.first * 2048 > pos) text += std::to_string(pos) + " " + std::to_string(b.first * 2048 - pos) + " +\n";
            text += std::to_string(b.first * 2048) + " " + std::to_string((b.second - b.first) * 2048) + " -\n";
            pos = b.second * 2048;
        }
        const uint64_t size = ImageSectors() * 2048;
        if (pos < size) text += std::to_string(pos) + " " + std::to_string(size - pos) + " +\n";
        const std::string path = work + "/disc.map";
        PutHostFile(path, text);
        return path;
    }
    // The program run on the image at a level (" D: /2"); returns its exit code.
    int Run(const std::string& tail, const std::string& mapfile = "") {
        std::string error;
        pc.Drive('C', EmuDriveKind::Fixed);
        EXPECT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDisc(iso, mapfile, &error))) << error;
        recorder.reset(new MapRecorder(pc));
        return EmuRun(pc, tail);
    }
    // The same with the image on a fake optical drive whose bad sectors never read.
    int RunOnDrive(const std::string& tail, std::set<uint32_t> bad) {
        std::shared_ptr<FakeDrive> fake = std::make_shared<FakeDrive>();
        std::ifstream in(iso, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        fake->disc = bytes.str();
        fake->bad = std::move(bad);
        std::string error;
        pc.Drive('C', EmuDriveKind::Fixed);
        EXPECT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDeviceDisc(fake->path, fake, &error))) << error;
        recorder.reset(new MapRecorder(pc));
        return EmuRun(pc, tail);
    }
    // The sector the disc's note on a file names, as the report words it:
    // "sector N cannot be read".
    uint64_t NotedSector(const std::string& path) {
        DiscSource& disc = *pc.Disc('D');
        const int32_t node = disc.Find(path);
        for (const DiscNote& n : disc.Notes())
            if (n.node == node && n.kind == DiscNoteKind::Unreadable && n.detail.rfind("sector ", 0) == 0)
                return std::stoull(n.detail.substr(7));
        ADD_FAILURE() << "no note names a sector of " << path;
        return 0;
    }
};

// A drive's bad sector in the middle of a file at level 2: the read that
// met it failed at that sector, the one the report names; the sectors of
// the read before it are no failure (they read well, the read's bytes
// never came), what was read before is good, the other files are good, and
// the disc's own structures and unused sectors are what they are.
TEST_F(DiscMapImageTest, AFailedReadFailsWhereTheDiscSaysItFailed) {
    const auto big = Extent("/SUB/BIG.BIN;1");
    const uint32_t bad = big.first + 100;
    EXPECT_EQ(0, RunOnDrive(" D: /2", {bad}));
    const DiscMap m = recorder->Map('D');
    ExpectWellFormed(m);
    EXPECT_TRUE(m.bySectors);
    EXPECT_EQ('D', m.drive);
    EXPECT_EQ("MAPPED", m.label);
    EXPECT_EQ(ImageSectors(), m.units);

    const MapFile* f = FileNamed(m, "SUB\\BIG.BIN");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(MapState::Failed, f->state);
    EXPECT_TRUE(f->failed);
    EXPECT_EQ(big.first, f->at);
    EXPECT_EQ(bad, f->failedAt);
    EXPECT_EQ(NotedSector("SUB\\BIG.BIN"), f->failedAt) << "the map's sector is the report's";
    EXPECT_EQ(MapState::Failed, StateAt(m, bad));
    EXPECT_EQ(1u, m.unitsIn[(int)MapState::Failed]);
    // The program's reads are 32 KiB: the failed one began at or before the
    // bad sector, and what it covered before it is no failure.
    EXPECT_NE(MapState::Failed, StateAt(m, bad - 1));
    EXPECT_NE(MapState::Failed, StateAt(m, bad + 1));
    EXPECT_EQ(MapState::Good, StateAt(m, big.first));
    for (const char* path : {"A.TXT", "SUB\\C.BIN"}) {
        const MapFile* g = FileNamed(m, path);
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(MapState::Good, g->state) << path;
        EXPECT_EQ(MapState::Good, StateAt(m, g->at)) << path;
    }
    EXPECT_EQ(1u, m.filesIn[(int)MapState::Failed]);
    EXPECT_EQ(2u, m.filesIn[(int)MapState::Good]);
    // The system area is unused, the descriptors from 16 on are the volume's,
    // and each directory's records are marked.
    EXPECT_EQ(MapState::Unused, StateAt(m, 0));
    EXPECT_EQ(MapState::Unused, StateAt(m, 15));
    EXPECT_EQ(MapState::Volume, StateAt(m, 16));
    EXPECT_EQ(MapState::Volume, StateAt(m, 17));   // the set's terminator
    // The path tables, where the descriptor says they lie (type L, type M).
    const std::string pvd = Sector(16);
    const auto le = [&](size_t at) { return (uint32_t)(uint8_t)pvd[at] | (uint32_t)(uint8_t)pvd[at + 1] << 8 |
                                            (uint32_t)(uint8_t)pvd[at + 2] << 16 | (uint32_t)(uint8_t)pvd[at + 3] << 24; };
    const auto be = [&](size_t at) { return (uint32_t)(uint8_t)pvd[at + 3] | (uint32_t)(uint8_t)pvd[at + 2] << 8 |
                                            (uint32_t)(uint8_t)pvd[at + 1] << 16 | (uint32_t)(uint8_t)pvd[at] << 24; };
    EXPECT_EQ(MapState::Volume, StateAt(m, le(140)));
    EXPECT_EQ(MapState::Volume, StateAt(m, be(148)));
    EXPECT_NE(le(140), be(148));
    EXPECT_EQ(MapState::Directory, StateAt(m, Extent("/").first));
    EXPECT_EQ(MapState::Directory, StateAt(m, Extent("/SUB").first));
    // No mapfile, nothing unrescued.
    EXPECT_EQ(0u, m.unitsIn[(int)MapState::Unrescued]);
    // The read speed along the disc lies on the disc, in order.
    EXPECT_FALSE(m.speed.empty());
    uint64_t last = 0;
    for (const MapSpeed& s : m.speed) {
        EXPECT_GE(s.lsn, last);
        EXPECT_LE(s.lsn + s.sectors, m.units);
        EXPECT_GT(s.bytesPerSecond, 0);
        last = s.lsn + s.sectors;
    }
}

// A read that fails on sectors the mapfile marks unrescued: the file fails
// at the first of them, the sector the report names, and every one of them
// shows unrescued, however the program's reads fell over them, so that the
// map counts what the mapfile marks. Here the area begins in the middle of
// one of the program's 32 KiB reads and runs on past the next.
TEST_F(DiscMapImageTest, AReadOverUnrescuedSectorsKeepsTheMapfilesCount) {
    const auto big = Extent("/SUB/BIG.BIN;1");
    const uint32_t first = big.first + 27, end = first + 40;
    EXPECT_EQ(0, Run(" D: /2", Mapfile({{first, end}})));
    const DiscMap m = recorder->Map('D');
    ExpectWellFormed(m);
    const MapFile* f = FileNamed(m, "SUB\\BIG.BIN");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(MapState::Unrescued, f->state);
    EXPECT_TRUE(f->failed);
    EXPECT_EQ(first, f->failedAt);
    EXPECT_EQ(NotedSector("SUB\\BIG.BIN"), f->failedAt);
    EXPECT_EQ(40u, m.unitsIn[(int)MapState::Unrescued]);
    EXPECT_EQ(0u, m.unitsIn[(int)MapState::Failed]);
    EXPECT_EQ(40u, f->gap.sectors);
    ASSERT_EQ(1u, f->gap.runs.size());
    EXPECT_EQ(first, f->gap.runs[0].first);
    EXPECT_EQ(end, f->gap.runs[0].second);
    for (uint32_t s = first; s < end; ++s) EXPECT_EQ(MapState::Unrescued, StateAt(m, s)) << s;
    EXPECT_NE(MapState::Unrescued, StateAt(m, first - 1));
    EXPECT_NE(MapState::Unrescued, StateAt(m, end));
    EXPECT_EQ(1u, m.filesIn[(int)MapState::Unrescued]);
}

// Level 1 opens every file without reading it through; the mapfile's
// unrescued areas are marked where no read met them, and a file with
// unrescued sectors among them shows so; the rest of the files are opened
// only.
TEST_F(DiscMapImageTest, UnrescuedAreasShowWhereNoReadMetThem) {
    const auto big = Extent("/SUB/BIG.BIN;1");
    const uint64_t end = ImageSectors();
    EXPECT_EQ(0, Run(" D: /1", Mapfile({{big.first + 50, big.first + 60}, {end - 3, end}})));
    const DiscMap m = recorder->Map('D');
    ExpectWellFormed(m);
    const MapFile* bf = FileNamed(m, "SUB\\BIG.BIN");
    ASSERT_NE(nullptr, bf);
    EXPECT_EQ(MapState::Unrescued, bf->state);
    for (uint64_t s = big.first + 50; s < big.first + 60; ++s) EXPECT_EQ(MapState::Unrescued, StateAt(m, s));
    EXPECT_EQ(MapState::Opened, StateAt(m, big.first + 49));
    EXPECT_EQ(MapState::Opened, StateAt(m, big.first + 60));
    // The area that runs on past the mapfile's last block ends with the disc.
    EXPECT_EQ(MapState::Unrescued, StateAt(m, end - 1));
    EXPECT_EQ(MapState::Unrescued, StateAt(m, end - 3));
    EXPECT_EQ(13u, m.unitsIn[(int)MapState::Unrescued]);
    for (const char* path : {"A.TXT", "SUB\\C.BIN"}) {
        const MapFile* f = FileNamed(m, path);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(MapState::Opened, f->state) << path;
        EXPECT_EQ(MapState::Opened, StateAt(m, f->at + 1)) << path;
    }
    EXPECT_EQ(0u, m.unitsIn[(int)MapState::Failed]);
}

// Level 0 lists the disc and opens nothing: every file is not reached.
TEST_F(DiscMapImageTest, AScanReachesNoFile) {
    EXPECT_EQ(0, Run(" D: /0"));
    const DiscMap m = recorder->Map('D');
    ExpectWellFormed(m);
    ASSERT_EQ(3u, m.files.size());
    EXPECT_EQ(3u, m.filesIn[(int)MapState::NotReached]);
    // The files stand in sector order.
    for (size_t i = 1; i < m.files.size(); ++i) EXPECT_LT(m.files[i - 1].at, m.files[i].at);
    EXPECT_EQ(MapState::NotReached, StateAt(m, Extent("/SUB/BIG.BIN;1").first));
}

// A file marked mismatched shows so over all its sectors; a file the
// mapfile cuts (its read failed) marked so stays unrescued, the worse; a
// mark on no disc or no node is ignored.
TEST_F(DiscMapImageTest, AMismatchedFileShowsAsMismatchedUnlessItFailed) {
    const auto big = Extent("/SUB/BIG.BIN;1");
    const auto a = Extent("/A.TXT;1");
    EXPECT_EQ(0, Run(" D: /2", Mapfile({{big.first + 3, big.first + 4}})));
    DiscSource& disc = *pc.Disc('D');
    recorder->MarkMismatched('D', disc.Find("A.TXT"));
    recorder->MarkMismatched('D', disc.Find("SUB\\BIG.BIN"));
    recorder->MarkMismatched('Q', 1);
    recorder->MarkMismatched('D', -1);
    const DiscMap m = recorder->Map('D');
    ExpectWellFormed(m);
    const MapFile* af = FileNamed(m, "A.TXT");
    ASSERT_NE(nullptr, af);
    EXPECT_EQ(MapState::Mismatch, af->state);
    for (uint32_t s = a.first; s < a.first + a.second; ++s) EXPECT_EQ(MapState::Mismatch, StateAt(m, s));
    const MapFile* bf = FileNamed(m, "SUB\\BIG.BIN");
    ASSERT_NE(nullptr, bf);
    EXPECT_EQ(MapState::Unrescued, bf->state);
    EXPECT_TRUE(bf->failed);
    EXPECT_EQ(MapState::Unrescued, StateAt(m, big.first + 3));
    // Its sectors that read well are mismatched too: the whole file's sum is wrong.
    EXPECT_EQ(MapState::Mismatch, StateAt(m, big.first + big.second - 1));
    EXPECT_EQ(MapState::Good, FileNamed(m, "SUB\\C.BIN")->state);
    // No disc, no map.
    EXPECT_EQ(0, recorder->Map('Q').drive);
}

// A host tree has no sectors: its files stand in the order the program
// opened them, each as long as its bytes, and a failed read marks the
// bytes it wanted.
TEST(DiscMapTreeTest, TheFilesStandInTestOrderSizedByBytes) {
    const ScratchDir dir("kormilan-maptree");
    ASSERT_FALSE(dir.path.empty());
    const std::string root = dir.path;
    PutHostFile(root + "/ZED.TXT", Bytes(3000, 1));
    PutHostFile(root + "/SUB/BAD.BIN", Bytes(100000, 2));
    PutHostFile(root + "/SUB/EMPTY.TXT", "");
    PutHostFile(root + "/ALPHA.TXT", Bytes(7, 3));
    {
        EmuPc pc;
        pc.Drive('C', EmuDriveKind::Fixed);
        ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(root, HostMedium::Cdrom)));
        pc.InjectBadSector('D', "D:\\SUB\\BAD.BIN", 70000);
        std::vector<int32_t> opened;
        pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
            if (e.kind == EmuFileEvent::Kind::Opened && e.drive == 'D') opened.push_back(e.node);
        });
        MapRecorder recorder(pc);
        EXPECT_EQ(0, EmuRun(pc, " D: /2"));
        const DiscMap m = recorder.Map('D');
        ExpectWellFormed(m);
        EXPECT_FALSE(m.bySectors);
        // The program opens no empty file: it stands last, after those it tested.
        ASSERT_EQ(4u, m.files.size());
        ASSERT_EQ(3u, opened.size());
        uint64_t at = 0;
        for (size_t i = 0; i < m.files.size(); ++i) {
            if (i < opened.size()) EXPECT_EQ(opened[i], m.files[i].node) << i;
            EXPECT_EQ(at, m.files[i].at) << i;
            at += m.files[i].bytes ? m.files[i].bytes : 1;   // an empty file still has its place
        }
        EXPECT_EQ("SUB\\EMPTY.TXT", m.files[3].dosPath);
        EXPECT_EQ(MapState::NotReached, m.files[3].state);
        EXPECT_EQ(at, m.units);
        EXPECT_EQ(3000u + 100000u + 1u + 7u, m.units);
        const MapFile* bad = FileNamed(m, "SUB\\BAD.BIN");
        ASSERT_NE(nullptr, bad);
        EXPECT_EQ(MapState::Failed, bad->state);
        EXPECT_LE(bad->failedAt, bad->at + 70000);
        EXPECT_EQ(MapState::Failed, StateAt(m, bad->at + 70000));
        EXPECT_EQ(MapState::Good, StateAt(m, bad->at));
        EXPECT_EQ(MapState::Good, FileNamed(m, "ZED.TXT")->state);
        EXPECT_EQ(2u, m.filesIn[(int)MapState::Good]);
        EXPECT_TRUE(m.speed.empty());
    }
}

}  // namespace
