// Raw CD sectors judged (see cd_sector_check.h).
#include "platform/discs/cd_images/cd_sector_check.h"

#include <string.h>

#include <initializer_list>

namespace {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Where the parts of a raw sector stand.
const uint32_t kHeader = 12;          // minute, second, frame, mode
const uint32_t kMode1Data = 16;
const uint32_t kMode1Edc = 2064;      // over bytes 0..2063
const uint32_t kSubheader = 16;       // Mode 2: file, channel, submode, coding, twice
const uint32_t kForm1Data = 24;
const uint32_t kForm1Edc = 2072;      // over bytes 16..2071
const uint32_t kParityP = 2076;       // 2 x 86 bytes
const uint32_t kParityQ = 2248;       // 2 x 52 bytes
const uint32_t kForm2Edc = 2348;      // over bytes 16..2347; zero: none
const uint8_t kSubmodeForm2 = 0x20;
const uint32_t kPregapFrames = 150;   // the disc's sector 0 stands at 00:02:00

uint32_t FromBcd(uint8_t b, bool* ok) {
    if ((b >> 4) > 9 || (b & 15) > 9) *ok = false;
    return (uint32_t)(b >> 4) * 10 + (b & 15);
}

uint8_t ToBcd(uint32_t n) { return (uint8_t)((n / 10) << 4 | n % 10); }

// The address in the header of raw, as the disc's sector number; false
// when it is no address (a digit past 9, seconds past 59, frames past 74,
// or one before the disc's first sector).
bool HeaderAddress(const uint8_t* raw, int64_t* lsn) {
    bool ok = true;
    const uint32_t m = FromBcd(raw[kHeader], &ok), s = FromBcd(raw[kHeader + 1], &ok),
                   f = FromBcd(raw[kHeader + 2], &ok);
    if (!ok || s > 59 || f > 74) return false;
    *lsn = (int64_t)(m * 60 + s) * 75 + f - kPregapFrames;
    return true;
}

// The 32-bit cyclic code a sector's EDC is: x^32 + x^31 + x^16 + x^15 + x^4
// + x^3 + x + 1, least significant bit first, from 0, kept little-endian.
// Four bytes a step: entry[n][b] is byte b's effect n bytes further on.
struct EdcTable {
    uint32_t entry[4][256];
    EdcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0);
            entry[0][i] = c;
        }
        for (int n = 1; n < 4; ++n)
            for (uint32_t i = 0; i < 256; ++i)
                entry[n][i] = (entry[n - 1][i] >> 8) ^ entry[0][entry[n - 1][i] & 0xFF];
    }
};

uint32_t Edc(const uint8_t* p, uint32_t count) {
    static const EdcTable table;
    const auto& t = table.entry;
    uint32_t c = 0, i = 0;
    for (; i + 4 <= count; i += 4) {
        c ^= (uint32_t)p[i] | (uint32_t)p[i + 1] << 8 | (uint32_t)p[i + 2] << 16 | (uint32_t)p[i + 3] << 24;
        c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    }
    for (; i < count; ++i) c = (c >> 8) ^ t[0][(c ^ p[i]) & 0xFF];
    return c;
}

bool EdcMatches(const uint8_t* raw, uint32_t from, uint32_t at) {
    const uint32_t edc = Edc(raw + from, at - from);
    const uint8_t* s = raw + at;
    return s[0] == (edc & 0xFF) && s[1] == ((edc >> 8) & 0xFF) && s[2] == ((edc >> 16) & 0xFF) &&
           s[3] == (edc >> 24);
}

// Multiplication by the field's generator in GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1.
uint8_t TimesAlpha(uint8_t v) { return (uint8_t)((v << 1) ^ ((v & 0x80) ? 0x1D : 0)); }

// The parities are those of codewords c[0..n-1] (data, then its two parity
// bytes) of a code whose checks are sum c[i] = 0 and sum c[i] alpha^(n-1-i)
// = 0: both syndromes zero, or the codeword is damaged. The codewords of
// one kind interleave through region (the header on, P's parities included
// for Q): codeword k, of count, begins at first(k) and steps by step, modulo
// the region's size; its two parities stand at parity[k] and parity[k + count].
bool ParityHolds(const uint8_t* region, uint32_t count, uint32_t length, uint32_t rowStep,
                 uint32_t step, const uint8_t* parity) {
    const uint32_t size = count * length;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t at = (k >> 1) * rowStep + (k & 1);
        uint8_t sum = 0, weighted = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t c = region[at];
            sum ^= c;
            weighted = (uint8_t)(TimesAlpha(weighted) ^ c);
            at += step;
            if (at >= size) at -= size;
        }
        for (const uint8_t c : {parity[k], parity[k + count]}) {
            sum ^= c;
            weighted = (uint8_t)(TimesAlpha(weighted) ^ c);
        }
        if (sum != 0 || weighted != 0) return false;
    }
    return true;
}

