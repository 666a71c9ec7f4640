// ISO 9660 images as CD-ROM drives of the emulated PC: the names, order and
// attributes DOS gives, reads of file bytes, and the damage a ddrescue
// mapfile marks as a real drive answers it.
#include <gtest/gtest.h>

#include <cdio/iso9660.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/iso9660/iso_names.h"
#include "platform/emu/emu_pc.h"
#include "tests/test_support.h"

namespace {

// An image built by genisoimage from a small tree, and where its files lie
// as libiso9660 finds them.
struct EmuIsoTest : ::testing::Test {
    std::string work, iso;
    EmuPc pc;

    void Put(const std::string& rel, const std::string& bytes) { PutHostFile(work + "/tree/" + rel, bytes); }
    static std::string Bytes(size_t n, int seed) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 31 + seed + (i >> 11));
        return s;
    }
    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-iso-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        work = tmpl;
        Put("ZED.TXT", "last in name order");
        Put("LONGFILENAME.TXT", "long");
        Put("DATA/BIG.BIN", Bytes(5 * 2048 + 100, 1));
        Put("DATA/OTHER.BIN", Bytes(3000, 2));
        Put("SECRET.TXT", "hidden");
        Put("PART1.BIN", Bytes(4096, 3));
        Put("PART2.BIN", Bytes(3000, 4));
        Put("EMPTY/.keep", "");
        ASSERT_EQ(0, system(("rm '" + work + "/tree/EMPTY/.keep'").c_str()));
        iso = work + "/disc.iso";
        ASSERT_EQ(0, system(("genisoimage -quiet -iso-level 2 -V 'Test Volume Label' -hidden SECRET.TXT -o '" +
                             iso + "' '" + work + "/tree'").c_str()));
    }
    void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + work + "'").c_str())); }

    // The first sector and the sector count of an ISO path.
    std::pair<uint32_t, uint32_t> Extent(const std::string& isoPath) {
        iso9660_t* image = iso9660_open(iso.c_str());
        EXPECT_NE(nullptr, image);
        iso9660_stat_t* st = iso9660_ifs_stat(image, isoPath.c_str());
        EXPECT_NE(nullptr, st) << isoPath;
        std::pair<uint32_t, uint32_t> e(st ? (uint32_t)st->lsn : 0, st ? st->secsize : 0);
        iso9660_stat_free(st);
        iso9660_close(image);
        return e;
    }
    // A mapfile with these sectors bad, everything else of the image finished.
    std::string Mapfile(const std::vector<uint32_t>& badSectors) {
        struct stat st;
        stat(iso.c_str(), &st);
        std::string text = "0 +\n";
        uint64_t pos = 0;
        for (uint32_t s : badSectors) {
            if ((uint64_t)s * 2048 > pos)
                text += std::to_string(pos) + " " + std::to_string((uint64_t)s * 2048 - pos) + " +\n";
            text += std::to_string((uint64_t)s * 2048) + " 2048 -\n";
            pos = (uint64_t)(s + 1) * 2048;
        }
        text += std::to_string(pos) + " " + std::to_string((uint64_t)st.st_size - pos) + " +\n";
        std::string path = work + "/disc.map";
        FILE* f = fopen(path.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        return path;
    }
    void Mount(const std::string& mapfile = "") {
        std::string error;
        ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDisc(iso, mapfile, &error))) << error;
    }
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }

    struct Entry { std::string name; uint8_t attr; uint32_t size; };
    uint16_t List(const char* pattern, uint16_t mask, std::vector<Entry>* out) {
        uint16_t last = 0;
        Call([&] {
            FindRecord r;
            DosSetDta(&r);
            uint16_t e = DosFindFirst(pattern, mask);
            while (e == 0) {
                out->push_back({r.name, r.attr, r.size});
                e = DosFindNext();
            }
            last = e;
        });
        return last;
    }
    // A file's bytes, read whole in blocks; the DOS error of the read that failed.
    uint16_t ReadAll(const char* path, std::string* bytes, uint16_t block = 2048) {
        return DosReadWhole(pc, path, bytes, block);
    }
};

