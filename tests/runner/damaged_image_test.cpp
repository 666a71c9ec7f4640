// ISO 9660 images of damaged or malformed discs, as the runner meets them:
// an image built here, then one structure of it broken as a scratched disc,
// a rescue that left zeros, or a faulty authoring tool would leave it. Each
// case must end in a report that names each damaged entry exactly once,
// tests every readable file, and gives the failure status, at every level.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/sectors/sector_size.h"
#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {


// An ISO 9660 image as bytes, and where its directories and records lie.
struct Image {
    std::string bytes;

    uint32_t Get733(size_t at) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | (uint8_t)bytes[at + i];
        return v;
    }
    void Set733(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = (char)(v >> (8 * i));
            bytes[at + 7 - i] = (char)(v >> (8 * i));
        }
    }
    // The root directory record in the primary volume descriptor.
    size_t RootRecord() const { return 16 * kSector + 156; }
    // The record of name (its identifier before ";") in the directory whose
    // record is at dirRecord; npos when there is none.
    size_t Record(size_t dirRecord, const std::string& name) const {
        const uint32_t lsn = Get733(dirRecord + 2), size = Get733(dirRecord + 10);
        for (uint32_t s = 0; s * kSector < size; ++s) {
            const size_t sector = (size_t)(lsn + s) * kSector;
            for (size_t off = 0; off < kSector && (uint8_t)bytes[sector + off] != 0;
                 off += (uint8_t)bytes[sector + off]) {
                const size_t at = sector + off;
                const std::string id = bytes.substr(at + 33, (uint8_t)bytes[at + 32]);
                if (id.substr(0, id.find(';')) == name) return at;
            }
        }
        return std::string::npos;
    }
    // A record by its path from the root ("DIR1/B.TXT").
    size_t Path(const std::string& path) const {
        size_t at = RootRecord();
        size_t start = 0;
        while (start < path.size()) {
            const size_t end = std::min(path.find('/', start), path.size());
            at = Record(at, path.substr(start, end - start));
            if (at == std::string::npos) return at;
            start = end + 1;
        }
        return at;
    }
    uint32_t Lsn(const std::string& path) const { return Get733(Path(path) + 2); }
    uint32_t Size(const std::string& path) const { return Get733(Path(path) + 10); }
    // The files whose records lie in the directory's sectors from `from` on.
    int FilesFrom(const std::string& dir, uint32_t from) const {
        const size_t rec = Path(dir);
        const uint32_t lsn = Get733(rec + 2), size = Get733(rec + 10);
        int n = 0;
        for (uint32_t s = from; s * kSector < size; ++s) {
            const size_t sector = (size_t)(lsn + s) * kSector;
            for (size_t off = 0; off < kSector && (uint8_t)bytes[sector + off] != 0;
                 off += (uint8_t)bytes[sector + off])
                if (((uint8_t)bytes[sector + off + 25] & 2) == 0) ++n;
        }
        return n;
    }
};

// The disc: files in the root and in three directories, one of them (MANY)
// taking several sectors of records.
struct DamagedImage : ::testing::Test {
    TempDir t;
    Image image;
    int files = 0;

    void SetUp() override {
        WriteFile(t / "tree/ROOT.TXT", 3000);
        WriteFile(t / "tree/DIR1/A.TXT", 100);
        WriteFile(t / "tree/DIR1/B.TXT", 200);
        WriteFile(t / "tree/DIR1/C.TXT", 300);
        WriteFile(t / "tree/DIR2/F.TXT", 400);
        for (int i = 0; i < 120; ++i) {
            char name[16];
            snprintf(name, sizeof name, "F%03d.TXT", i);
            WriteFile(t / ("tree/MANY/" + std::string(name)), 10 + i);
        }
        WriteFile(t / "tree/ZLAST.BIN", 5 * kSector);
        files = 1 + 3 + 1 + 120 + 1;
        fs::create_directories(t / "work");
        // ZLAST.BIN's data last on the disc: of a lower weight than the rest.
        std::ofstream(t / "sort") << t / "tree/ZLAST.BIN" << " -100\n";
        ASSERT_EQ(0, system(("genisoimage -quiet -V DAMAGED -sort '" + t / "sort" + "' -o '" +
                             t / "disc.iso" + "' '" + t / "tree" + "'").c_str()));
        image.bytes = ReadFile(t / "disc.iso");
        ASSERT_GT(image.Size("MANY"), 2 * kSector) << "MANY's records take several sectors";
    }

