// Optical drives as CD-ROM drives of the emulated PC, over a fake drive that
// answers as the kernel does: the disc shows as its image does, damage
// strikes only what it lies under (a page partner and a neighbouring
// directory are unharmed), a bad sector costs a bounded number of tries over
// whole runs, a drive without a disc is named in a note; a multi-session disc
// shows its last session, as its plain copy does; a block device that
// is no optical drive (a real loop device, where one can be made) is read as
// an image; one label for a disc whichever way it is read.
#include <gtest/gtest.h>

#include <cdio/iso9660.h>
#include <errno.h>
#include <linux/cdrom.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/emu/emu_pc.h"
#include "tests/test_support.h"
#include "tests/fake_drive.h"
#include "tests/scenario_support.h"
#include "tests/session_disc_maker.h"

namespace {


std::string Bytes(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 29 + seed * 7 + (i >> 11));
    return s;
}

// A tree made into an image by genisoimage in a temporary directory, the
// image's bytes on a fake drive, and where the image's files lie.
struct DriveTest : ::testing::Test {
    std::string work, image;
    std::shared_ptr<FakeDrive> fake = std::make_shared<FakeDrive>();
    EmuPc pc;

    void Put(const std::string& rel, const std::string& bytes) { PutHostFile(work + "/tree/" + rel, bytes); }
    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-drive-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        work = tmpl;
        image = work + "/disc.iso";
    }
    void TearDown() override {
        if (!loop.empty()) EXPECT_EQ(0, system(("losetup -d '" + loop + "'").c_str()));
        EXPECT_EQ(0, system(("rm -rf '" + work + "'").c_str()));
    }
    std::string loop;   // a loop device set up by the test, detached at its end

    // The image of the tree, with that volume identifier, on the fake drive.
    void MakeDisc(const std::string& volumeId) {
        ASSERT_EQ(0, system(("genisoimage -quiet -iso-level 2 -V '" + volumeId + "' -o '" + image + "' '" +
                             work + "/tree'").c_str()));
        std::ifstream in(image, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        fake->disc = s.str();
        ASSERT_EQ(0u, fake->disc.size() % kSector);
    }
    // The first sector and the sector count of an ISO path.
    std::pair<uint32_t, uint32_t> Extent(const std::string& isoPath) {
        iso9660_t* iso = iso9660_open(image.c_str());
        EXPECT_NE(nullptr, iso);
        iso9660_stat_t* st = iso ? iso9660_ifs_stat(iso, isoPath.c_str()) : nullptr;
        EXPECT_NE(nullptr, st) << isoPath;
        std::pair<uint32_t, uint32_t> e(st ? (uint32_t)st->lsn : 0, st ? st->secsize : 0);
        iso9660_stat_free(st);
        if (iso) iso9660_close(iso);
        return e;
    }
    void ServeFake(char letter = 'D') {
        std::string error;
        ASSERT_TRUE(pc.Mount(letter, EmuDriveKind::Cdrom, OpenIsoDeviceDisc(fake->path, fake, &error))) << error;
    }
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }

    // Every entry below a directory as "PATH size", depth first.
    uint16_t Walk(const std::string& dir, std::vector<std::string>* out) {
        std::vector<std::pair<std::string, bool>> found;
        uint16_t last = 0;
        Call([&] {
            FindRecord r;
            DosSetDta(&r);
            uint16_t e = DosFindFirst((dir + "\\*.*").c_str(), 0x17);
            while (e == 0) {
                const std::string name = r.name;
                if (name != "." && name != "..") {
                    out->push_back(dir + "\\" + name + " " + std::to_string(r.size));
                    found.push_back({name, (r.attr & kAttrDirectory) != 0});
                }
                e = DosFindNext();
            }
            last = e;
        });
        for (const auto& f : found)
            if (f.second) Walk(dir + "\\" + f.first, out);
        return last;
    }
    // D: shows what E: shows, the same disc served another way: the same
    // entries and sizes, entries of them in all.
    void ExpectSameWalk(size_t entries) {
        std::vector<std::string> d, e;
        EXPECT_EQ(18, Walk("D:", &d));
        EXPECT_EQ(18, Walk("E:", &e));
        ASSERT_EQ(entries, d.size());
        EXPECT_EQ(entries, e.size());
        for (size_t i = 0; i < d.size() && i < e.size(); ++i) EXPECT_EQ(e[i].substr(1), d[i].substr(1));
    }
    // A file's bytes, read whole in blocks; the DOS error of the read that failed.
    uint16_t ReadAll(const std::string& path, std::string* bytes, uint16_t block = 4096) {
        return DosReadWhole(pc, path, bytes, block);
    }
    const DiscNote* NoteOf(char letter, DiscNoteKind kind) {
        for (const DiscNote& n : pc.Disc(letter)->Notes())
            if (n.kind == kind) return &n;
        return nullptr;
    }
};

