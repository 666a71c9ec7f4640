// The path table reader on images made by genisoimage and xorriso, judged
// by isoinfo's reading of the same table, and the disc of each image, whose
// tree the table witnesses, finding nothing wrong; and the reader on their
// tables damaged: each rule of a sound table broken in turn, a table that
// cannot be read, and which of the two tables is used when one is not sound.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/iso9660/iso_path_table.h"
#include "platform/discs/sectors/sector_size.h"
#include "tests/session_disc_maker.h"
#include "tests/test_support.h"

namespace {


// An image in memory, read as a disc's sectors; those in bad cannot be read.
class MemorySectors : public SectorReader {
public:
    explicit MemorySectors(const std::string& image) : bytes(image) {}
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
        for (uint32_t s = lsn; s < lsn + count; ++s)
            if (bad.count(s) || (uint64_t)(s + 1) * kSector > bytes.size()) return false;
        memcpy(dst, &bytes[(size_t)lsn * kSector], (size_t)count * kSector);
        return true;
    }
    bool Unrescued(uint32_t lsn) const override { return bad.count(lsn) != 0; }
    std::string bytes;
    std::set<uint32_t> bad;
};

uint32_t Get731(const std::string& b, size_t at) {
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 | (uint32_t)(uint8_t)b[at + 3] << 24;
}
void Set731(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (8 * i));
}
void Set733(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = b[at + 7 - i] = (char)(v >> (8 * i));
}

// The table of the session whose descriptor is at sector pvd of image.
PathTable TableOf(MemorySectors& disc, uint32_t pvd = 16) {
    const size_t p = (size_t)pvd * kSector;
    uint32_t m = 0;
    for (int i = 0; i < 4; ++i) m = m << 8 | (uint8_t)disc.bytes[p + 148 + i];
    return ReadPathTable(disc, disc.bytes.size() / kSector, Get731(disc.bytes, p + 140), m,
                         Get731(disc.bytes, p + 132));
}

// isoinfo's reading of the table (of the session from sector `session`):
// each entry as "parent extent name".
std::vector<std::string> IsoinfoTable(const std::string& image, uint32_t session) {
    std::vector<std::string> lines;
    const std::string command = "isoinfo -p " + (session ? "-T " + std::to_string(session) + " " : std::string()) +
                                "-i '" + image + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        unsigned number, parent, extent;
        int used = 0;
        if (sscanf(line, " %u: %u %x %n", &number, &parent, &extent, &used) != 3) continue;
        std::string name = line + used;
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        lines.push_back(std::to_string(parent) + " " + std::to_string(extent) + " " + name);
    }
    pclose(p);
    return lines;
}

// What the check of the tree against its table notes on the disc of the
// image, once the tree is walked (whole, or only its root, as a run stopped
// early walks it).
std::vector<std::string> NotesOfCheck(const std::string& image, bool whole) {
    std::string error;
    std::unique_ptr<IsoDisc> disc = OpenIsoDisc(image, "", &error);
    if (!disc) return {"not opened: " + error};
    std::vector<int32_t> todo = {0};
    while (!todo.empty()) {
        const int32_t dir = todo.back();
        todo.pop_back();
        for (int32_t c : disc->Children(dir))
            if (whole && disc->Nodes()[c].IsDir()) todo.push_back(c);
    }
    const size_t before = disc->Notes().size();
    disc->CheckWhole();
    std::vector<std::string> notes;
    for (size_t k = before; k < disc->Notes().size(); ++k) {
        const DiscNote& n = disc->Notes()[k];
        notes.push_back((n.node >= 0 ? disc->PathOf(n.node) : n.path) + ": " + n.detail);
    }
    return notes;
}

std::vector<std::string> Lines(const PathTable& t) {
    std::vector<std::string> lines;
    for (const PathTableDir& d : t.dirs) lines.push_back(std::to_string(d.parent + 1) + " " + std::to_string(d.lsn) + " " + d.name);
    return lines;
}