    void Save(const Image& im) {
        std::ofstream f(t / "disc.iso", std::ios::binary | std::ios::trunc);
        f.write(im.bytes.data(), (std::streamsize)im.bytes.size());
    }
    // A mapfile of the image with these sectors not rescued.
    std::string Mapfile(const std::vector<uint32_t>& bad) {
        std::string text = "0 +\n";
        uint64_t pos = 0;
        std::vector<uint32_t> sorted = bad;
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t s : sorted) {
            if ((uint64_t)s * kSector > pos)
                text += std::to_string(pos) + " " + std::to_string((uint64_t)s * kSector - pos) + " +\n";
            text += std::to_string((uint64_t)s * kSector) + " 2048 -\n";
            pos = (uint64_t)(s + 1) * kSector;
        }
        text += std::to_string(pos) + " " + std::to_string(image.bytes.size() - pos) + " +\n";
        std::ofstream(t / "disc.map") << text;
        return t / "disc.map";
    }

    struct Run {
        Result result;
        nlohmann::json report;
        // Each failed entry once: the line and reason of its first failure,
        // in order, then those of the failures that name no entry.
        std::vector<std::string> lines;
        std::vector<std::string> reasons;
        std::vector<std::vector<std::string>> kinds;   // each failed entry's findings
        std::string log;
    };
    Run RunOn(const std::string& level, const std::string& mapfile = "", const RunOptions& o = RunOptions()) {
        Run r;
        std::vector<std::string> args = {t / "disc.iso", level, "--report", t / "work/r.json",
                                         "--screen", t / "work/s.bin"};
        if (!mapfile.empty()) args.insert(args.begin() + 1, {"--mapfile", mapfile});
        fs::remove(t / "work/Kormilan.log");
        r.result = RunKormilan(args, t / "work", o);
        r.report = nlohmann::json::parse(ReadFile(t / "work/r.json"), nullptr, false);
        if (r.report.is_object()) {
            const nlohmann::json& failures = r.report["failures"];
            std::set<size_t> ofEntries;
            const auto take = [&](const nlohmann::json& f) {
                r.lines.push_back(f["line"]);
                r.reasons.push_back(f["reason"].is_null() ? "" : f["reason"].get<std::string>());
            };
            for (const auto& e : r.report["entries"]) {
                if (!e["failed"]) continue;
                for (size_t at : e["failures"]) ofEntries.insert(at);
                take(failures[e["failures"][0].get<size_t>()]);
                r.kinds.push_back(e["kinds"]);
            }
            for (size_t k = 0; k < failures.size(); ++k)
                if (!ofEntries.count(k)) take(failures[k]);
        }
        r.log = fs::exists(t / "work/Kormilan.log") ? ReadFile(t / "work/Kormilan.log") : "";
        return r;
    }
};

TEST_F(DamagedImage, TheUndamagedImageIsGood) {
    for (const char* level : {"/0", "/1", "/2"}) {
        SCOPED_TRACE(level);
        const Run r = RunOn(level);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ(files, r.report["counts"]["files"]);
        EXPECT_TRUE(r.lines.empty());
    }
}

struct Damage {
    const char* name;
    std::function<void(Image&)> make;
    std::string line;      // the one failure's line, at every level
    std::string reason;    // ... and part of its reason
    int lost;              // files that cannot be seen
    // The directories the path table names that no record reaches: each
    // named Malformed as well, unless it is the entry the line names.
    std::vector<std::string> unreached = {};
};

