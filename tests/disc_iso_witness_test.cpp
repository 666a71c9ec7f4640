// An ISO 9660 disc's path table against its tree (IsoDisc::CheckWhole), on
// no emulated PC: an image made by genisoimage, walked whole or only in
// part as a run that stopped early leaves it, then damaged. What it reads
// (each directory's sectors at most once more, none when the walk read them
// all), what it notes (each directory the table names that no record
// reaches, on the entry of its path where there is one), and what it leaves
// unjudged.
#include <gtest/gtest.h>

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/sectors/sector_size.h"
#include "tests/test_support.h"

namespace {


// What the sectors beneath a disc met: the reads of each sector, and those
// that cannot be read.
struct Reads {
    std::map<uint32_t, int> count;
    std::set<uint32_t> bad;
};

class CountedSectors : public SectorReader {
public:
    CountedSectors(std::unique_ptr<SectorReader> under, std::shared_ptr<Reads> reads)
        : under_(std::move(under)), reads_(std::move(reads)) {}
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
        bool bad = false;
        for (uint32_t s = lsn; s < lsn + count; ++s) {
            ++reads_->count[s];
            bad |= reads_->bad.count(s) != 0;
        }
        return !bad && under_->Read(lsn, count, dst);
    }

private:
    std::unique_ptr<SectorReader> under_;
    std::shared_ptr<Reads> reads_;
};

// Every directory listed, as a walk of the whole tree lists them.
void ListAll(DiscSource& disc, int32_t dir = 0) {
    const std::vector<int32_t> children = disc.Children(dir);
    for (int32_t c : children)
        if (disc.Nodes()[c].IsDir()) ListAll(disc, c);
}

std::vector<const DiscNote*> NotesOf(const DiscSource& disc, DiscNoteKind kind) {
    std::vector<const DiscNote*> out;
    for (const DiscNote& n : disc.Notes())
        if (n.kind == kind) out.push_back(&n);
    return out;
}

// The image: DIR1, DIR2 holding SUB, DIR3 holding DEEP, and EMPTY
// (NestedImage).
struct IsoWitness : ::testing::Test {
    ScratchDir t;
    std::string image;
    std::map<std::string, uint32_t> lsn;   // each directory's first sector
    uint32_t tableL = 0, tableM = 0;
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();

    void SetUp() override {
        ASSERT_FALSE(t.path.empty());
        image = NestedImage(t.path);
        ASSERT_FALSE(image.empty());
        iso9660_t* iso = iso9660_open((t / "disc.iso").c_str());
        ASSERT_NE(nullptr, iso);
        for (const char* d : {"/", "/DIR1", "/DIR2", "/DIR2/SUB", "/DIR3", "/DIR3/DEEP", "/EMPTY"}) {
            iso9660_stat_t* st = iso9660_ifs_stat(iso, d);
            ASSERT_NE(nullptr, st) << d;
            lsn[d] = (uint32_t)st->lsn;
            iso9660_stat_free(st);
        }
        iso9660_pvd_t pvd;
        ASSERT_TRUE(iso9660_ifs_read_pvd(iso, &pvd));
        tableL = (uint32_t)from_731(pvd.type_l_path_table);
        tableM = (uint32_t)from_732(pvd.type_m_path_table);
        iso9660_close(iso);
    }

    // Where the record of name lies in the directory at sector dir.
    size_t RecordOf(uint32_t dir, const std::string& name) const {
        const size_t at = (size_t)dir * kSector;
        for (size_t off = 0; off < kSector && image[at + off] != 0; off += (uint8_t)image[at + off])
            if (image.compare(at + off + 33, name.size(), name) == 0 && (uint8_t)image[at + off + 32] == name.size())
                return at + off;
        ADD_FAILURE() << name << " not in sector " << dir;
        return 0;
    }
    void Set733(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = image[at + 7 - i] = (char)(v >> (8 * i));
    }
    // The record of name taken out of the root, those after it moved up,
    // as a tool that lost it would write the directory.
    void RemoveFromRoot(const std::string& name) {
        const size_t at = RecordOf(lsn["/"], name), end = (size_t)lsn["/"] * kSector + kSector;
        const size_t length = (uint8_t)image[at];
        image.erase(at, length);
        image.insert(end - length, length, '\0');
    }