// A tree of what makes path tables differ: names that sort by their
// blanks, lower case and odd characters, directories deeper than eight
// levels (relocated under Rock Ridge), empty ones, and hundreds of them.
void MakeTree(const std::string& root) {
    for (const char* name : {"a", "A_B", "ab", "AB0", "ab_", "a.b", "long_directory_name_here_abc",
                             "long_directory_name_here_abd", "Mixed Case", "zz", "0dir", "_x"})
        PutHostFile(root + "/" + name + "/f.txt", "x");
    std::string deep = root + "/deep";
    for (int i = 0; i < 12; ++i) deep += "/level" + std::to_string(10 + i);
    PutHostFile(deep + "/deepfile.txt", "d");
    for (int i = 0; i < 300; ++i) {
        const std::string d = root + "/many/d" + std::to_string(100 + i);
        PutHostFile(d + (i % 7 ? "/f" : "/sub/f"), "m");
    }
    // Two chains moved for depth: xorriso writes the relocation directory's
    // entries in an order of its own, not by name.
    PutHostFile(root + "/c1/c2/c3/c4/c5/c6/c7/c8/c9/c10/c11/chain.txt", "c");
    PutHostFile(root + "/b/c/d/e/f/g/h/i/j/other.txt", "o");
    PutHostFile(root + "/empty/e1/e2/.keep", "");
    remove((root + "/empty/e1/e2/.keep").c_str());
}

TEST(IsoPathTable, ImagesTheToolsMakeAreReadAsIsoinfoReadsThem) {
    ScratchDir t;
    ASSERT_FALSE(t.path.empty());
    MakeTree(t / "tree");
    const std::vector<std::string> makers = {
        "genisoimage -quiet",
        "genisoimage -quiet -R",
        "genisoimage -quiet -J",
        "genisoimage -quiet -R -J",
        "genisoimage -quiet -D",
        "genisoimage -quiet -r -J -D",
        "genisoimage -quiet -iso-level 4",
        "genisoimage -quiet -relaxed-filenames -allow-lowercase -D",
        "xorrisofs -quiet",
        "xorrisofs -quiet -R -J",
        "xorrisofs -quiet -R -rr_reloc_dir rr_moved",
        "xorrisofs -quiet -D -iso-level 3",
        "xorrisofs -quiet -allow-lowercase -relaxed-filenames",
    };
    for (const std::string& maker : makers) {
        SCOPED_TRACE(maker);
        ASSERT_EQ(0, system((maker + " -o '" + t / "disc.iso" + "' '" + t / "tree" + "' 2>/dev/null").c_str()));
        MemorySectors disc(HostFileBytes(t / "disc.iso"));
        const PathTable table = TableOf(disc);
        EXPECT_EQ('L', table.type);
        EXPECT_EQ("", table.fault);
        const std::vector<std::string> expected = IsoinfoTable(t / "disc.iso", 0);
        EXPECT_GT(expected.size(), 330u);
        EXPECT_EQ(expected, Lines(table));
        for (const bool whole : {true, false}) EXPECT_EQ(std::vector<std::string>(), NotesOfCheck(t / "disc.iso", whole));
    }
    // genisoimage without -D leaves out what lies deeper than eight
    // levels; with Rock Ridge it relocates it into RR_MOVED.
    ASSERT_EQ(0, system(("genisoimage -quiet -R -o '" + t / "disc.iso" + "' '" + t / "tree" + "'").c_str()));
    MemorySectors relocated(HostFileBytes(t / "disc.iso"));
    bool moved = false;
    for (const PathTableDir& d : TableOf(relocated).dirs) moved |= d.name == "RR_MOVED";
    EXPECT_TRUE(moved);
}

TEST(IsoPathTable, TheLastSessionsTableIsReadAsIsoinfoReadsIt) {
    ScratchDir t;
    ASSERT_FALSE(t.path.empty());
    PutHostFile(t / "s1/A/ONE.TXT", "1");
    PutHostFile(t / "s1/A/DEEPER/TWO.TXT", "2");
    PutHostFile(t / "s2/B/C/THREE.TXT", "3");
    SessionDisc disc;
    std::string why;
    ASSERT_TRUE(MakeSessionDisc(t.path, &disc, &why)) << why;
    PutHostFile(t / "two.iso", disc.bytes);
    MemorySectors sectors(disc.bytes);
    const PathTable table = TableOf(sectors, disc.secondStart + 16);
    EXPECT_EQ('L', table.type);
    EXPECT_EQ("", table.fault);
    EXPECT_EQ(IsoinfoTable(t / "two.iso", disc.secondStart), Lines(table));
    EXPECT_EQ(5u, table.dirs.size());   // the root, A, A/DEEPER, B, B/C: both sessions' trees
    for (const bool whole : {true, false}) EXPECT_EQ(std::vector<std::string>(), NotesOfCheck(t / "two.iso", whole));
}

// The table of a small image: the root, DIR1, DIR2, DIR3, DIR2/SUB and
// DIR3/ABC, the last name of an odd length.
struct IsoPathTableDamage : ::testing::Test {
    ScratchDir t;
    std::string image;
    size_t pvd = 16 * kSector, l = 0, m = 0;
    std::vector<size_t> entry;   // where each entry of the type-L table begins