TEST_F(DamagedImage, EachDamageIsNamedOnceAndTheRestIsTested) {
    const Image good = image;
    const uint32_t rootLsn = good.Get733(good.RootRecord() + 2);
    const uint32_t rootSize = good.Get733(good.RootRecord() + 10);
    auto fill = [](Image& im, uint32_t lsn, char c) {
        std::fill(im.bytes.begin() + (long)lsn * kSector, im.bytes.begin() + (long)(lsn + 1) * kSector, c);
    };
    const std::vector<Damage> cases = {
        {"a directory sector of zeros (a rescue's fill)",
         [&](Image& im) { fill(im, im.Lsn("DIR1"), 0); },
         "Directory read error : D:\\DIR1\\", "holds no record", 3},
        {"a directory sector of 0xFF",
         [&](Image& im) { fill(im, im.Lsn("DIR1"), (char)0xFF); },
         "Directory read error : D:\\DIR1\\", "name is longer than the record", 3},
        {"a directory sector of short records",
         [&](Image& im) { fill(im, im.Lsn("DIR1"), 0x11); },
         "Directory read error : D:\\DIR1\\", "17 bytes, fewer than 34", 3},
        {"a record shorter than 34 bytes",
         [&](Image& im) { im.bytes[im.Path("DIR1/B.TXT")] = 20; },
         "Malformed : D:\\DIR1\\", "20 bytes, fewer than 34", 2},
        {"a name longer than its record",
         [&](Image& im) { im.bytes[im.Path("DIR1/B.TXT") + 32] = (char)250; },
         "Malformed : D:\\DIR1\\", "name is longer than the record", 2},
        {"a record without a name",
         [&](Image& im) { im.bytes[im.Path("DIR1/B.TXT") + 32] = 0; },
         "Malformed : D:\\DIR1\\", "without a name", 1},
        {"a record crossing its sector's end",
         [&](Image& im) {
             // The last record of MANY's first sector, made to run past it.
             const size_t sector = (size_t)im.Lsn("MANY") * kSector;
             size_t off = 0, last = 0;
             while (off < kSector && im.bytes[sector + off] != 0) {
                 last = off;
                 off += (uint8_t)im.bytes[sector + off];
             }
             im.bytes[sector + last] = (char)255;
             ASSERT_GT(last + 255, kSector);
         },
         "Malformed : D:\\MANY\\", "runs past its sector's end", 1},
        {"a sub-directory at sector 0",
         [&](Image& im) { im.Set733(im.Path("DIR2") + 2, 0); },
         "Directory read error : D:\\DIR2\\", "within the system area", 1, {"D:\\DIR2\\"}},
        {"a sub-directory at sector 16",
         [&](Image& im) { im.Set733(im.Path("DIR2") + 2, 16); },
         "Directory read error : D:\\DIR2\\", "volume descriptor", 1, {"D:\\DIR2\\"}},
        {"a sub-directory of size 0",
         [&](Image& im) { im.Set733(im.Path("DIR2") + 10, 0); },
         "Directory read error : D:\\DIR2\\", "its size is 0", 1},
        {"a sub-directory that is the root again (a loop)",
         [&](Image& im) {
             im.Set733(im.Path("DIR2") + 2, rootLsn);
             im.Set733(im.Path("DIR2") + 10, rootSize);
         },
         "Directory read error : D:\\DIR2\\", "a loop", 1, {"D:\\DIR2\\"}},
        {"a sub-directory past the image's end",
         [&](Image& im) { im.Set733(im.Path("DIR2") + 2, 0x7FFFFF); },
         "Directory read error : D:\\DIR2\\", "past the disc's end", 1, {"D:\\DIR2\\"}},
        {"a root of 1 byte",
         [&](Image& im) { im.Set733(im.RootRecord() + 10, 1); },
         "Directory read error : D:\\", "past the directory's size", 126,
         {"D:\\DIR1\\", "D:\\DIR2\\", "D:\\MANY\\"}},
    };
    for (const Damage& c : cases) {
        for (const char* level : {"/0", "/1", "/2"}) {
            SCOPED_TRACE(std::string(c.name) + " " + level);
            Image im = good;
            c.make(im);
            Save(im);
            const Run r = RunOn(level);
            EXPECT_EQ(100, r.result.code) << r.result.out << r.result.err;
            std::vector<std::string> lines = {c.line};
            for (const std::string& u : c.unreached)
                if (c.line.compare(c.line.size() - u.size(), u.size(), u) != 0) lines.push_back("Malformed : " + u);
            ASSERT_EQ(lines, r.lines) << r.result.out;
            EXPECT_EQ(c.unreached.size(), r.report["counts"]["unreachedDirectories"]);
            EXPECT_NE(std::string::npos, r.reasons[0].find(c.reason)) << r.reasons[0];
            EXPECT_EQ(files - c.lost, r.report["counts"]["files"]) << r.result.out;
            // The program logs what it meets itself, and only that.
            const bool logged = c.line.compare(0, 10, "Malformed ") != 0 && c.line != "Directory read error : D:\\";
            EXPECT_EQ(std::string(level) != "/0" && logged ? c.line + "\r\n" : "", r.log);
        }
    }
}

