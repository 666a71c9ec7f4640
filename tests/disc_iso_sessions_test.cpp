// The session finder on discs made of descriptors placed here: one session,
// two and three, the volume space as writers give it (covering the sessions
// before, or the session alone), a gap the copy could not read, and
// descriptors that are no later session's.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "platform/discs/iso9660/iso_sessions.h"
#include "platform/discs/sectors/sector_size.h"

namespace {


// A disc in memory; sectors in bad cannot be read.
class MemorySectors : public SectorReader {
public:
    explicit MemorySectors(uint32_t count) : bytes((size_t)count * kSector, 0) {}
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
        for (uint32_t s = lsn; s < lsn + count; ++s)
            if (bad.count(s) || (size_t)(s + 1) * kSector > bytes.size()) return false;
        memcpy(dst, &bytes[(size_t)lsn * kSector], (size_t)count * kSector);
        return true;
    }
    uint64_t Count() const { return bytes.size() / kSector; }
    std::vector<uint8_t> bytes;
    std::set<uint32_t> bad;
};

void Put733(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
        p[7 - i] = (uint8_t)(v >> (8 * i));
    }
}

// A primary volume descriptor at lsn: its volume space and root directory.
iso9660_pvd_t PutPvd(MemorySectors& disc, uint32_t lsn, uint32_t space, uint32_t root, const char* id) {
    uint8_t* p = &disc.bytes[(size_t)lsn * kSector];
    p[0] = 1;
    memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    memset(p + 40, ' ', 32);
    memcpy(p + 40, id, strlen(id));
    Put733(p + 80, space);
    Put733(p + 156 + 2, root);
    iso9660_pvd_t pvd;
    memcpy(&pvd, p, sizeof pvd);
    return pvd;
}

std::string VolumeId(const iso9660_pvd_t& pvd) { return std::string(pvd.volume_id, 5); }

TEST(IsoSessions, OneSessionIsOneWhateverLiesPastIt) {
    MemorySectors disc(400);
    const iso9660_pvd_t first = PutPvd(disc, 16, 300, 20, "FIRST");
    // Past the volume: padding, and a descriptor whose root lies before it
    // (a copy of the first's, as an image of an image may hold).
    memcpy(&disc.bytes[350 * kSector], &disc.bytes[16 * kSector], kSector);
    const IsoSessions s = FindIsoSessions(disc, disc.Count(), first);
    EXPECT_EQ(1u, s.count);
    EXPECT_EQ(0u, s.lastStart);
    EXPECT_EQ("FIRST", VolumeId(s.pvd));
}

// A later descriptor whose volume space is none, or ends before the
// descriptor itself, is still one session, found once: the search goes on
// past it and ends.
TEST(IsoSessions, ALaterVolumeSpaceThatEndsTooSoonStillEndsTheSearch) {
    for (const uint32_t space : {0u, 1u, 10u, 16u}) {
        SCOPED_TRACE(space);
        MemorySectors disc(400);
        const iso9660_pvd_t first = PutPvd(disc, 16, 100, 20, "FIRST");
        PutPvd(disc, 116, space, 120, "SECND");
        const IsoSessions s = FindIsoSessions(disc, disc.Count(), first);
        EXPECT_EQ(2u, s.count);
        EXPECT_EQ(100u, s.lastStart);
        EXPECT_EQ("SECND", VolumeId(s.pvd));
    }
}

TEST(IsoSessions, TheLastSessionIsFoundPastEachOnesEnd) {
    struct Case {
        const char* name;
        bool spaceCoversAll;   // the writer's volume space: from sector 0, or the session's alone
    };
    for (const Case& c : {Case{"space from the disc's start", true}, Case{"space of the session alone", false}}) {
        SCOPED_TRACE(c.name);
        const uint32_t s2 = 300 + 11400, s3 = s2 + 100 + 6900;
        MemorySectors disc(s3 + 200);
        const iso9660_pvd_t first = PutPvd(disc, 16, 300, 20, "FIRST");
        PutPvd(disc, s2 + 16, c.spaceCoversAll ? s2 + 100 : 100, s2 + 18, "SECND");
        PutPvd(disc, s3 + 16, c.spaceCoversAll ? s3 + 150 : 150, s3 + 20, "THIRD");
        const IsoSessions s = FindIsoSessions(disc, disc.Count(), first);
        EXPECT_EQ(3u, s.count);
        EXPECT_EQ(s3, s.lastStart);
        EXPECT_EQ("THIRD", VolumeId(s.pvd));
    }
}

// Sectors of the gap that cannot be read are passed over; a descriptor
// within the session before (in its volume space) is no session; one whose
// root lies past the disc's end is none either.
TEST(IsoSessions, WhatIsNoLaterSessionIsPassedOver) {
    const uint32_t s2 = 300 + 11400;
    MemorySectors disc(s2 + 200);
    const iso9660_pvd_t first = PutPvd(disc, 16, 300, 20, "FIRST");
    PutPvd(disc, 200, 600, 210, "INSID");   // within the first volume
    PutPvd(disc, 5000, 6000, 999999, "ROOTX");   // its root past the disc's end
    for (uint32_t b = 1000; b < 1100; ++b) disc.bad.insert(b);
    PutPvd(disc, s2 + 16, s2 + 100, s2 + 18, "SECND");
    const IsoSessions s = FindIsoSessions(disc, disc.Count(), first);
    EXPECT_EQ(2u, s.count);
    EXPECT_EQ(s2, s.lastStart);
    EXPECT_EQ("SECND", VolumeId(s.pvd));
}

// Past a session's end, no further than a gap between sessions can be: a
// descriptor far beyond is no session of this disc.
TEST(IsoSessions, NothingIsLookedForBeyondTheLargestGap) {
    const uint32_t far = 300 + 16 + 40000;
    MemorySectors disc(far + 100);
    const iso9660_pvd_t first = PutPvd(disc, 16, 300, 20, "FIRST");
    PutPvd(disc, far, far + 50, far + 2, "FARAW");
    EXPECT_EQ(1u, FindIsoSessions(disc, disc.Count(), first).count);
}

// A damaged descriptor may say its volume space is empty: the next session
// is still looked for past its own descriptor, never at it again (which
// found the same session over and over, for ever). The reader gives up,
// with an exception, once it has been asked for the disc twice over.
TEST(IsoSessions, AnEmptyVolumeSpaceIsNoSessionFoundAgain) {
    class OnceOver : public MemorySectors {
    public:
        using MemorySectors::MemorySectors;
        bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
            read += count;
            if (read > 2 * Count()) throw std::runtime_error("read past the disc's size");
            return MemorySectors::Read(lsn, count, dst);
        }
        uint64_t read = 0;
    };
    struct Case {
        const char* name;
        uint32_t firstSpace, laterSpace, sessions;
    };
    const uint32_t later = 11716;
    for (const Case& c : {Case{"the first session's", 0, 11800, 2}, Case{"a later session's", 300, 0, 2},
                          Case{"both", 0, 0, 2}, Case{"the first's, no later session", 0, 0, 1}}) {
        SCOPED_TRACE(c.name);
        OnceOver disc(later + 200);
        const iso9660_pvd_t first = PutPvd(disc, 16, c.firstSpace, 20, "FIRST");
        if (c.sessions > 1) PutPvd(disc, later + 16, c.laterSpace, later + 18, "SECND");
        IsoSessions s;
        EXPECT_NO_THROW(s = FindIsoSessions(disc, disc.Count(), first));
        EXPECT_EQ(c.sessions, s.count);
        EXPECT_EQ(c.sessions > 1 ? later : 0u, s.lastStart);
    }
}

}  // namespace
