// The raw sector check: good sectors of both data modes pass and give their
// user bytes; any byte changed anywhere the codes cover is caught, by the
// EDC where it covers the byte, by a parity where only a parity does; a
// sound sector at another's place is out of place; form 2 sectors are told
// apart from bad ones.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/discs/cd_images/cd_sector_check.h"
#include "tests/raw_sector_maker.h"

namespace {

// A sector's user bytes: room for the most a mode holds (Mode 2 form 2's
// 2,324), of which Mode 1 and form 1 take the first 2,048.
std::vector<uint8_t> User(uint32_t seed) {
    std::vector<uint8_t> u(2324);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : u) {
        x = x * 1103515245u + 12345;
        b = (uint8_t)(x >> 16);
    }
    return u;
}

struct ModeCase {
    RawMode mode;
    uint32_t userAt;   // where the user bytes stand
    uint32_t edcFrom;  // the first byte the EDC covers
    uint32_t edcAt;
};
const ModeCase kModes[] = {{RawMode::Mode1, 16, 0, 2064}, {RawMode::Mode2Form1, 24, 16, 2072}};

TEST(RawSectorCheck, GoodSectorsOfBothModesGiveTheirUserBytes) {
    for (const ModeCase& m : kModes)
        for (uint32_t lsn : {0u, 16u, 449849u}) {
            const std::vector<uint8_t> user = User(lsn);
            const std::vector<uint8_t> raw = MakeRawSector(user.data(), lsn, m.mode);
            const uint8_t* got = nullptr;
            ASSERT_EQ(CheckRawSector(raw.data(), lsn, &got), RawSectorState::Good) << lsn;
            EXPECT_EQ(got, raw.data() + m.userAt);
            EXPECT_EQ(memcmp(got, user.data(), 2048), 0);
            EXPECT_TRUE(LooksLikeRawSector(raw.data()));
        }
}

// A sector of zeros has valid codes (all zero) but no sync: a ripper's
// stand-in for a sector it could not read is never taken for data.
TEST(RawSectorCheck, ZerosAndOtherModesAreNoData) {
    std::vector<uint8_t> zeros(2352, 0);
    const uint8_t* got = nullptr;
    EXPECT_EQ(CheckRawSector(zeros.data(), 0, &got), RawSectorState::NoSync);
    EXPECT_FALSE(LooksLikeRawSector(zeros.data()));

    std::vector<uint8_t> raw = MakeRawSector(User(1).data(), 20, RawMode::Mode1);
    for (uint8_t mode : {0, 3, 0xFF}) {
        std::vector<uint8_t> s = raw;
        s[15] = mode;
        EXPECT_EQ(CheckRawSector(s.data(), 20, &got), RawSectorState::NoData) << (int)mode;
    }
}

// A form 2 sector (video, audio) is sound where its EDC matches or it has
// none, and bad where its EDC does not match; a form 1 sector marked form
// 2 has no form 2 EDC that matches. None gives 2,048 bytes.
TEST(RawSectorCheck, FormTwoSectorsAreSoundOrBadButNeverData) {
    std::vector<uint8_t> video(2324);
    for (size_t i = 0; i < video.size(); ++i) video[i] = (uint8_t)(i * 7 + 3);
    const uint8_t* got = nullptr;
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
        size_t flip;   // a byte changed, or 0
        RawSectorState want;
    };
    std::vector<uint8_t> relabelled = MakeRawSector(User(2).data(), 20, RawMode::Mode2Form1);
    relabelled[18] |= 0x20;
    relabelled[22] |= 0x20;
    const std::vector<Case> cases = {
        {"with its EDC", MakeRawSector(video.data(), 20, RawMode::Mode2Form2), 0, RawSectorState::Form2},
        {"with no EDC", MakeRawSector(video.data(), 20, RawMode::Mode2Form2NoEdc), 0, RawSectorState::Form2},
        {"a byte of its video changed", MakeRawSector(video.data(), 20, RawMode::Mode2Form2), 1000, RawSectorState::BadEdc},
        {"its subheader changed", MakeRawSector(video.data(), 20, RawMode::Mode2Form2), 17, RawSectorState::BadEdc},
        // Without an EDC nothing guards its bytes: sound, as a drive takes it.
        {"no EDC, a byte changed", MakeRawSector(video.data(), 20, RawMode::Mode2Form2NoEdc), 1000, RawSectorState::Form2},
        {"a form 1 sector marked form 2", relabelled, 0, RawSectorState::BadEdc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = c.raw;
        if (c.flip) s[c.flip] ^= 0x40;
        EXPECT_EQ(CheckRawSector(s.data(), 20, &got), c.want);
        EXPECT_TRUE(LooksLikeRawSector(s.data()));
    }
}

