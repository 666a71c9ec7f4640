// DOS names of ISO 9660 identifiers (see iso_names.h).
#include "platform/discs/iso9660/iso_names.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos_rules/dos_names.h"

namespace {

// IsoDosName into name (at least 12 bytes, "NAMEPART.EXT"): its length, 0 for none. It runs
// once for every record listed, so it works in place, in one pass that ends
// at the version. A trailing dot ("NAME.") needs no step of its own: the
// extension after it is empty, and an empty one takes no dot.
size_t DosName(const char* id, size_t length, char* name) {
    size_t i = 0, n = 0;
    for (; i < length && id[i] != '.' && id[i] != ';'; ++i)
        if (n < 8) name[n++] = DosUpper(id[i]);
    if (i < length && id[i] == '.') {   // the extension, up to a further dot
        const size_t dot = n;
        name[n++] = '.';
        for (++i; i < length && id[i] != '.' && id[i] != ';' && n < dot + 4; ++i)
            name[n++] = DosUpper(id[i]);
        if (n == dot + 1) n = dot;
    }
    return n;
}

// ShortDosName's stores run past the twelve characters of the name (into
// kIsoDosNameRoom), and it reads kIsoIdentifierRead bytes of an identifier,
// whatever its length.
// DosName for an identifier of at most kIsoIdentifierRead characters, with that
// many bytes readable from id: they are looked at all at once, the ends of
// the two parts found in a mask of the dots, the semicolons and the bytes
// past the length.
size_t ShortDosName(const char* id, size_t length, char* name) {
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128((const __m128i*)id);
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(c, _mm_set1_epi8('z' + 1)));
    alignas(16) char upper[32];
    _mm_store_si128((__m128i*)upper, _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
    _mm_store_si128((__m128i*)(upper + 16), _mm_setzero_si128());
    const uint32_t past = ~0u << length;   // length <= 16: bits 16 and up are always set
    const uint32_t dots =
        (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))) & ~past;
    const uint32_t ends =
        dots | (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(';'))) | past;
    const uint32_t base = (uint32_t)__builtin_ctz(ends);
    const size_t n = base < 8 ? base : 8;
    memcpy(name, upper, 8);
    if (!(dots >> base & 1)) return n;
    uint32_t extension = (uint32_t)__builtin_ctz(ends >> (base + 1));   // base < length
    if (extension == 0) return n;
    if (extension > 3) extension = 3;
    name[n] = '.';
    memcpy(name + n + 1, upper + base + 1, 4);
    return n + 1 + extension;
#else
    return DosName(id, length, name);
#endif
}

}  // namespace

size_t IsoDosNameInto(const char* identifier, size_t length, char* name) {
    return length <= kIsoIdentifierRead ? ShortDosName(identifier, length, name)
                                     : DosName(identifier, length, name);
}

std::string IsoDosName(const char* identifier, size_t length) {
    char name[kIsoDosNameRoom];
    if (length > kIsoIdentifierRead) return std::string(name, DosName(identifier, length, name));
    char padded[kIsoIdentifierRead] = {};
    memcpy(padded, identifier, length);
    return std::string(name, ShortDosName(padded, length, name));
}