    void SetUp() override {
        ASSERT_FALSE(t.path.empty());
        PutHostFile(t / "tree/DIR1/A.TXT", "a");
        PutHostFile(t / "tree/DIR2/SUB/B.TXT", "b");
        PutHostFile(t / "tree/DIR3/ABC/C.TXT", "c");
        ASSERT_EQ(0, system(("genisoimage -quiet -o '" + t / "disc.iso" + "' '" + t / "tree" + "'").c_str()));
        image = HostFileBytes(t / "disc.iso");
        l = (size_t)Get731(image, pvd + 140) * kSector;
        for (int i = 0; i < 4; ++i) m = m << 8 | (uint8_t)image[pvd + 148 + i];
        m *= kSector;
        for (size_t off = 0; off < Get731(image, pvd + 132); off += 8 + (uint8_t)image[l + off] + ((uint8_t)image[l + off] & 1))
            entry.push_back(l + off);
        ASSERT_EQ(6u, entry.size());
    }
    uint32_t Sectors() const { return (uint32_t)(image.size() / kSector); }
};

TEST_F(IsoPathTableDamage, TheUndamagedTableIsTheTypeL) {
    MemorySectors disc(image);
    const PathTable table = TableOf(disc);
    EXPECT_EQ('L', table.type);
    EXPECT_EQ("", table.fault);
    ASSERT_EQ(6u, table.dirs.size());
    EXPECT_EQ("DIR2\\SUB", PathTablePath(table.dirs, 4));
    EXPECT_EQ("DIR3\\ABC", PathTablePath(table.dirs, 5));
    EXPECT_EQ("", PathTablePath(table.dirs, 0));
}

// Each rule broken in the type-L table alone: the type-M one is read in its
// place, and the fault says what was wrong, where.
TEST_F(IsoPathTableDamage, AMalformedTypeLTableGivesWayToTheTypeM) {
    struct Case {
        const char* name;
        std::function<void(IsoPathTableDamage&, std::string&)> damage;
        std::string fault;
    };
    const uint32_t sectors = Sectors();
    const std::vector<Case> cases = {
        {"a parent beyond the entries before it", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[4] + 6] = 9; },
         "entry 5 (SUB) names parent 9, not an entry before it"},
        {"a parent of 0", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[4] + 6] = 0; },
         "entry 5 (SUB) names parent 0, not an entry before it"},
        {"its own parent", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[4] + 6] = 5; },
         "entry 5 (SUB) names parent 5, not an entry before it"},
        {"a parent's number falling", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[5] + 6] = 2; },
         "entry 6 (ABC) of parent 2 stands after entry 5 (SUB) of parent 3: out of order"},
        {"a name twice in one directory", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[2] + 11] = '1'; },
         "entry 3 (DIR1) of parent 1 names a directory entry 2 names already"},
        {"an extent past the disc's end",
         [](IsoPathTableDamage& d, std::string& im) { Set731(im, d.entry[1] + 2, 0x7FFFFF); },
         "entry 2 (DIR1) places its directory at sector 8388607, past the disc's end (" + std::to_string(sectors) +
             " sectors)"},
        {"an extent in the system area", [](IsoPathTableDamage& d, std::string& im) { Set731(im, d.entry[3] + 2, 5); },
         "entry 4 (DIR3) places its directory at sector 5, within the system area or the volume descriptor"},
        {"the root's extent at the volume descriptor",
         [](IsoPathTableDamage& d, std::string& im) { Set731(im, d.entry[0] + 2, 16); },
         "the root's entry places its directory at sector 16, within the system area or the volume descriptor"},
        {"a root entry that is no root's", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[0] + 8] = 'X'; },
         "its first entry is not the root's (a name of one byte 0, its own parent)"},
        {"a name of length 0", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[2]] = 0; },
         "entry 3 at byte 22 has no name"},
        {"a name running past the table", [](IsoPathTableDamage& d, std::string& im) { im[d.entry[5]] = 100; },
         "entry 6 at byte 58 runs past the 70 bytes the volume descriptor gives"},
        {"the table at sector 0", [](IsoPathTableDamage& d, std::string& im) { Set731(im, d.pvd + 140, 0); },
         "it begins at sector 0, within the system area or the volume descriptor"},
        {"the table past the disc's end", [](IsoPathTableDamage& d, std::string& im) { Set731(im, d.pvd + 140, 1000000); },
         "it runs past the disc's end (1 sector from sector 1000000, on a disc of " + std::to_string(sectors) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySectors disc(image);
        c.damage(*this, disc.bytes);
        const PathTable table = TableOf(disc);
        EXPECT_EQ('M', table.type);
        EXPECT_EQ(6u, table.dirs.size());
        EXPECT_FALSE(table.unreadable);
        const std::string where = c.fault.compare(0, 3, "it ") == 0
                                      ? "the type-L path table (sector " + std::to_string(Get731(disc.bytes, pvd + 140))
                                      : "the type-L path table (sector " + std::to_string(l / kSector);
        EXPECT_EQ(where + ", 70 bytes) is malformed: " + c.fault + "; the type-M one (sector " +
                      std::to_string(m / kSector) + ") was read in its place",
                  table.fault);
    }
}