// A directory's second sector, or its only one, marked unrescued in the
// mapfile: what lies in it is lost, the directory is named.
TEST_F(DamagedImage, UnrescuedDirectorySectorsAreNamed) {
    const uint32_t many = image.Lsn("MANY"), dir1 = image.Lsn("DIR1");
    struct Case {
        uint32_t sector;
        std::string line, reason;
        int lost;
    } cases[] = {
        {many + 1, "Unreadable : D:\\MANY\\", "cannot be read: its entries from there on are lost",
         image.FilesFrom("MANY", 1)},
        {dir1, "Directory read error : D:\\DIR1\\", "cannot be read", 3},
    };
    for (const Case& c : cases) {
        for (const char* level : {"/0", "/2"}) {
            SCOPED_TRACE(c.line + " " + level);
            const Run r = RunOn(level, Mapfile({c.sector}));
            EXPECT_EQ(100, r.result.code) << r.result.out;
            ASSERT_EQ(std::vector<std::string>{c.line}, r.lines) << r.result.out;
            EXPECT_NE(std::string::npos, r.reasons[0].find(c.reason)) << r.reasons[0];
            EXPECT_EQ(files - c.lost, r.report["counts"]["files"]);
            // The same entry is the one the mapfile's gap names, with that sector alone.
            ASSERT_EQ(1u, r.kinds.size());
            EXPECT_EQ("not-rescued", r.kinds[0].back()) << r.result.out;
            const auto& gap = r.report["failures"].back()["unrescued"];
            EXPECT_EQ(1, gap["sectors"]);
            EXPECT_EQ(c.sector, gap["runs"][0]["first"]);
        }
    }
}

// A rescue that did not get the volume descriptor: a drive without a
// readable disc, as DOS meets it (not ready), named as such once, on
// stderr too.
TEST_F(DamagedImage, ADiscWithoutItsVolumeDescriptorIsNamed) {
    for (const char* level : {"/0", "/1"}) {
        SCOPED_TRACE(level);
        const Run r = RunOn(level, Mapfile({16}));
        EXPECT_EQ(100, r.result.code) << r.result.out;
        ASSERT_EQ(std::vector<std::string>{"Directory read error : D:\\ (DOS error 152)"}, r.lines);
        EXPECT_EQ("the volume descriptor (sector 16) cannot be read (the mapfile marks it not rescued)",
                  r.reasons[0]);
        EXPECT_EQ("kormilan: D: (" + t / "disc.iso" + "): " + r.reasons[0] + "\n", r.result.err);
        EXPECT_EQ(1u, r.report["noDisc"].size());
    }
}

// ... and on stderr also when an output of the runner's could not be
// written: that changes the status, not what is said of the drive.
TEST_F(DamagedImage, ADiscWithoutItsVolumeDescriptorIsNamedWhenAnOutputFails) {
    RunOptions small;
    small.fileSize = 1000;   // the screen file's 4000 bytes do not fit
    const Result r = RunKormilan({t / "disc.iso", "--mapfile", Mapfile({16}), "/0", "--screen", "s.bin"},
                                 t / "work", small);
    EXPECT_EQ(102, r.code) << r.out;
    EXPECT_EQ("kormilan: not written: --screen s.bin: File too large\n"
              "kormilan: D: (" + t / "disc.iso" + "): the volume descriptor (sector 16) cannot be read "
              "(the mapfile marks it not rescued)\n",
              r.err);
}