// P: 86 codewords of 24 bytes down the 2,064 bytes from the header; Q: 52 of
// 43 bytes along the diagonals of the same bytes and P's parities.
bool ParitiesHold(const uint8_t* raw) {
    return ParityHolds(raw + kHeader, 86, 24, 2, 86, raw + kParityP) &&
           ParityHolds(raw + kHeader, 52, 43, 86, 88, raw + kParityQ);
}

}  // namespace

bool LooksLikeRawSector(const uint8_t* raw) {
    return memcmp(raw, kSync, sizeof kSync) == 0 && (raw[15] == 1 || raw[15] == 2);
}

namespace {

// The sector's codes, its address aside.
RawSectorState CheckCodes(const uint8_t* raw, const uint8_t** user) {
    if (memcmp(raw, kSync, sizeof kSync) != 0) return RawSectorState::NoSync;
    switch (raw[15]) {
    case 1:
        if (!EdcMatches(raw, 0, kMode1Edc)) return RawSectorState::BadEdc;
        if (!ParitiesHold(raw)) return RawSectorState::BadEcc;
        *user = raw + kMode1Data;
        return RawSectorState::Good;
    case 2: {
        if (raw[kSubheader + 2] & kSubmodeForm2) {
            const uint8_t* e = raw + kForm2Edc;
            const bool none = (e[0] | e[1] | e[2] | e[3]) == 0;
            return none || EdcMatches(raw, kSubheader, kForm2Edc) ? RawSectorState::Form2 : RawSectorState::BadEdc;
        }
        if (!EdcMatches(raw, kSubheader, kForm1Edc)) return RawSectorState::BadEdc;
        // A Mode 2 sector's parities are computed with its header as zeros,
        // so that a sector may be moved without computing them again.
        uint8_t copy[kRawSectorBytes];
        memcpy(copy, raw, kRawSectorBytes);
        memset(copy + kHeader, 0, 4);
        if (!ParitiesHold(copy)) return RawSectorState::BadEcc;
        *user = raw + kForm1Data;
        return RawSectorState::Good;
    }
    default:
        return RawSectorState::NoData;
    }
}

}  // namespace

RawSectorState CheckRawSector(const uint8_t* raw, uint32_t lsn, const uint8_t** user) {
    const RawSectorState codes = CheckCodes(raw, user);
    if (codes != RawSectorState::Good && codes != RawSectorState::Form2) return codes;
    // Sound, and where it belongs: a sector moved from elsewhere is no
    // sector of this place, however good its codes.
    int64_t held = 0;
    if (!HeaderAddress(raw, &held) || held != (int64_t)lsn) return RawSectorState::Misplaced;
    return codes;
}

void RawOfMode2Sector(const uint8_t* mode2, uint32_t lsn, uint8_t* raw) {
    memcpy(raw, kSync, sizeof kSync);
    const uint32_t address = lsn + kPregapFrames;
    raw[kHeader] = ToBcd(address / 4500 % 100);
    raw[kHeader + 1] = ToBcd(address / 75 % 60);
    raw[kHeader + 2] = ToBcd(address % 75);
    raw[kHeader + 3] = 2;
    memcpy(raw + kSubheader, mode2, kMode2SectorBytes);
}

std::string RawSectorWords(RawSectorState state, const uint8_t* raw) {
    switch (state) {
    case RawSectorState::Good: return "it is good";
    case RawSectorState::Form2: return "it holds Mode 2 form 2 data (video or audio), which no read of 2,048-byte sectors gives";
    case RawSectorState::NoSync: return "it holds no sync pattern";
    case RawSectorState::NoData: return "it holds no data of Mode 1 or Mode 2";
    case RawSectorState::BadEdc: return "its EDC does not match";
    case RawSectorState::BadEcc: return "its ECC does not match";
    case RawSectorState::Misplaced: {
        int64_t held = 0;
        if (!HeaderAddress(raw, &held)) return "its header holds no address: it is out of place";
        return "its header gives the address of sector " + std::to_string(held) + ": it is out of place";
    }
    }
    return "";
}