// The drive shows the disc as its image shows it: the same entries, sizes,
// bytes and label (in its own case, cut to 11 characters), read through the
// drive reader; and ReadIsoLabel, which the runner gives a mounted disc, reads
// the same label from the image.
TEST_F(DriveTest, ADriveShowsTheDiscAsItsImageDoes) {
    Put("README.TXT", "read me");
    Put("DATA/BIG.BIN", Bytes(40 * kSector + 77, 1));
    Put("DATA/DEEP/SMALL.BIN", Bytes(10, 2));
    Put("LONGFILENAME.TXT", "long");
    MakeDisc("Mixed Case Volume");
    ServeFake('D');
    std::string error;
    ASSERT_TRUE(pc.Mount('E', EmuDriveKind::Cdrom, OpenIsoDisc(image, "", &error))) << error;
    ExpectSameWalk(6);
    std::string big, small;
    EXPECT_EQ(0, ReadAll("D:\\DATA\\BIG.BIN", &big, 3000));   // blocks across sectors and reads
    EXPECT_TRUE(big == Bytes(40 * kSector + 77, 1));
    EXPECT_EQ(0, ReadAll("D:\\DATA\\DEEP\\SMALL.BIN", &small));
    EXPECT_EQ(Bytes(10, 2), small);
    EXPECT_EQ("Mixed Case", pc.Disc('D')->VolumeLabel());
    EXPECT_EQ(pc.Disc('E')->VolumeLabel(), pc.Disc('D')->VolumeLabel());
    std::string label;
    ASSERT_TRUE(ReadIsoLabel(image, &label));
    EXPECT_EQ("Mixed Case", label);
    EXPECT_LT(0u, fake->reads);
    EXPECT_EQ(0u, fake->misaligned);
    EXPECT_TRUE(pc.Disc('D')->Notes().empty());
}

TEST_F(DriveTest, LabelsAreCutAndTrimmedAsTheDriveShowsThem) {
    Put("A.TXT", "a");
    const std::pair<const char*, const char*> cases[] = {
        {"lower case", "lower case"},
        {"EXACTLY_11C", "EXACTLY_11C"},
        {"TWELVE_CHARS", "TWELVE_CHAR"},
        {"ten  chars   and more", "ten  chars"},
    };
    for (const auto& c : cases) {
        MakeDisc(c.first);
        std::string label;
        ASSERT_TRUE(ReadIsoLabel(image, &label)) << c.first;
        EXPECT_EQ(c.second, label) << c.first;
        ServeFake('D');
        EXPECT_EQ(c.second, pc.Disc('D')->VolumeLabel()) << c.first;
    }
    std::string label = "unchanged";
    EXPECT_FALSE(ReadIsoLabel(work + "/tree/A.TXT", &label));   // no volume descriptor
    EXPECT_FALSE(ReadIsoLabel(work + "/missing.iso", &label));
    EXPECT_FALSE(ReadIsoLabel(work + "/tree", &label));         // a directory
    EXPECT_EQ("unchanged", label);
}