TEST_F(EmuIsoTest, ListsThePrimaryTreeInRecordOrderWithDosNamesAndTheLabel) {
    Mount();
    std::vector<Entry> root;
    EXPECT_EQ(18, List("D:\\*.*", 0x13, &root));
    ASSERT_EQ(7u, root.size());
    const char* names[] = {"DATA", "EMPTY", "LONGFILE.TXT", "PART1.BIN", "PART2.BIN", "SECRET.TXT",
                           "ZED.TXT"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(names[i], root[i].name);
    EXPECT_EQ(kAttrDirectory, root[0].attr);
    EXPECT_EQ(0u, root[0].size);
    EXPECT_EQ(kAttrReadOnly, root[2].attr);
    EXPECT_EQ(4u, root[2].size);
    EXPECT_EQ(kAttrReadOnly | kAttrHidden, root[5].attr);
    // Without the hidden bit in the mask, the hidden file is not given.
    std::vector<Entry> visible;
    List("D:\\*.*", 0x11, &visible);
    EXPECT_EQ(6u, visible.size());

    std::vector<Entry> label;
    EXPECT_EQ(18, List("D:\\*.*", kAttrVolume, &label));
    ASSERT_EQ(1u, label.size());
    EXPECT_EQ("Test Vol.ume", label[0].name);

    std::vector<Entry> data;
    List("D:\\DATA\\*.*", 0x13, &data);
    ASSERT_EQ(4u, data.size());
    EXPECT_EQ(".", data[0].name);
    EXPECT_EQ("..", data[1].name);
    EXPECT_EQ("BIG.BIN", data[2].name);
    EXPECT_EQ(5u * 2048 + 100, data[2].size);
    std::vector<Entry> empty;
    EXPECT_EQ(18, List("D:\\EMPTY\\*.*", 0x13, &empty));
    EXPECT_EQ(2u, empty.size());   // "." and ".." only
}

TEST_F(EmuIsoTest, FileBytesComeWholeUnderTheCutAndTheFullName) {
    Mount();
    std::string big, cut, full;
    EXPECT_EQ(0, ReadAll("D:\\DATA\\BIG.BIN", &big, 3000));   // blocks across sectors
    EXPECT_EQ(Bytes(5 * 2048 + 100, 1), big);
    EXPECT_EQ(0, ReadAll("D:\\LONGFILE.TXT", &cut));
    EXPECT_EQ(0, ReadAll("D:\\LONGFILENAME.TXT", &full));
    EXPECT_EQ("long", cut);
    EXPECT_EQ("long", full);
    std::string none;
    EXPECT_EQ(2, ReadAll("D:\\NOSUCH.TXT", &none));
}

TEST_F(EmuIsoTest, ABadSectorFailsTheReadThatNeedsItOnly) {
    const std::pair<uint32_t, uint32_t> big = Extent("/DATA/BIG.BIN;1");
    Mount(Mapfile({big.first + 2}));
    uint16_t open = 1, first = 1, second = 1, third = 1, fourth = 1;
    uint16_t got1 = 0, got2 = 0, got3 = 0;
    Call([&] {
        uint16_t h;
        open = DosOpen("D:\\DATA\\BIG.BIN", 0, &h);
        FarBlock b = HeapAllocate(4096);
        first = DosRead(h, b, 4096, &got1);     // sectors 0 and 1
        second = DosRead(h, b, 4096, &got2);    // sectors 2 and 3: the bad one
        uint32_t pos;
        DosSeek(h, kSeekStart, 3 * 2048, &pos);
        third = DosRead(h, b, 4096, &got3);     // sectors 3 and 4
        DosSeek(h, kSeekStart, 2 * 2048 + 2047, &pos);
        uint16_t got4;
        fourth = DosRead(h, b, 2, &got4);       // the bad sector's last byte
        HeapRelease(b);
        DosClose(h);
    });
    EXPECT_EQ(0, open);
    EXPECT_EQ(0, first);
    EXPECT_EQ(4096, got1);
    EXPECT_EQ(21, second);   // no critical error: 21 as it is, not 150 + n
    EXPECT_EQ(0, got2);
    EXPECT_EQ(0, third);
    EXPECT_EQ(4096, got3);
    EXPECT_EQ(21, fourth);
    std::string other;
    EXPECT_EQ(0, ReadAll("D:\\DATA\\OTHER.BIN", &other));
    EXPECT_EQ(Bytes(3000, 2), other);
}

// An image cut short while the drive serves it fails the reads past its new
// end with 21, as a read of a sector that the image no longer holds does;
// what it still holds reads as before.
TEST_F(EmuIsoTest, AnImageCutShortUnderTheDriveFailsTheReadsPastItsEnd) {
    const uint32_t lsn = Extent("/DATA/BIG.BIN;1").first;
    const uint32_t cut = (lsn + 2 + 1) & ~1u;   // the first sector of a page, BIG.BIN's third or fourth
    const uint32_t before = cut - lsn;          // its sectors that stay
    Mount();
    std::string whole;
    ASSERT_EQ(0, ReadAll("D:\\DATA\\BIG.BIN", &whole));
    ASSERT_EQ(0, truncate(iso.c_str(), (off_t)cut * 2048));
    uint16_t open = 1, past = 1, again = 1;
    std::vector<uint16_t> results;
    uint16_t gotPast = 1;
    std::string bytes;
    Call([&] {
        uint16_t h;
        open = DosOpen("D:\\DATA\\BIG.BIN", 0, &h);
        if (open) return;
        FarBlock b = HeapAllocate(2048);
        for (uint32_t k = 0; k < before; ++k) {
            uint16_t got = 0;
            results.push_back(DosRead(h, b, 2048, &got));
            std::vector<char> part(got);
            FarRead(b, 0, part.data(), got);
            bytes.append(part.data(), got);
        }
        past = DosRead(h, b, 2048, &gotPast);
        uint32_t pos = 0;
        DosSeek(h, 0, 0, &pos);
        uint16_t got = 0;
        again = DosRead(h, b, 2048, &got);
        HeapRelease(b);
        DosClose(h);
    });
    EXPECT_EQ(0, open);
    EXPECT_EQ(std::vector<uint16_t>(before, 0), results);
    EXPECT_EQ(whole.substr(0, (size_t)before * 2048), bytes);
    EXPECT_EQ(21, past);
    EXPECT_EQ(0, gotPast);
    EXPECT_EQ(0, again);   // the first sector is still there
}

TEST_F(EmuIsoTest, ADirectoryWhoseExtentCannotBeReadListsNothingButCanBeEntered) {
    Mount(Mapfile({Extent("/DATA").first}));
    std::vector<Entry> data;
    EXPECT_EQ(18, List("D:\\DATA\\*.*", 0x13, &data));
    EXPECT_TRUE(data.empty());   // not even "."
    uint16_t cd = 1;
    Call([&] { cd = DosChangeDirectory("D:\\DATA"); });
    EXPECT_EQ(0, cd);
    std::vector<Entry> root;
    List("D:\\*.*", 0x13, &root);
    EXPECT_EQ(7u, root.size());
}

TEST_F(EmuIsoTest, ARootThatCannotBeReadStillHasItsLabel) {
    Mount(Mapfile({Extent("/").first}));
    std::vector<Entry> root, label;
    EXPECT_EQ(18, List("D:\\*.*", 0x13, &root));
    EXPECT_TRUE(root.empty());
    EXPECT_EQ(18, List("D:\\*.*", kAttrVolume, &label));
    ASSERT_EQ(1u, label.size());
    EXPECT_EQ("Test Vol.ume", label[0].name);
}

TEST_F(EmuIsoTest, AnUnreadableVolumeDescriptorIsADriveThatIsNotReady) {
    Mount(Mapfile({16}));
    std::vector<Entry> root;
    EXPECT_EQ(150 + kCritNotReady, List("D:\\*.*", 0x13, &root));
    uint16_t open = 0;
    Call([&] {
        uint16_t h;
        open = DosOpen("D:\\ZED.TXT", 0, &h);
    });
    EXPECT_EQ(150 + kCritNotReady, open);
}

TEST_F(EmuIsoTest, TheRecordsOfAMultiExtentFileAreOneFileReadExtentAfterExtent) {
    // PART1.BIN's record gets the multi-extent flag, PART2.BIN's record its
    // name: one file of two extents.
    FILE* f = fopen(iso.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    std::string image;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) image.append(buf, n);
    const size_t one = image.find("PART1.BIN;1"), two = image.find("PART2.BIN;1");
    ASSERT_NE(std::string::npos, one);
    ASSERT_NE(std::string::npos, two);
    ASSERT_EQ(std::string::npos, image.find("PART1.BIN;1", one + 1));
    image[one - 33 + 25] = (char)(image[one - 33 + 25] | ISO_MULTIEXTENT);
    image.replace(two, 11, "PART1.BIN;1");
    fseek(f, 0, SEEK_SET);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    Mount();
    std::vector<Entry> part;
    List("D:\\PART*.*", 0x13, &part);
    ASSERT_EQ(1u, part.size());
    EXPECT_EQ(4096u + 3000u, part[0].size);
    std::string bytes;
    EXPECT_EQ(0, ReadAll("D:\\PART1.BIN", &bytes, 3000));
    EXPECT_EQ(Bytes(4096, 3) + Bytes(3000, 4), bytes);
    // Where it lies: both extents, in order, as the library finds each.
    DiscSource& disc = *pc.Disc('D');
    ASSERT_NE(nullptr, disc.Sectors());
    const SectorDisc& layout = *disc.Sectors();
    const std::pair<uint32_t, uint32_t> first = Extent("/PART1.BIN;1");
    const std::vector<DiscExtent> at = layout.Extents(disc.Find("PART1.BIN"));
    ASSERT_EQ(2u, at.size());
    EXPECT_EQ(first.first, at[0].lsn);
    EXPECT_EQ(4096u, at[0].bytes);
    EXPECT_EQ(3000u, at[1].bytes);
    EXPECT_LT(at[0].lsn, at[1].lsn);
    struct stat st;
    ASSERT_EQ(0, stat(iso.c_str(), &st));
    EXPECT_EQ((uint64_t)st.st_size / 2048, layout.SectorCount());
    EXPECT_EQ(layout.Extents(disc.Find("DATA\\BIG.BIN"))[0].lsn, Extent("/DATA/BIG.BIN;1").first);
    EXPECT_TRUE(layout.Extents(disc.Find("EMPTY")).size() == 1);   // a directory: its records
}

// A tree of three levels and some 2,500 entries, listed breadth-first as the
// program walks it, gives each directory's records in the order libiso9660
// reads them, under their DOS names, with their sizes; of the files whose cut
// names are the same, the first opens.
TEST_F(EmuIsoTest, ALargerTreeListsAsTheLibraryReadsIt) {
    const std::string tree = work + "/many";
    ASSERT_EQ(0, mkdir(tree.c_str(), 0755));
    for (int d = 0; d < 8; ++d) {
        const std::string top = tree + "/D" + std::to_string(d);
        ASSERT_EQ(0, mkdir(top.c_str(), 0755));
        for (int s = 0; s < 12; ++s) {
            const std::string sub = top + "/SUB" + std::to_string(s);
            ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
            for (int k = 0; k < 25; ++k) {
                const std::string name = k < 3 ? "LONGFILENAME" + std::to_string(k) + ".TXT"
                                               : "F" + std::to_string(k) + ".DAT";
                FILE* f = fopen((sub + "/" + name).c_str(), "wb");
                ASSERT_NE(nullptr, f);
                const std::string bytes((size_t)(d * 300 + s * 25 + k), (char)('a' + k));
                fwrite(bytes.data(), 1, bytes.size(), f);
                fclose(f);
            }
        }
    }
    iso = work + "/many.iso";
    ASSERT_EQ(0, system(("genisoimage -quiet -iso-level 2 -o '" + iso + "' '" + tree + "'").c_str()));
    Mount();
    iso9660_t* image = iso9660_open(iso.c_str());
    ASSERT_NE(nullptr, image);
    std::vector<std::string> queue = {""};   // ISO paths of the directories, "" the root
    size_t entries = 0;
    for (size_t q = 0; q < queue.size(); ++q) {
        const std::string dir = queue[q];
        std::vector<Entry> want;
        std::vector<std::string> subdirs;
        CdioList_t* list = iso9660_ifs_readdir(image, (dir.empty() ? "/" : dir).c_str());
        ASSERT_NE(nullptr, list) << dir;
        CdioListNode_t* node;
        _CDIO_LIST_FOREACH(node, list) {
            const iso9660_stat_t* st = (const iso9660_stat_t*)_cdio_list_node_data(node);
            const std::string id = st->filename;
            if (id == "." || id == "..") continue;
            const bool isDir = st->type == iso9660_stat_s::_STAT_DIR;
            want.push_back({IsoDosName(id.data(), id.size()), isDir ? kAttrDirectory : kAttrReadOnly,
                            isDir ? 0u : (uint32_t)st->size});
            if (isDir) subdirs.push_back(dir + "/" + id);
        }
        iso9660_filelist_free(list);
        std::string dosDir = "D:";
        for (char c : dir) dosDir += c == '/' ? '\\' : c;
        std::vector<Entry> got;
        EXPECT_EQ(18, List((dosDir + "\\*.*").c_str(), 0x13, &got)) << dosDir;
        if (!dir.empty() && got.size() >= 2 && got[0].name == "." && got[1].name == "..")
            got.erase(got.begin(), got.begin() + 2);
        ASSERT_EQ(want.size(), got.size()) << dosDir;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].name, got[i].name) << dosDir << " entry " << i;
            EXPECT_EQ(want[i].attr, got[i].attr) << dosDir << "\\" << got[i].name;
            EXPECT_EQ(want[i].size, got[i].size) << dosDir << "\\" << got[i].name;
        }
        entries += got.size();
        queue.insert(queue.end(), subdirs.begin(), subdirs.end());
    }
    iso9660_close(image);
    EXPECT_EQ(8u + 8 * 12 + 8 * 12 * 25, entries);
    std::string bytes;
    EXPECT_EQ(0, ReadAll("D:\\D7\\SUB11\\LONGFILE.TXT", &bytes));
    EXPECT_EQ(std::string(7 * 300 + 11 * 25, 'a'), bytes);
}

TEST_F(EmuIsoTest, DriveRefusesWhatItCannotServe) {
    std::string error;
    EXPECT_EQ(nullptr, OpenIsoDisc(work + "/tree/ZED.TXT", "", &error));
    EXPECT_EQ(work + "/tree/ZED.TXT is a text file, not a disc image", error);
    EXPECT_EQ(nullptr, OpenIsoDisc(work + "/none.iso", "", &error));
    EXPECT_NE(std::string::npos, error.find("cannot read")) << error;
    FILE* f = fopen((work + "/bad.map").c_str(), "w");
    fputs("0 +\n0 100 +\n300 1 -\n", f);
    fclose(f);
    EXPECT_EQ(nullptr, OpenIsoDisc(iso, work + "/bad.map", &error));
    EXPECT_EQ("mapfile " + work + "/bad.map: line 3: a gap before the block", error);
}

}  // namespace