    // The disc of the image as it is now, its reads counted.
    std::unique_ptr<IsoDisc> Disc() {
        PutHostFile(t / "disc.iso", image);
        IsoVolume v = OpenIsoVolume(OpenInput(t / "disc.iso", InputKind::FileOrDevice), nullptr, nullptr);
        EXPECT_EQ(IsoVolume::State::Volume, v.state);
        v.sectors.reset(new CountedSectors(std::move(v.sectors), reads));
        return std::unique_ptr<IsoDisc>(new IsoDisc(std::move(v)));
    }
    // The sectors read since the last call, each with its count.
    std::map<uint32_t, int> Read() {
        std::map<uint32_t, int> r = reads->count;
        reads->count.clear();
        return r;
    }
};

TEST_F(IsoWitness, AfterAWholeWalkOnlyThePathTableIsRead) {
    std::unique_ptr<IsoDisc> disc = Disc();
    ListAll(*disc);
    Read();
    disc->CheckWhole();
    EXPECT_TRUE(disc->Notes().empty());
    EXPECT_EQ((std::map<uint32_t, int>{{tableL, 1}}), Read());
    disc->CheckWhole();   // once
    EXPECT_TRUE(Read().empty());
}

// A run stopped after the root (Esc): the directories it did not list are
// read from their records, without entries made of them, each once, and
// only those the table names as a parent of one not met.
TEST_F(IsoWitness, AWalkStoppedEarlyIsFinishedFromTheRecords) {
    std::unique_ptr<IsoDisc> disc = Disc();
    disc->Children(0);
    const size_t entries = disc->Nodes().size();
    Read();
    disc->CheckWhole();
    EXPECT_TRUE(disc->Notes().empty());
    EXPECT_EQ((std::map<uint32_t, int>{{tableL, 1}, {lsn["/DIR2"], 1}, {lsn["/DIR3"], 1}}), Read());
    EXPECT_EQ(entries, disc->Nodes().size());
    EXPECT_FALSE(disc->Nodes()[disc->Find("DIR2")].listed);
}

// DIR2's record taken out of the root: neither DIR2 nor SUB is reached.
// With the run stopped after the root, every other directory is read once
// to be sure no record elsewhere leads to them.
TEST_F(IsoWitness, ADirectoryNoRecordReachesIsNamedByTheTablesPath) {
    RemoveFromRoot("DIR2");
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the tree walked whole" : "the walk stopped after the root");
        std::unique_ptr<IsoDisc> disc = Disc();
        if (whole) ListAll(*disc);
        else disc->Children(0);
        Read();
        disc->CheckWhole();
        const std::vector<const DiscNote*> notes = NotesOf(*disc, DiscNoteKind::Unreached);
        ASSERT_EQ(2u, notes.size());
        ASSERT_EQ(2u, disc->Notes().size());
        EXPECT_EQ("DIR2", notes[0]->path);
        EXPECT_EQ("DIR2\\SUB", notes[1]->path);
        for (const DiscNote* n : notes) EXPECT_EQ(-1, n->node);
        EXPECT_EQ(lsn["/DIR2"], notes[0]->firstSector);
        EXPECT_EQ("the type-L path table names it at sector " + std::to_string(lsn["/DIR2/SUB"]) +
                      ", where no directory record of the tree leads: nothing in it is seen",
                  notes[1]->detail);
        std::map<uint32_t, int> expected = {{tableL, 1}};
        if (!whole)
            for (const char* d : {"/DIR1", "/DIR3", "/DIR3/DEEP", "/EMPTY"}) expected[lsn[d]] = 1;
        EXPECT_EQ(expected, Read());
    }
}