// Damage as measured on a real drive, which the page cache made worse: a
// file whose last sector is bad, beside a good file in the same 4 KiB page;
// an unreadable directory beside a readable one in the same page; a bad
// sector in the middle of a large file, over which the drive's reads come
// back short. Level 1 and then level 2 on the same drive report each damaged
// file and directory and nothing else, and no bad sector is read alone more
// than kTries times over both runs, nor by more than two longer reads.
TEST_F(DriveTest, RunsReportWhatIsDamagedAndNothingElseWithBoundedTries) {
    for (int d = 1; d <= 4; ++d) Put("DIR" + std::to_string(d) + "/IN" + std::to_string(d) + ".TXT", "inside");
    for (int f = 0; f < 8; ++f) Put("F" + std::to_string(f) + ".DAT", Bytes(1000 + f, f));
    Put("BIG.BIN", Bytes(24 * kSector, 9));
    MakeDisc("DAMAGED");
    // A pair of one-sector files, and a pair of directories, in one page each.
    std::map<uint32_t, std::string> files, dirs;
    for (int f = 0; f < 8; ++f) files[Extent("/F" + std::to_string(f) + ".DAT;1").first] = "F" + std::to_string(f) + ".DAT";
    for (int d = 1; d <= 4; ++d) dirs[Extent("/DIR" + std::to_string(d)).first] = "DIR" + std::to_string(d);
    auto pairIn = [](const std::map<uint32_t, std::string>& m) {
        for (const auto& e : m)
            if (m.count(e.first ^ 1)) return e.first;
        return ~0u;
    };
    const uint32_t badFile = pairIn(files), badDir = pairIn(dirs);
    ASSERT_NE(~0u, badFile);
    ASSERT_NE(~0u, badDir);
    const uint32_t bigMiddle = Extent("/BIG.BIN;1").first + 11;
    fake->bad = {badFile, badDir, bigMiddle};
    fake->directShort = true;
    ServeFake('D');
    pc.Drive('C', EmuDriveKind::Fixed);
    const std::set<std::string> damaged = {
        "Read error : D:\\" + files[badFile],
        "Read error : D:\\BIG.BIN",
        "Directory read error : D:\\" + dirs[badDir] + "\\",
    };
    EXPECT_EQ(0, EmuRun(pc, " D: /1")) << pc.ScreenText();
    const std::vector<std::string> one = LogLines(pc);
    const std::set<std::string> levelOne(one.begin(), one.end());
    EXPECT_EQ(one.size(), levelOne.size()) << "each failure once";
    for (const std::string& line : levelOne) EXPECT_EQ(1u, damaged.count(line)) << line;
    EXPECT_EQ(1u, levelOne.count("Read error : D:\\" + files[badFile]));
    EXPECT_EQ(1u, levelOne.count("Directory read error : D:\\" + dirs[badDir] + "\\"));
    EXPECT_EQ(0, EmuRun(pc, " D: /2")) << pc.ScreenText();
    const std::vector<std::string> two = LogLines(pc);
    EXPECT_EQ(damaged, std::set<std::string>(two.begin(), two.end()));
    EXPECT_EQ(damaged.size(), two.size());
    EXPECT_EQ(0u, pc.counts.criticalErrors);
    for (uint32_t s : fake->bad) {
        SCOPED_TRACE(s);
        EXPECT_LE(fake->alone[s], DriveReader::kTries);
        EXPECT_LE(fake->touches[s], DriveReader::kTries + 2);
    }
    // The page partners are whole.
    std::string partner, inside;
    EXPECT_EQ(0, ReadAll("D:\\" + files[badFile ^ 1], &partner));
    EXPECT_EQ(Bytes(1000 + (files[badFile ^ 1][1] - '0'), files[badFile ^ 1][1] - '0'), partner);
    const std::string neighbour = dirs[badDir ^ 1];
    EXPECT_EQ(0, ReadAll("D:\\" + neighbour + "\\IN" + neighbour.substr(3) + ".TXT", &inside));
    EXPECT_EQ("inside", inside);
}