// An image cut short: the file whose data ran past the cut is named at
// every level, as a read error once the file test reads it.
TEST_F(DamagedImage, AFileBeyondTheImagesEndIsNamedEvenAtLevel0) {
    Image im = image;
    // The cut falls in ZLAST.BIN's third sector, the image's last.
    const uint32_t last = im.Lsn("ZLAST.BIN");
    for (const char* other : {"ROOT.TXT", "DIR1/C.TXT", "DIR2/F.TXT", "MANY/F119.TXT"})
        ASSERT_LT(im.Lsn(other), last) << other;
    im.bytes.resize((size_t)(last + 2) * kSector);
    Save(im);
    const std::pair<const char*, const char*> cases[] = {
        {"/0", "Unreadable : D:\\ZLAST.BIN"},
        {"/1", "Unreadable : D:\\ZLAST.BIN"},   // its first 1024 bytes read
        {"/2", "Read error : D:\\ZLAST.BIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Run r = RunOn(c.first);
        EXPECT_EQ(100, r.result.code) << r.result.out;
        ASSERT_EQ(std::vector<std::string>{c.second}, r.lines) << r.result.out;
        EXPECT_NE(std::string::npos, r.reasons[0].find("past the disc's end")) << r.reasons[0];
    }
}

// A directory record claiming 4 GiB sizes nothing by it: under a 2 GB
// address-space limit the run still ends with its report. (The plain build's
// runner only: a runner built with AddressSanitizer cannot even start within
// such a limit.)
TEST_F(DamagedImage, ADirectoryClaimingFourGiBSizesNoBuffer) {
    if (kRunnerSanitized)
        GTEST_SKIP() << "the runner is built with AddressSanitizer, whose shadow memory needs "
                        "terabytes of address space: no limit of 2 GB can hold it";
    Image im = image;
    im.Set733(im.Path("DIR1") + 10, 0xFFFFF800u);
    Save(im);
    RunOptions limited;
    limited.addressSpace = 2ull << 30;
    for (const char* level : {"/0", "/2"}) {
        SCOPED_TRACE(level);
        const Run r = RunOn(level, "", limited);
        EXPECT_EQ(100, r.result.code) << r.result.out << r.result.err;
        ASSERT_TRUE(r.report.is_object());
        bool named = false;
        for (size_t k = 0; k < r.lines.size(); ++k)
            named |= r.lines[k].find("D:\\DIR1\\") != std::string::npos &&
                     r.reasons[k].find("past the disc's end") != std::string::npos;
        EXPECT_TRUE(named) << r.result.out;
    }
}

// The disc with a directory in a directory, DIR2\SUB, so that what hides
// DIR2 hides SUB too. Its path table names the root, DIR1, DIR2, MANY and
// SUB, each by its first sector.
struct HiddenDirectory : DamagedImage {
    void SetUp() override {
        WriteFile(t / "tree/DIR2/SUB/G.TXT", 500);
        DamagedImage::SetUp();
        ++files;
    }
    // The type-L and type-M path tables, where the volume descriptor puts them.
    uint32_t TableL() const { return image.Get733(16 * kSector + 140); }
    // Where the type-L table's entry n (from 1) begins.
    size_t TableEntry(const Image& im, int n) const {
        size_t at = (size_t)TableL() * kSector;
        for (int k = 1; k < n; ++k) at += 8 + (uint8_t)im.bytes[at] + ((uint8_t)im.bytes[at] & 1);
        return at;
    }
    uint32_t TableM() const {
        const size_t at = 16 * kSector + 148;
        return (uint32_t)(uint8_t)image.bytes[at] << 24 | (uint8_t)image.bytes[at + 1] << 16 |
               (uint8_t)image.bytes[at + 2] << 8 | (uint8_t)image.bytes[at + 3];
    }
};

struct Hidden {
    const char* name;
    std::function<void(HiddenDirectory&, Image&)> make;
    std::vector<uint32_t> unrescued;   // sectors the mapfile marks not rescued
    std::vector<std::string> lines;    // the failures' lines, in order
    std::string reason;                // part of the last one's reason
    int lost;                          // files that cannot be seen
};

// Damage that hides a directory from the walk, shown by the path table,
// and damage to the path table itself: every case a failure, at every
// level, what it hides named by the path the table spells.
TEST_F(HiddenDirectory, WhatThePathTableNamesAndNoRecordReachesIsNamed) {
    const Image good = image;
    const uint32_t root = good.Get733(good.RootRecord() + 2), l = TableL(), m = TableM();
    // The record of a root entry and its length.
    auto record = [](Image& im, const std::string& name) { return im.Path(name); };
    const std::string sub = "Malformed : D:\\DIR2\\SUB\\", dir2 = "Malformed : D:\\DIR2\\";
    const std::string byTable = "path table names it at sector ";
    const std::vector<Hidden> cases = {
        {"DIR2's extent pointed at SUB's, whose records list as DIR2's",
         [](HiddenDirectory&, Image& im) { im.Set733(im.Path("DIR2") + 2, im.Lsn("DIR2/SUB")); }, {},
         {dir2}, byTable + std::to_string(good.Lsn("DIR2")), 1},
        // The root is named too: its records after the zeros are lost
        // (its files among them, which no path table names).
        {"DIR2's record zeroed, which ends the root's records",
         [&](HiddenDirectory&, Image& im) {
             const size_t at = record(im, "DIR2");
             std::fill(im.bytes.begin() + (long)at, im.bytes.begin() + (long)at + (uint8_t)im.bytes[at], '\0');
         },
         {}, {"Malformed : D:\\", dir2, "Malformed : D:\\MANY\\", sub}, byTable + std::to_string(good.Lsn("DIR2/SUB")),
         1 + 1 + 120 + 1 + 1},
        {"DIR2's record's length cut below its name's",
         [&](HiddenDirectory&, Image& im) { im.bytes[record(im, "DIR2")] = 34; }, {},
         {"Malformed : D:\\", dir2, "Malformed : D:\\MANY\\", sub}, byTable + std::to_string(good.Lsn("DIR2/SUB")),
         1 + 1 + 120 + 1 + 1},
        {"DIR1's record's length grown over DIR2's",
         [&](HiddenDirectory&, Image& im) {
             const size_t at = record(im, "DIR1");
             im.bytes[at] = (char)((uint8_t)im.bytes[at] + (uint8_t)im.bytes[record(im, "DIR2")]);
         },
         {}, {dir2, sub}, byTable + std::to_string(good.Lsn("DIR2/SUB")), 2},
        {"DIR2's record taken out of the root, those after it moved up",
         [&](HiddenDirectory&, Image& im) {
             const size_t at = record(im, "DIR2"), length = (uint8_t)im.bytes[at];
             im.bytes.erase(at, length);
             im.bytes.insert((size_t)(root + 1) * kSector - length, length, '\0');
         },
         {}, {dir2, sub}, byTable + std::to_string(good.Lsn("DIR2/SUB")), 2},
        {"a path table entry's parent out of range",
         [&](HiddenDirectory& h, Image& im) { im.bytes[h.TableEntry(im, 5) + 6] = 9; }, {},
         {"Path table : D:\\"},
         "entry 5 (SUB) names parent 9, not an entry before it; the type-M one (sector " + std::to_string(m) +
             ") was read in its place",
         0},
        {"a path table entry's extent pointed at a file's data",
         [&](HiddenDirectory& h, Image& im) {
             const size_t at = h.TableEntry(im, 2) + 2;   // DIR1's extent
             const uint32_t file = im.Lsn("ROOT.TXT");
             for (int i = 0; i < 4; ++i) im.bytes[at + i] = (char)(file >> (8 * i));
         },
         {}, {"Malformed : D:\\DIR1\\"}, byTable + std::to_string(good.Lsn("ROOT.TXT")), 0},
        // The mapfile's cuts of the volume's structures are named besides.
        {"the type-L table's sector unrescued", [](HiddenDirectory&, Image&) {}, {l},
         {"Path table : D:\\", "Not rescued : the volume descriptors and path tables"},
         "cannot be read: sector " + std::to_string(l) +
             " cannot be read (the mapfile marks it unrescued); the type-M one (sector " + std::to_string(m) +
             ") was read in its place",
         0},
        {"both tables' sectors unrescued, and DIR2's record taken out",
         [&](HiddenDirectory&, Image& im) {
             const size_t at = record(im, "DIR2"), length = (uint8_t)im.bytes[at];
             im.bytes.erase(at, length);
             im.bytes.insert((size_t)(root + 1) * kSector - length, length, '\0');
         },
         {l, m}, {"Path table : D:\\", "Not rescued : the volume descriptors and path tables"},
         "no path table tells which directories the tree holds", 2},
    };
    for (const Hidden& c : cases) {
        for (const char* level : {"/0", "/2"}) {
            SCOPED_TRACE(std::string(c.name) + " " + level);
            Image im = good;
            c.make(*this, im);
            Save(im);
            const Run r = RunOn(level, c.unrescued.empty() ? "" : Mapfile(c.unrescued));
            EXPECT_EQ(100, r.result.code) << r.result.out << r.result.err;
            ASSERT_EQ(c.lines, r.lines) << r.result.out;
            EXPECT_TRUE(std::any_of(r.reasons.begin(), r.reasons.end(),
                                    [&](const std::string& why) { return why.find(c.reason) != std::string::npos; }))
                << c.reason;
            EXPECT_EQ(files - c.lost, r.report["counts"]["files"]) << r.result.out;
            int unreached = 0;
            for (const std::string& line : c.lines) unreached += line.compare(0, 12, "Malformed : ") == 0 && line != "Malformed : D:\\";
            EXPECT_EQ(unreached, r.report["counts"]["unreachedDirectories"]);
        }
    }
}

// A run stopped with Esc at once lists only the root: what it did not reach
// is not tested, and nothing fails for it; a directory no record reaches
// fails all the same, since the records of the whole tree decide.
TEST_F(HiddenDirectory, ARunStoppedEarlyFailsOnlyWhatNoRecordReaches) {
    Image im = image;
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "DIR2's record taken out" : "undamaged");
        if (hidden) {
            const size_t at = im.Path("DIR2"), length = (uint8_t)im.bytes[at];
            const uint32_t root = im.Get733(im.RootRecord() + 2);
            im.bytes.erase(at, length);
            im.bytes.insert((size_t)(root + 1) * kSector - length, length, '\0');
        }
        Save(im);
        fs::remove(t / "work/Kormilan.log");
        const Result r = RunKormilan({t / "disc.iso", "/1", "--keys", "\\e", "--report", t / "work/r.json"}, t / "work");
        const nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"));
        EXPECT_TRUE(j["stoppedByEsc"].get<bool>());
        EXPECT_EQ(hidden ? 100 : 101, r.code) << r.out;
        std::vector<std::string> lines;
        for (const auto& f : j["failures"]) lines.push_back(f["line"]);
        const std::vector<std::string> expected = {"Malformed : D:\\DIR2\\", "Malformed : D:\\DIR2\\SUB\\"};
        EXPECT_EQ(hidden ? expected : std::vector<std::string>(), lines);
    }
}