// A sound sector whose header names another sector is out of place, the
// address it holds named; a header whose address is no time names none.
TEST(RawSectorCheck, ASectorOutOfPlaceIsNamedByTheAddressItHolds) {
    const uint8_t* got = nullptr;
    for (RawMode mode : {RawMode::Mode1, RawMode::Mode2Form1, RawMode::Mode2Form2}) {
        const std::vector<uint8_t> raw = MakeRawSector(User(9).data(), 813, mode);
        EXPECT_NE(CheckRawSector(raw.data(), 813, &got), RawSectorState::Misplaced);
        EXPECT_EQ(CheckRawSector(raw.data(), 812, &got), RawSectorState::Misplaced);
        EXPECT_EQ(CheckRawSector(raw.data(), 814, &got), RawSectorState::Misplaced);
        EXPECT_EQ("its header gives the address of sector 813: it is out of place",
                  RawSectorWords(RawSectorState::Misplaced, raw.data()));
    }
    // Mode 2's codes leave its header out: a header of no address is sound but placed nowhere.
    std::vector<uint8_t> raw = MakeRawSector(User(9).data(), 813, RawMode::Mode2Form1);
    raw[13] = 0x60;   // 60 seconds
    EXPECT_EQ(CheckRawSector(raw.data(), 813, &got), RawSectorState::Misplaced);
    EXPECT_EQ("its header holds no address: it is out of place", RawSectorWords(RawSectorState::Misplaced, raw.data()));
}

// A Mode 2 sector stored without sync and header (2,336 bytes) is judged as
// the raw sector a drive reads, at its place.
TEST(RawSectorCheck, AMode2SectorWithoutItsHeaderIsJudgedAtItsPlace) {
    const std::vector<uint8_t> user = User(4);
    const std::vector<uint8_t> raw = MakeRawSector(user.data(), 4321, RawMode::Mode2Form1);
    uint8_t whole[2352];
    RawOfMode2Sector(raw.data() + 16, 4321, whole);
    EXPECT_EQ(0, memcmp(whole, raw.data(), 2352));
    const uint8_t* got = nullptr;
    ASSERT_EQ(CheckRawSector(whole, 4321, &got), RawSectorState::Good);
    EXPECT_EQ(0, memcmp(got, user.data(), 2048));
    std::vector<uint8_t> bad(raw.begin() + 16, raw.end());
    bad[100] ^= 1;
    RawOfMode2Sector(bad.data(), 4321, whole);
    EXPECT_EQ(CheckRawSector(whole, 4321, &got), RawSectorState::BadEdc);
}

// Each byte the EDC covers, changed, fails the EDC; each parity byte
// changed fails a parity; a changed address of Mode 2 (outside its codes)
// leaves the sector sound but out of place.
TEST(RawSectorCheck, EveryChangedByteIsCaught) {
    for (const ModeCase& m : kModes) {
        const std::vector<uint8_t> raw = MakeRawSector(User(7).data(), 1234, m.mode);
        for (uint32_t at = 12; at < 2352; ++at) {
            std::vector<uint8_t> s = raw;
            s[at] ^= (uint8_t)(1u << (at % 8));
            const uint8_t* got = nullptr;
            const RawSectorState state = CheckRawSector(s.data(), 1234, &got);
            if (at == 15) {
                EXPECT_EQ(state, RawSectorState::NoData);   // the mode
                continue;
            }
            if (m.mode == RawMode::Mode2Form1 && at >= 12 && at < 16) {
                // Mode 2's header: its parities take it as zeros, so a
                // changed address is no fault of the data, but of its place.
                EXPECT_EQ(state, RawSectorState::Misplaced) << at;
                continue;
            }
            if (at >= m.edcFrom && at < m.edcAt + 4)
                EXPECT_EQ(state, RawSectorState::BadEdc) << at;
            else
                EXPECT_EQ(state, RawSectorState::BadEcc) << at;
        }
    }
}

// Two changes that leave the EDC good (the same bit flipped twice is no
// change; here a data byte and the EDC byte fixed up to match) are still
// caught by the parities.
TEST(RawSectorCheck, ParitiesCatchWhatTheEdcLetsThrough) {
    std::vector<uint8_t> user = User(3);
    const std::vector<uint8_t> good = MakeRawSector(user.data(), 100, RawMode::Mode1);
    user[500] ^= 0x5A;
    const std::vector<uint8_t> other = MakeRawSector(user.data(), 100, RawMode::Mode1);
    std::vector<uint8_t> s = good;
    s[16 + 500] ^= 0x5A;
    memcpy(&s[2064], &other[2064], 4);   // the EDC of the changed data, the old parities
    const uint8_t* got = nullptr;
    EXPECT_EQ(CheckRawSector(s.data(), 100, &got), RawSectorState::BadEcc);
}

}  // namespace