// A disc of two sessions in the drive: DOS sees the last session's tree,
// which keeps a file of the first, and its label, as on the disc's plain
// copy served from an image, and the same structures for the disc map; a
// level-2 run reads every file of it without a failure; both name the
// session served, the drive by its start alone.
TEST_F(DriveTest, AMultiSessionDiscShowsItsLastSessionAsItsCopyDoes) {
    PutHostFile(work + "/s1/FIRST.TXT", Bytes(5000, 1));
    PutHostFile(work + "/s1/OLD/KEPT.TXT", Bytes(3000, 2));
    PutHostFile(work + "/s2/SECOND.TXT", Bytes(7000, 3));
    SessionDisc disc;
    std::string why;
    ASSERT_TRUE(MakeSessionDisc(work, &disc, &why)) << why;
    fake->disc = disc.bytes;
    for (uint32_t s = disc.firstEnd; s < disc.secondStart; ++s) fake->bad.insert(s);
    fake->lastSession = (int32_t)disc.secondStart;
    fake->xa = true;
    PutHostFile(image, disc.bytes);
    ServeFake('D');
    std::string error;
    ASSERT_TRUE(pc.Mount('E', EmuDriveKind::Cdrom, OpenIsoDisc(image, "", &error))) << error;
    ExpectSameWalk(4);
    std::vector<std::string> d;
    Walk("D:", &d);
    EXPECT_EQ((std::vector<std::string>{"D:\\FIRST.TXT 5000", "D:\\OLD 0", "D:\\SECOND.TXT 7000",
                                        "D:\\OLD\\KEPT.TXT 3000"}),
              d);
    std::string kept;
    EXPECT_EQ(0, ReadAll("D:\\OLD\\KEPT.TXT", &kept));
    EXPECT_TRUE(kept == Bytes(3000, 2));
    EXPECT_EQ("SECOND", pc.Disc('D')->VolumeLabel());
    EXPECT_EQ(pc.Disc('E')->VolumeLabel(), pc.Disc('D')->VolumeLabel());
    const DiscNote* drive = NoteOf('D', DiscNoteKind::Session);
    const DiscNote* copy = NoteOf('E', DiscNoteKind::Session);
    ASSERT_NE(nullptr, drive);
    ASSERT_NE(nullptr, copy);
    const std::string from = "(from sector " + std::to_string(disc.secondStart) + ")";
    EXPECT_EQ("last session " + from, drive->detail);
    EXPECT_EQ("session 2 of 2 " + from, copy->detail);
    // The disc map's structures are the served session's, both ways.
    const std::vector<DiscExtent> onDrive = pc.Disc('D')->Sectors()->VolumeExtents(),
                                  onCopy = pc.Disc('E')->Sectors()->VolumeExtents();
    ASSERT_FALSE(onDrive.empty());
    EXPECT_EQ(disc.secondStart + 16, onDrive[0].lsn);
    ASSERT_EQ(onCopy.size(), onDrive.size());
    for (size_t i = 0; i < onDrive.size(); ++i) {
        EXPECT_EQ(onCopy[i].lsn, onDrive[i].lsn) << i;
        EXPECT_EQ(onCopy[i].bytes, onDrive[i].bytes) << i;
    }
    pc.Drive('C', EmuDriveKind::Fixed);
    EXPECT_EQ(0, EmuRun(pc, " D: /2")) << pc.ScreenText();
    EXPECT_TRUE(LogLines(pc).empty());
    EXPECT_EQ(0u, pc.counts.criticalErrors);
    for (uint32_t s = disc.firstEnd; s < disc.secondStart; ++s) ASSERT_EQ(0u, fake->touches.count(s)) << s;
}

