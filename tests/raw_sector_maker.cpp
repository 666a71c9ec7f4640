// Raw CD sectors for the tests (see raw_sector_maker.h).
#include "tests/raw_sector_maker.h"

#include <string.h>

namespace {

uint32_t BitwiseEdc(const uint8_t* p, size_t count) {
    uint32_t c = 0;
    for (size_t i = 0; i < count; ++i) {
        c ^= p[i];
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xD8018001u : c >> 1;
    }
    return c;
}

struct Tables {
    uint8_t forward[256], backward[256];
    Tables() {
        for (int i = 0; i < 256; ++i) {
            const int j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = (uint8_t)j;
            backward[i ^ forward[i]] = (uint8_t)i;
        }
    }
};

void Parity(uint8_t* s, uint32_t majors, uint32_t minors, uint32_t majorMult, uint32_t minorInc,
            uint8_t* dest) {
    static const Tables t;
    const uint32_t size = majors * minors;
    for (uint32_t major = 0; major < majors; ++major) {
        uint32_t index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minors; ++minor) {
            const uint8_t v = s[index];
            index += minorInc;
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            a = t.forward[a];
        }
        a = t.backward[t.forward[a] ^ b];
        dest[major] = a;
        dest[major + majors] = a ^ b;
    }
}

uint8_t Bcd(uint32_t n) { return (uint8_t)((n / 10) * 16 + n % 10); }

void PutLittle(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeRawSector(const uint8_t* user, uint32_t lsn, RawMode mode) {
    std::vector<uint8_t> s(2352, 0);
    s[0] = 0;
    memset(&s[1], 0xFF, 10);
    const uint32_t address = lsn + 150;
    s[12] = Bcd(address / 4500);
    s[13] = Bcd(address / 75 % 60);
    s[14] = Bcd(address % 75);
    if (mode == RawMode::Mode1) {
        s[15] = 1;
        memcpy(&s[16], user, 2048);
        PutLittle(&s[2064], BitwiseEdc(&s[0], 2064));
        Parity(&s[12], 86, 24, 2, 86, &s[2076]);
        Parity(&s[12], 52, 43, 86, 88, &s[2248]);
    } else if (mode == RawMode::Mode2Form2 || mode == RawMode::Mode2Form2NoEdc) {
        s[15] = 2;
        const uint8_t sub[8] = {1, 1, 0x62, 0x0F, 1, 1, 0x62, 0x0F};   // real-time video, form 2
        memcpy(&s[16], sub, 8);
        memcpy(&s[24], user, 2324);
        if (mode == RawMode::Mode2Form2) PutLittle(&s[2348], BitwiseEdc(&s[16], 2332));
    } else {
        s[15] = 2;
        const uint8_t sub[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
        memcpy(&s[16], sub, 8);
        memcpy(&s[24], user, 2048);
        PutLittle(&s[2072], BitwiseEdc(&s[16], 2056));
        uint8_t header[4];
        memcpy(header, &s[12], 4);
        memset(&s[12], 0, 4);
        Parity(&s[12], 86, 24, 2, 86, &s[2076]);
        Parity(&s[12], 52, 43, 86, 88, &s[2248]);
        memcpy(&s[12], header, 4);
    }
    return s;
}

std::string RawImageOf(const std::string& iso, RawMode mode) {
    std::string raw;
    raw.reserve(iso.size() / 2048 * 2352);
    for (size_t i = 0; i + 2048 <= iso.size(); i += 2048) {
        const std::vector<uint8_t> s =
            MakeRawSector((const uint8_t*)iso.data() + i, (uint32_t)(i / 2048), mode);
        raw.append((const char*)s.data(), s.size());
    }
    return raw;
}

std::string Mode2ImageOf(const std::string& iso) {
    const std::string raw = RawImageOf(iso, RawMode::Mode2Form1);
    std::string out;
    for (size_t i = 0; i + 2352 <= raw.size(); i += 2352) out.append(raw, i + 16, 2336);
    return out;
}