// Names holding control characters: shown and logged with '?', never raw on
// stdout, one failure one line.
TEST_F(DamagedImage, ControlCharactersInNamesNeverReachTheOutputRaw) {
    for (const char odd : {'\n', '\r', '\x1b', '\b'}) {
        SCOPED_TRACE((int)odd);
        Image im = image;
        const size_t rec = im.Path("DIR1/A.TXT");
        im.bytes[rec + 33] = odd;   // "A.TXT;1" becomes "?.TXT;1"
        Save(im);
        const Run r = RunOn("/2", Mapfile({im.Get733(rec + 2)}));
        EXPECT_EQ(100, r.result.code);
        EXPECT_EQ(std::vector<std::string>{"Read error : D:\\DIR1\\?.TXT"}, r.lines);
        EXPECT_EQ("Read error : D:\\DIR1\\?.TXT\r\n", r.log);
        EXPECT_EQ(std::string(1, odd) + ".TXT", r.report["failures"][0]["dosPath"].get<std::string>().substr(8));
        for (char c : r.result.out + r.result.err)
            EXPECT_TRUE((uint8_t)c >= 0x20 || c == '\n') << "a raw control character " << (int)c;
        EXPECT_NE(std::string::npos, r.result.out.find("  Read error : D:\\DIR1\\?.TXT   (disc: sector " +
                                                       std::to_string(im.Get733(rec + 2)) +
                                                       " cannot be read (the mapfile marks it unrescued))"))
            << r.result.out;
        const Screen s = LoadScreen(t / "work/s.bin");
        EXPECT_EQ("Read error : D:\\DIR1\\?.TXT", Trimmed(s.Text(3, 20, 75)));
    }
}

