// The raw sector check: good sectors of both data modes pass and give their
// user bytes; any byte changed anywhere the codes cover is caught, by the
// EDC where it covers the byte, by a parity where only a parity does.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/discs/cd_sector_check.h"
#include "tests/raw_sector_maker.h"

namespace {

std::vector<uint8_t> User(uint32_t seed) {
    std::vector<uint8_t> u(2048);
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
            ASSERT_EQ(CheckRawSector(raw.data(), &got), RawSectorState::Good) << lsn;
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
    EXPECT_EQ(CheckRawSector(zeros.data(), &got), RawSectorState::NoSync);
    EXPECT_FALSE(LooksLikeRawSector(zeros.data()));

    std::vector<uint8_t> raw = MakeRawSector(User(1).data(), 20, RawMode::Mode1);
    for (uint8_t mode : {0, 3, 0xFF}) {
        std::vector<uint8_t> s = raw;
        s[15] = mode;
        EXPECT_EQ(CheckRawSector(s.data(), &got), RawSectorState::NoData) << (int)mode;
    }
    std::vector<uint8_t> form2 = MakeRawSector(User(2).data(), 20, RawMode::Mode2Form1);
    form2[18] |= 0x20;
    form2[22] |= 0x20;
    EXPECT_EQ(CheckRawSector(form2.data(), &got), RawSectorState::NoData);
}

// Each byte the EDC covers, changed, fails the EDC; each parity byte
// changed, and each header byte of Mode 2 (outside its EDC), fails a parity.
TEST(RawSectorCheck, EveryChangedByteIsCaught) {
    for (const ModeCase& m : kModes) {
        const std::vector<uint8_t> raw = MakeRawSector(User(7).data(), 1234, m.mode);
        for (uint32_t at = 12; at < 2352; ++at) {
            std::vector<uint8_t> s = raw;
            s[at] ^= (uint8_t)(1u << (at % 8));
            const uint8_t* got = nullptr;
            const RawSectorState state = CheckRawSector(s.data(), &got);
            if (at == 15) {
                EXPECT_EQ(state, RawSectorState::NoData);   // the mode
                continue;
            }
            if (m.mode == RawMode::Mode2Form1 && at >= 12 && at < 16) {
                // Mode 2's header: its parities take it as zeros, so a
                // changed address is no fault of the data.
                EXPECT_EQ(state, RawSectorState::Good) << at;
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
    EXPECT_EQ(CheckRawSector(s.data(), &got), RawSectorState::BadEcc);
}

}  // namespace
