// The Rock Ridge fields of a directory record (see iso_susp.h).
#include "platform/discs/iso9660/iso_susp.h"

namespace {

const size_t kRecordFixed = 33;   // a record's bytes before its identifier
const size_t kXaBytes = 14;       // an XA attribute record (-XA) before the entries

uint32_t Both733(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool Is(const uint8_t* entry, const char* signature) {
    return entry[0] == (uint8_t)signature[0] && entry[1] == (uint8_t)signature[1];
}

// SP at p, within end: its skip, or -1.
int SpAt(const uint8_t* p, const uint8_t* end) {
    if (end - p < 7 || !Is(p, "SP") || p[2] < 7 || p[3] != 1 || p[4] != 0xBE || p[5] != 0xEF) return -1;
    return p[6];
}

}  // namespace

void SystemUseArea(const uint8_t* record, int skip, size_t* at, size_t* length) {
    const size_t recordLength = record[0];
    const size_t nameLength = record[32];
    // The identifier is followed by a pad byte when its length is even.
    size_t begin = kRecordFixed + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (skip > 0) begin += (size_t)skip;
    // None past the record's end: an empty area at it.
    *at = begin < recordLength ? begin : recordLength;
    *length = recordLength - *at;
}

int SuspSkipOfRoot(const uint8_t* record) {
    size_t at, length;
    SystemUseArea(record, 0, &at, &length);
    const uint8_t* area = record + at;
    const uint8_t* end = area + length;
    const int skip = SpAt(area, end);
    if (skip >= 0) return skip;
    // Behind an XA attribute record: every record's entries lie past one.
    if (length > kXaBytes && area[6] == 'X' && area[7] == 'A') {
        const int behind = SpAt(area + kXaBytes, end);
        if (behind >= 0) return behind > (int)kXaBytes ? behind : (int)kXaBytes;
    }
    return -1;
}

void ReadSuspEntries(const uint8_t* area, size_t length, SuspFields* f) {
    f->continued = false;
    const uint8_t* p = area;
    const uint8_t* end = area + length;
    while (end - p >= 4) {
        const size_t n = p[2];
        if (n < 4 || (size_t)(end - p) < n) break;
        if (Is(p, "ST")) break;
        if (Is(p, "NM") && n >= 5) {
            const uint8_t flags = p[4];
            // CURRENT and PARENT name "." and ".."; a name already whole
            // takes no more.
            if (!(flags & 6) && !(f->nameSeen && !f->nameContinues)) {
                f->name.append((const char*)p + 5, n - 5);
                f->nameSeen = true;
                f->nameContinues = (flags & 1) != 0;
            }
        } else if (Is(p, "CE") && n >= 28) {
            f->continued = true;
            f->ceLsn = Both733(p + 4);
            f->ceOffset = Both733(p + 12);
            f->ceLength = Both733(p + 20);
        } else if (Is(p, "PX") && n >= 12) {
            f->modeSeen = true;
            f->mode = Both733(p + 4);
        } else if (Is(p, "SL")) {
            f->symbolicLink = true;
        } else if (Is(p, "RE")) {
            f->relocated = true;
        } else if (Is(p, "CL") && n >= 12) {
            f->childLink = true;
            f->childLinkLsn = Both733(p + 4);
        }
        p += n;
    }
}