// The size the volume descriptor gives is both tables': a wrong one leaves
// neither, as does damage to both. A last name of odd length may end the
// table without its pad byte.
TEST_F(IsoPathTableDamage, ASizeNotTheTablesLeavesNoTable) {
    struct Case {
        int by;   // added to the size
        std::string fault;
    } cases[] = {
        {2, "its entries end at byte 70, short of the 72 bytes the volume descriptor gives"},
        {-4, "entry 6 at byte 58 runs past the 66 bytes the volume descriptor gives"},
        {-70, "the volume descriptor gives it no bytes"},
        {17301240 - 70 + 1, "the volume descriptor gives it 17301241 bytes, more than the entries of 65,535 "
                            "directories take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        MemorySectors disc(image);
        Set733(disc.bytes, pvd + 132, (uint32_t)(70 + c.by));
        const PathTable table = TableOf(disc);
        EXPECT_EQ(0, table.type);
        EXPECT_TRUE(table.dirs.empty());
        EXPECT_NE(std::string::npos, table.fault.find("is malformed: " + c.fault + "; the type-M one")) << table.fault;
        EXPECT_NE(std::string::npos, table.fault.find(") is malformed: " + c.fault +
                                                      ": no path table tells which directories the tree holds"))
            << table.fault;
    }
    MemorySectors unpadded(image);
    Set733(unpadded.bytes, pvd + 132, 69);
    EXPECT_EQ('L', TableOf(unpadded).type);
    EXPECT_EQ("", TableOf(unpadded).fault);
}

// A table's sector that cannot be read (a rescue that missed it): the other
// table in its place, or none.
TEST_F(IsoPathTableDamage, AnUnreadableTableGivesWayToTheOther) {
    MemorySectors disc(image);
    disc.bad.insert((uint32_t)(l / kSector));
    PathTable table = TableOf(disc);
    EXPECT_EQ('M', table.type);
    EXPECT_TRUE(table.unreadable);
    EXPECT_EQ("the type-L path table (sector " + std::to_string(l / kSector) + ", 70 bytes) cannot be read: sector " +
                  std::to_string(l / kSector) + " cannot be read (the mapfile marks it unrescued); the type-M one (sector " +
                  std::to_string(m / kSector) + ") was read in its place",
              table.fault);
    disc.bad.insert((uint32_t)(m / kSector));
    table = TableOf(disc);
    EXPECT_EQ(0, table.type);
    EXPECT_TRUE(table.dirs.empty());
    EXPECT_NE(std::string::npos, table.fault.find("; the type-M one (sector " + std::to_string(m / kSector) +
                                                  ") cannot be read: sector " + std::to_string(m / kSector)))
        << table.fault;
    // The type-M one malformed and the type-L one unreadable.
    MemorySectors both(image);
    both.bad.insert((uint32_t)(l / kSector));
    both.bytes[m + (entry[4] - l) + 7] = 9;   // SUB's parent, big-endian
    table = TableOf(both);
    EXPECT_EQ(0, table.type);
    EXPECT_NE(std::string::npos, table.fault.find("the type-M one (sector " + std::to_string(m / kSector) +
                                                  ") is malformed: entry 5 (SUB) names parent 9"))
        << table.fault;
}

// A path longer than the bound keeps the names nearest the directory.
TEST(IsoPathTablePath, ALongPathKeepsItsLastNames) {
    std::vector<PathTableDir> dirs(1);
    for (uint32_t i = 1; i <= 200; ++i) dirs.push_back(PathTableDir{20 + i, i - 1, "LEVEL" + std::to_string(100 + i)});
    const std::string path = PathTablePath(dirs, 200);
    EXPECT_LE(path.size(), kPathTablePathMost + 4);
    EXPECT_EQ("...\\", path.substr(0, 4));
    EXPECT_EQ("\\LEVEL299\\LEVEL300", path.substr(path.size() - 18));
    EXPECT_EQ("LEVEL101\\LEVEL102", PathTablePath(dirs, 2));
}

}  // namespace
