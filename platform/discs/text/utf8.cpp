// UTF-8 (see utf8.h).
#include "platform/discs/text/utf8.h"

void AddUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

size_t Utf8Sequence(const std::string& s, size_t i, uint32_t* cp) {
    const uint8_t b = (uint8_t)s[i];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t n;
    uint32_t v, least;
    if ((b & 0xE0) == 0xC0) { n = 2; v = b & 0x1F; least = 0x80; }
    else if ((b & 0xF0) == 0xE0) { n = 3; v = b & 0x0F; least = 0x800; }
    else if ((b & 0xF8) == 0xF0) { n = 4; v = b & 0x07; least = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t c = (uint8_t)s[i + k];
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

size_t Utf8CharLength(const std::string& s, size_t i) {
    uint32_t cp;
    const size_t n = Utf8Sequence(s, i, &cp);
    return n ? n : 1;
}