// A drive that has no disc, or none that can be read, is a drive that is not
// ready, with a note saying why; so is an image whose descriptor was not
// rescued.
TEST_F(DriveTest, ADriveWithoutAReadableDiscIsNotReadyAndSaysWhy) {
    Put("A.TXT", "a");
    MakeDisc("NODISC");
    const std::string disc = fake->disc;
    struct Case {
        const char* name;
        int status, openError;
        std::set<uint32_t> bad;
        bool blankDescriptor;
        int readsBeforeGone;
        int error;
        const char* detail;
    };
    const Case cases[] = {
        {"no disc", CDS_NO_DISC, 0, {}, false, -1, ENOMEDIUM, "no disc in the drive"},
        {"the tray open", CDS_TRAY_OPEN, 0, {}, false, -1, ENOMEDIUM, "no disc in the drive (its tray is open)"},
        {"no medium at the open", CDS_DISC_OK, ENOMEDIUM, {}, false, -1, ENOMEDIUM, "no disc in the drive"},
        {"gone at the first read", CDS_DRIVE_NOT_READY, 0, {}, false, 0, ENOMEDIUM, "no disc in the drive"},
        {"the volume descriptor unreadable", CDS_DISC_OK, 0, {16}, false, -1, EIO,
         "the volume descriptor (sector 16) cannot be read"},
        {"no ISO 9660 volume", CDS_DISC_OK, 0, {}, true, -1, 0,
         "the disc holds no ISO 9660 volume (no primary volume descriptor in sector 16)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<FakeDrive>();
        fake->disc = disc;
        if (c.blankDescriptor) memset(&fake->disc[16 * kSector], 0, kSector);
        fake->status = c.status;
        fake->openError = c.openError;
        fake->bad = c.bad;
        fake->readsBeforeGone = c.readsBeforeGone;
        ServeFake('D');
        const DiscSource& d = *pc.Disc('D');
        EXPECT_EQ(EmuDriveKind::Cdrom, pc.drives['D' - 'A'].kind);
        ASSERT_EQ(1u, d.Notes().size());
        EXPECT_EQ(DiscNoteKind::NoDisc, d.Notes()[0].kind);
        EXPECT_EQ(0, d.Notes()[0].node);
        EXPECT_EQ(c.error, d.Notes()[0].error);
        EXPECT_EQ(c.detail, d.Notes()[0].detail);
        std::vector<std::string> entries;
        EXPECT_EQ(150 + kCritNotReady, Walk("D:", &entries));
        EXPECT_TRUE(entries.empty());
        std::string bytes;
        EXPECT_EQ(150 + kCritNotReady, ReadAll("D:\\A.TXT", &bytes));
        EXPECT_FALSE(d.HasLabel());
        pc.faults.clear();
    }
    // An image whose rescue did not get the volume descriptor.
    const std::string map = work + "/disc.map";
    std::ofstream(map) << "0 +\n0 0x8000 +\n0x8000 0x800 -\n0x8800 0x100000000 +\n";
    std::string error;
    ASSERT_TRUE(pc.Mount('E', EmuDriveKind::Cdrom, OpenIsoDisc(image, map, &error))) << error;
    ASSERT_EQ(1u, pc.Disc('E')->Notes().size());
    EXPECT_EQ(DiscNoteKind::NoDisc, pc.Disc('E')->Notes()[0].kind);
    EXPECT_EQ("the volume descriptor (sector 16) cannot be read (the mapfile marks it not rescued)",
              pc.Disc('E')->Notes()[0].detail);
    std::vector<std::string> entries;
    EXPECT_EQ(150 + kCritNotReady, Walk("E:", &entries));
}

// The disc taken out during a run, while the scan lists the directories or
// while the files are read: the call that meets it, and every call on the
// drive after it, fail as on a drive without a disc, and a note says so; the
// drive is not asked again.
TEST_F(DriveTest, ADiscTakenOutDuringTheRunMakesTheDriveNotReady) {
    for (int f = 0; f < 6; ++f) Put("SUB/F" + std::to_string(f) + ".DAT", Bytes(5000, f));
    Put("LATER/X.TXT", "x");
    MakeDisc("TAKEN");
    const std::string disc = fake->disc;
    for (int reads : {3, 7}) {
        SCOPED_TRACE(reads);
        fake = std::make_shared<FakeDrive>();
        fake->disc = disc;
        fake->readsBeforeGone = reads;
        pc.faults.clear();   // the first round's drive without a disc
        pc.counts = EmuCallCounts();
        ServeFake('D');
        pc.Drive('C', EmuDriveKind::Fixed);
        // The end cannot make the drive's directory current again either.
        EXPECT_EQ(150 + kCritNotReady, EmuRun(pc, " D: /2"));
        const DiscNote* note = NoteOf('D', DiscNoteKind::NoDisc);
        ASSERT_NE(nullptr, note);
        EXPECT_EQ(ENOMEDIUM, note->error);
        EXPECT_EQ("the disc was taken out of the drive during the run", note->detail);
        EXPECT_LT(0u, pc.counts.criticalErrors);
        EXPECT_EQ(1u, fake->readsWithoutDisc);
        for (const std::string& line : LogLines(pc)) EXPECT_NE(std::string::npos, line.find(" : D:\\")) << line;
        std::vector<std::string> entries;
        EXPECT_EQ(150 + kCritNotReady, Walk("D:", &entries));   // listed before, not ready now
        std::string bytes;
        EXPECT_EQ(150 + kCritNotReady, ReadAll("D:\\SUB\\F0.DAT", &bytes));
        EXPECT_EQ(1u, fake->readsWithoutDisc);
    }
}

// A block device the kernel does not call an optical drive is read as an
// image: the drive's calls stop at asking what it is.
TEST_F(DriveTest, ABlockDeviceThatIsNoOpticalDriveIsReadAsAnImage) {
    Put("A.TXT", "from the image");
    MakeDisc("LOOPED");
    fake->optical = false;
    fake->path = image;   // the fake answers the open; the image is read as a file
    ServeFake('D');
    std::string bytes;
    EXPECT_EQ(0, ReadAll("D:\\A.TXT", &bytes));
    EXPECT_EQ("from the image", bytes);
    EXPECT_EQ("LOOPED", pc.Disc('D')->VolumeLabel());
    EXPECT_EQ(0u, fake->reads);
    EXPECT_EQ(0, fake->openNow);
    EXPECT_TRUE(pc.Disc('D')->Notes().empty());
}

// A real loop device holding the image, set up read-only (root only): the
// kernel does not call it an optical drive, so it is read as an image, with
// the image's entries and label, and without a note.
TEST_F(DriveTest, ARealLoopDeviceIsReadAsAnImage) {
    if (geteuid() != 0) GTEST_SKIP() << "setting up a loop device needs root";
    Put("SUB/A.TXT", "through the loop");
    Put("B.BIN", Bytes(9 * kSector + 5, 3));
    MakeDisc("Loop Label");
    if (FILE* p = popen(("losetup -r -f --show '" + image + "' 2>/dev/null").c_str(), "r")) {
        char dev[256] = {};
        if (fgets(dev, sizeof dev, p)) loop = dev;
        pclose(p);
    }
    while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
    if (loop.empty()) GTEST_SKIP() << "no loop device can be set up here";
    std::string error;
    ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDisc(loop, "", &error))) << error;
    ASSERT_TRUE(pc.Mount('E', EmuDriveKind::Cdrom, OpenIsoDisc(image, "", &error))) << error;
    EXPECT_TRUE(pc.Disc('D')->Notes().empty());
    EXPECT_EQ("Loop Label", pc.Disc('D')->VolumeLabel());
    ExpectSameWalk(3);
    std::string a, b;
    EXPECT_EQ(0, ReadAll("D:\\SUB\\A.TXT", &a));
    EXPECT_EQ("through the loop", a);
    EXPECT_EQ(0, ReadAll("D:\\B.BIN", &b));
    EXPECT_TRUE(b == Bytes(9 * kSector + 5, 3));
    std::string label;
    ASSERT_TRUE(ReadIsoLabel(loop, &label));
    EXPECT_EQ("Loop Label", label);
}

}  // namespace
