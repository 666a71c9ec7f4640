// A multi-session disc in an optical drive, over a fake drive that holds a
// disc of two sessions made by genisoimage: the drive shows the session the
// kernel says is its last (its tree, label and sectors, and a note of which
// session it is), the runner's label of a mounted disc is the same
// session's, a disc of one session and a drive that cannot tell show the
// first, and a last session whose descriptor cannot be read is a drive
// without a readable disc, never the first session instead.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/discs/source/disc_source.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/iso9660/iso_sessions.h"
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/sectors/sector_size.h"
#include "tests/fake_drive.h"
#include "tests/session_disc_maker.h"
#include "tests/test_support.h"

namespace {


struct DriveSessions : ::testing::Test {
    std::string work;
    SessionDisc disc;
    std::shared_ptr<FakeDrive> fake = std::make_shared<FakeDrive>();

    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-sessions-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        work = tmpl;
        PutHostFile(work + "/s1/FIRST.TXT", std::string(5000, 'f'));
        PutHostFile(work + "/s1/KEPT.TXT", std::string(3000, 'k'));
        PutHostFile(work + "/s2/SECOND.TXT", std::string(7000, 's'));
        std::string why;
        ASSERT_TRUE(MakeSessionDisc(work, &disc, &why)) << why;
        // The disc in the drive, whose gap between the sessions no read gets through.
        fake->disc = disc.bytes;
        for (uint32_t s = disc.firstEnd; s < disc.secondStart; ++s) fake->bad.insert(s);
        fake->lastSession = (int32_t)disc.secondStart;
        fake->xa = true;
    }
    void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + work + "'").c_str())); }

    std::unique_ptr<IsoDisc> Serve() {
        std::string error;
        std::unique_ptr<IsoDisc> d = OpenIsoDeviceDisc(fake->path, fake, &error);
        EXPECT_NE(nullptr, d) << error;
        return d;
    }
    // The root's entries as "NAME size", in the disc's order.
    static std::vector<std::string> Root(IsoDisc& d) {
        std::vector<std::string> out;
        EXPECT_FALSE(d.Listing(0).Failed());
        for (int32_t n : d.Children(0)) out.push_back(d.Nodes()[n].name + " " + std::to_string(d.Nodes()[n].size));
        return out;
    }
    static std::string ReadFile(IsoDisc& d, const std::string& path) {
        DiscFile f;
        const int32_t node = d.Find(path);
        EXPECT_LE(0, node) << path;
        if (node < 0 || d.Open(node, DiscAccess::Read, &f).Failed()) return "(cannot open)";
        std::string bytes(d.Nodes()[node].size, '\0');
        uint32_t got = 0;
        const DiscAnswer a = d.Read(f, 0, (uint8_t*)&bytes[0], (uint32_t)bytes.size(), &got);
        f.Release();
        return a.Failed() ? "(cannot read)" : bytes.substr(0, got);
    }
    static const DiscNote* NoteOf(const IsoDisc& d, DiscNoteKind kind) {
        for (const DiscNote& n : d.Notes())
            if (n.kind == kind) return &n;
        return nullptr;
    }
};

// The last session: its tree, which keeps a file of the first session and
// reads it where the first session wrote it; its label; its sectors, the
// disc's all, and its own volume descriptors; a note naming the session
// served, in the same words as an image's. The drive is never asked for the first session's descriptor nor
// for a sector between the sessions.
TEST_F(DriveSessions, ADriveShowsItsDiscsLastSession) {
    std::unique_ptr<IsoDisc> d = Serve();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->Ready());
    EXPECT_EQ("SECOND", d->VolumeLabel());
    EXPECT_EQ((std::vector<std::string>{"FIRST.TXT 5000", "KEPT.TXT 3000", "SECOND.TXT 7000"}), Root(*d));
    EXPECT_TRUE(std::string(3000, 'k') == ReadFile(*d, "KEPT.TXT"));
    EXPECT_TRUE(std::string(7000, 's') == ReadFile(*d, "SECOND.TXT"));
    EXPECT_EQ(disc.bytes.size() / kSector, d->SectorCount());
    const DiscNote* session = NoteOf(*d, DiscNoteKind::Session);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(0, session->node);
    EXPECT_EQ(SessionServed(0, 0, disc.secondStart), session->detail);
    EXPECT_EQ("last session (from sector " + std::to_string(disc.secondStart) + ")", session->detail);
    EXPECT_EQ(1u, d->Notes().size()) << d->Notes().back().detail;
    // Its own descriptors, for the disc map: primary and terminator at least.
    const std::vector<DiscExtent> structures = d->VolumeExtents();
    ASSERT_FALSE(structures.empty());
    EXPECT_EQ(disc.secondStart + 16, structures[0].lsn);
    EXPECT_LE(2 * kSector, structures[0].bytes);
    EXPECT_EQ(0u, fake->touches.count(16));
    for (uint32_t s = disc.firstEnd; s < disc.secondStart; ++s) ASSERT_EQ(0u, fake->touches.count(s)) << s;
    d.reset();
    EXPECT_EQ(0, fake->openNow);

    // The label the runner gives the disc when the kernel has it mounted.
    std::string label;
    ASSERT_TRUE(ReadIsoLabel(fake->path, true, fake, &label));
    EXPECT_EQ("SECOND", label);
}