// Names that cut to the same 8.3 form: DOS opens the first; the others are
// never read, and the report names each as not tested.
TEST(DamagedImageNames, EntriesNoDosNameReachesAreNotTested) {
    TempDir t;
    for (int i = 1; i <= 3; ++i) WriteFile(t / ("tree/PHOTO_000" + std::to_string(i) + ".JPG"), 3000 * i);
    WriteFile(t / "tree/ALBUMS_2020/A.TXT", 10);
    WriteFile(t / "tree/ALBUMS_2021/B.TXT", 10);
    fs::create_directories(t / "work");
    ASSERT_EQ(0, system(("genisoimage -quiet -iso-level 2 -o '" + t / "disc.iso" + "' '" + t / "tree" + "'").c_str()));
    const Result r = RunKormilan({t / "disc.iso", "/2", "--report", t / "work/r.json"}, t / "work");
    EXPECT_EQ(101, r.code) << r.out;
    const nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"));
    std::set<std::string> untested;
    for (const auto& u : j["notTested"]) {
        EXPECT_EQ("no-dos-name", u["kind"]);
        untested.insert(u["dosPath"].get<std::string>());
    }
    EXPECT_EQ((std::set<std::string>{"D:\\PHOTO_00.JPG", "D:\\ALBUMS_2\\"}), untested);
    EXPECT_NE(std::string::npos, r.out.find("incomplete: 3 entries that no DOS name reaches (and 1 entry below)"))
        << r.out;
    EXPECT_TRUE(j["failures"].empty());
}