// A record that still names the directory but no longer leads to it, or
// one the listing passes over: the note is on the entry of the table's path
// where there is one.
TEST_F(IsoWitness, TheEntryOfTheTablesPathCarriesTheNote) {
    struct Case {
        const char* name;
        std::function<void(IsoWitness&)> damage;
        std::string path;
        bool entry;   // whether an entry has the path
    } cases[] = {
        {"DIR2's record leading to SUB",
         [](IsoWitness& w) { w.Set733(w.RecordOf(w.lsn["/"], "DIR2") + 2, w.lsn["/DIR2/SUB"]); }, "DIR2", true},
        {"DIR1's record a file's", [](IsoWitness& w) { w.image[w.RecordOf(w.lsn["/"], "DIR1") + 25] = 0; }, "DIR1",
         true},
        {"DEEP's record an associated file's",
         [](IsoWitness& w) { w.image[w.RecordOf(w.lsn["/DIR3"], "DEEP") + 25] |= 4; }, "DIR3\\DEEP", false},
    };
    const std::string good = image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image = good;
        c.damage(*this);
        std::unique_ptr<IsoDisc> disc = Disc();
        ListAll(*disc);
        disc->CheckWhole();
        const std::vector<const DiscNote*> notes = NotesOf(*disc, DiscNoteKind::Unreached);
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(c.path, notes[0]->path);
        EXPECT_EQ(disc->Find(c.path), notes[0]->node);
        EXPECT_EQ(c.entry, notes[0]->node > 0);
    }
}

// A directory the run did not list whose sector cannot be read: what the
// table names beneath it is not judged. Listed by the run, it is a failure
// of its own, and what it hides is named.
TEST_F(IsoWitness, WhatCouldNotBeReadIsJudgedOnlyWhereTheRunListedIt) {
    reads->bad.insert(lsn["/DIR3"]);
    std::unique_ptr<IsoDisc> stopped = Disc();
    stopped->Children(0);
    stopped->CheckWhole();
    EXPECT_TRUE(stopped->Notes().empty());

    std::unique_ptr<IsoDisc> walked = Disc();
    ListAll(*walked);
    walked->CheckWhole();
    ASSERT_EQ(1u, NotesOf(*walked, DiscNoteKind::Unreadable).size());
    EXPECT_EQ(walked->Find("DIR3"), NotesOf(*walked, DiscNoteKind::Unreadable)[0]->node);
    const std::vector<const DiscNote*> unreached = NotesOf(*walked, DiscNoteKind::Unreached);
    ASSERT_EQ(1u, unreached.size());
    EXPECT_EQ("DIR3\\DEEP", unreached[0]->path);
}

// A type-L table that cannot be read: noted, and the type-M one is the
// witness in its place; with neither, the tree is not judged.
TEST_F(IsoWitness, ThePathTableThatCannotBeReadIsNoted) {
    RemoveFromRoot("DIR2");
    reads->bad.insert(tableL);
    std::unique_ptr<IsoDisc> disc = Disc();
    ListAll(*disc);
    disc->CheckWhole();
    ASSERT_EQ(1u, NotesOf(*disc, DiscNoteKind::PathTable).size());
    const DiscNote& table = *NotesOf(*disc, DiscNoteKind::PathTable)[0];
    EXPECT_EQ(0, table.node);
    EXPECT_EQ(EIO, table.error);
    EXPECT_NE(std::string::npos, table.detail.find("the type-M one (sector " + std::to_string(tableM) +
                                                   ") was read in its place"))
        << table.detail;
    const std::vector<const DiscNote*> unreached = NotesOf(*disc, DiscNoteKind::Unreached);
    ASSERT_EQ(2u, unreached.size());
    EXPECT_EQ(0u, unreached[0]->detail.find("the type-M path table names it")) << unreached[0]->detail;

    reads->bad.insert(tableM);
    std::unique_ptr<IsoDisc> neither = Disc();
    ListAll(*neither);
    neither->CheckWhole();
    ASSERT_EQ(1u, neither->Notes().size());
    EXPECT_EQ(DiscNoteKind::PathTable, neither->Notes()[0].kind);
}

}  // namespace