// Where the drive shows the first session: a disc of one session, and a
// drive that cannot tell where a later one begins (an old drive, a failed
// answer), which shows the first session of a disc of two. Nothing is said
// of sessions then, as for an image of one.
TEST_F(DriveSessions, ADriveThatShowsOneSessionShowsTheFirst) {
    struct Case {
        const char* name;
        bool oneSession;
        int sessionError;
    };
    const Case cases[] = {
        {"a disc of one session", true, 0},
        {"a drive that cannot tell", false, ENOSYS},
        {"a drive whose answer fails", false, EIO},
    };
    const std::string both = fake->disc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<FakeDrive>();
        fake->disc = c.oneSession ? disc.firstOnly : both;
        fake->xa = true;
        fake->sessionError = c.sessionError;
        std::unique_ptr<IsoDisc> d = Serve();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ("FIRST", d->VolumeLabel());
        EXPECT_EQ((std::vector<std::string>{"FIRST.TXT 5000", "KEPT.TXT 3000"}), Root(*d));
        EXPECT_TRUE(std::string(5000, 'f') == ReadFile(*d, "FIRST.TXT"));
        EXPECT_EQ(disc.firstEnd, d->SectorCount());
        EXPECT_TRUE(d->Notes().empty());
        EXPECT_EQ(1u, fake->sessionAsks);
        std::string label;
        ASSERT_TRUE(ReadIsoLabel(fake->path, true, fake, &label));
        EXPECT_EQ("FIRST", label);
    }
}

// The last session's descriptor cannot be read, or there is none where the
// drive says the session begins: the drive holds no readable disc, named
// with the sector, and no label; the first session, whole on the disc, is
// not shown instead (nor its descriptor read).
TEST_F(DriveSessions, ALastSessionWithoutItsDescriptorIsNoReadableDisc) {
    const uint32_t at = disc.secondStart + 16;
    struct Case {
        const char* name;
        bool unreadable;   // else blank
        int error;
        std::string detail;
    };
    const Case cases[] = {
        {"its descriptor unreadable", true, EIO,
         "the volume descriptor (sector " + std::to_string(at) + ") cannot be read"},
        {"no descriptor there", false, 0,
         "the disc holds no ISO 9660 volume (no primary volume descriptor in sector " + std::to_string(at) + ")"},
    };
    const std::string both = fake->disc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->disc = both;
        fake->bad.clear();
        fake->touches.clear();
        if (c.unreadable)
            fake->bad.insert(at);
        else
            memset(&fake->disc[(size_t)at * kSector], 0, kSector);
        std::unique_ptr<IsoDisc> d = Serve();
        ASSERT_NE(nullptr, d);
        EXPECT_FALSE(d->Ready());
        EXPECT_FALSE(d->HasLabel());
        ASSERT_EQ(1u, d->Notes().size());
        EXPECT_EQ(DiscNoteKind::NoDisc, d->Notes()[0].kind);
        EXPECT_EQ(c.error, d->Notes()[0].error);
        EXPECT_EQ(c.detail, d->Notes()[0].detail);
        EXPECT_EQ(0u, fake->touches.count(16));
        std::string label = "unchanged";
        EXPECT_FALSE(ReadIsoLabel(fake->path, true, fake, &label));
        EXPECT_EQ("unchanged", label);
    }
}

}  // namespace