// What a run could not reach at all is named, and the status says the test
// is incomplete (101), not failed and not good: a disc whose files are all
// hidden from the primary tree DOS reads (here in its Joliet tree only), a
// tree of more directories than the program's table holds (a host tree, and
// an image of it, whose path table names the directories left out), a
// directory that a walk of DOS's listing takes for "." or "..".
TEST(DamagedImageNames, WhatNoRunCouldReachMakesItIncomplete) {
    TempDir t;
    WriteFile(t / "hidden/A.TXT", 10);
    WriteFile(t / "hidden/SUB/B.TXT", 10);
    // The root and 949 directories fill the table; ZZ, listed last, and
    // what lies below it are left out.
    for (int d = 0; d < 949; ++d) fs::create_directories(t / ("many/S" + std::to_string(d)));
    WriteFile(t / "many/ZZ/LAST.TXT", 4);
    WriteFile(t / "many/ZZ/DEEP/MORE.TXT", 4);
    // A directory whose name begins with a dot, which the walk takes for
    // "." or "..".
    WriteFile(t / "dotted/README.TXT", 10);
    WriteFile(t / "dotted/.CACHE/X.TXT", 10);
    fs::create_directories(t / "work");
    ASSERT_EQ(0, system(("genisoimage -quiet -J -hide A.TXT -hide B.TXT -o '" + t / "hidden.iso" + "' '" +
                         t / "hidden" + "'").c_str()));
    ASSERT_EQ(0, system(("genisoimage -quiet -allow-leading-dots -o '" + t / "dotted.iso" + "' '" +
                         t / "dotted" + "'").c_str()));
    ASSERT_EQ(0, system(("genisoimage -quiet -o '" + t / "many.iso" + "' '" + t / "many" + "'").c_str()));
    struct Case {
        std::string disc, words, kind;
    } cases[] = {
        {t / "hidden.iso", "incomplete: the disc holds no file to test", "nothing-to-test"},
        {t / "many", "incomplete: 2 directories and 2 files beyond the directory table not tested", "beyond-table"},
        {t / "many.iso", "incomplete: 2 directories and 2 files beyond the directory table not tested",
         "beyond-table"},
        {t / "dotted.iso", "incomplete: 1 entry that no DOS name reaches (and 1 entry below)", "no-dos-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const Result r = RunKormilan({c.disc, "/1", "--report", t / "work/r.json"}, t / "work");
        EXPECT_EQ(101, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("Result:       " + c.words + " (exit status 101)")) << r.out;
        EXPECT_EQ("kormilan: the test is " + c.words + "\n", r.err);
        const nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"));
        ASSERT_EQ(1u, j["notTested"].size());
        EXPECT_EQ(c.kind, j["notTested"][0]["kind"]);
        EXPECT_TRUE(j["failures"].empty());
    }
}

// A multi-extent file of 4 GiB or more in an image (a sparse one here): DOS
// sees 4 GiB - 1, the report names it as not wholly tested.
TEST_F(DamagedImage, AFileOfFourGiBInAnImageIsNotWhollyTested) {
    Image im = image;
    const size_t a = im.Path("DIR1/A.TXT"), b = im.Path("DIR1/B.TXT");
    im.bytes[a + 25] = (char)(im.bytes[a + 25] | 0x80);   // more extents follow: B.TXT's
    im.Set733(a + 10, 0xFFFFF800u);
    im.Set733(b + 10, 0x1000u);
    Save(im);
    ASSERT_EQ(0, truncate((t / "disc.iso").c_str(), (off_t)im.Get733(a + 2) * kSector + 0x100001000ll));
    for (const char* level : {"/0", "/1"}) {
        SCOPED_TRACE(level);
        const Run r = RunOn(level);
        EXPECT_EQ(101, r.result.code) << r.result.out;
        EXPECT_TRUE(r.lines.empty()) << r.result.out;
        ASSERT_EQ(1u, r.report["notWhollyTested"].size());
        EXPECT_EQ("D:\\DIR1\\A.TXT", r.report["notWhollyTested"][0]["dosPath"]);
        EXPECT_EQ(0xFFFFF800ull + 0x1000u, r.report["notWhollyTested"][0]["bytes"].get<uint64_t>());
        EXPECT_EQ(files - 1, r.report["counts"]["files"]);
    }
}

}  // namespace
