// Alcohol 120% media descriptors (see mds_layout.h).
#include "platform/discs/cd_images/mds_layout.h"

#include <string.h>

#include <algorithm>

namespace {

const size_t kHeader = 88, kSessionBlock = 24, kTrackBlock = 80, kExtraBlock = 8, kFooter = 16;
const uint8_t kFirstNonTrack = 0xA0;

uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Le64(const uint8_t* p) { return (uint64_t)Le32(p + 4) << 32 | Le32(p); }

bool Fail(std::string* why, const std::string& words) {
    *why = "is an Alcohol 120% image that cannot be read: " + words;
    return false;
}

// The mode's low four bits: what a track's sectors hold.
bool ModeOf(uint8_t code, CdTrackMode* mode) {
    switch (code & 0x0F) {
    case 0x09: *mode = CdTrackMode::Audio; return true;
    case 0x0A: *mode = CdTrackMode::Mode1; return true;
    case 0x0B:
    case 0x0C:
    case 0x0D: *mode = CdTrackMode::Mode2; return true;
    default: return false;
    }
}

}  // namespace

bool ReadMdsLayout(const std::string& bytes, const std::string& mds, uint64_t mdfBytes, CdSheet* sheet,
                   std::string* why) {
    *sheet = CdSheet();
    const uint8_t* p = (const uint8_t*)bytes.data();
    const uint64_t size = bytes.size();
    if (size < kHeader || memcmp(p, "MEDIA DESCRIPTOR", 16) != 0) return Fail(why, "it has no MEDIA DESCRIPTOR header");
    auto within = [&](uint64_t at, uint64_t count) { return at <= size && count <= size - at; };
    const uint32_t sessions = Le16(p + 20), sessionsAt = Le32(p + 80);
    if (sessions < 1 || sessions > 99) return Fail(why, "it gives " + std::to_string(sessions) + " sessions");
    if (!within(sessionsAt, (uint64_t)sessions * kSessionBlock))
        return Fail(why, "its session blocks (at byte " + std::to_string(sessionsAt) + ") lie past its end");
    std::string mdf;
    const uint64_t dataEnd = mdfBytes;
    for (uint32_t s = 0; s < sessions; ++s) {
        const uint8_t* b = p + sessionsAt + (size_t)s * kSessionBlock;
        const uint32_t number = Le16(b + 8), blocks = b[10], tracksAt = Le32(b + 20);
        if (number != s + 1) return Fail(why, "its session block " + std::to_string(s + 1) + " is numbered " + std::to_string(number));
        if (!within(tracksAt, (uint64_t)blocks * kTrackBlock))
            return Fail(why, "the track blocks of session " + std::to_string(number) + " lie past its end");
        for (uint32_t k = 0; k < blocks; ++k) {
            const uint8_t* e = p + tracksAt + (size_t)k * kTrackBlock;
            const uint8_t point = e[4];
            if (point >= kFirstNonTrack) continue;   // A0, A1, A2: the first and last track, the lead-out
            const std::string words = "track " + std::to_string(point);
            if (point < 1 || point > 99) return Fail(why, "a track block of point " + std::to_string(point));
            CdTrack t;
            t.number = point;
            t.session = (uint8_t)number;
            if (!ModeOf(e[0], &t.mode)) return Fail(why, words + " is of a mode not known (" + std::to_string(e[0]) + ")");
            const uint32_t sectorBytes = Le16(e + 16);
            if (e[1] != 0 || sectorBytes == 2448)
                return Fail(why, words + " holds its sectors with their subchannel (2,448 bytes a sector), which is not read");
            if (sectorBytes != 2352 && sectorBytes != 2048)
                return Fail(why, words + " has sectors of " + std::to_string(sectorBytes) + " bytes");
            if (sectorBytes == 2048 && t.mode == CdTrackMode::Audio)
                return Fail(why, words + " is audio in 2,048-byte sectors");
            t.sectorBytes = sectorBytes;
            const uint32_t extraAt = Le32(e + 12), footerAt = Le32(e + 52), files = Le32(e + 48);
            if (!within(extraAt, kExtraBlock)) return Fail(why, words + "'s extra block lies past its end");
            t.sectors = Le32(p + extraAt + 4);
            t.start = Le32(e + 36);
            t.fileOffset = Le64(e + 40);
            if (files != 1 || !within(footerAt, kFooter)) return Fail(why, words + " names no file of its sectors");
            // The file's name: "*.mdf" is the descriptor's own with .mdf.
            const uint32_t nameAt = Le32(p + footerAt);
            const bool wide = Le32(p + footerAt + 4) != 0;
            std::string name;
            for (uint64_t at = nameAt; at < size && p[at] != 0; at += wide ? 2 : 1) {
                if (wide && (at + 1 >= size || p[at + 1] != 0)) return Fail(why, words + "'s file name is not one this reads");
                name += (char)p[at];
            }
            if (name.empty()) return Fail(why, words + " names no file of its sectors");
            if (name.compare(0, 2, "*.") == 0) name = WithExtension(mds, name.substr(1));
            if (!mdf.empty() && name != mdf) return Fail(why, "its tracks lie in more than one file");
            mdf = name;
            if ((uint64_t)t.start + t.sectors > UINT32_MAX) return Fail(why, words + " lies off the disc");
            if (t.fileOffset > dataEnd) {
                *why = "does not match its files: " + words + " begins beyond the end of " + mdf;
                return false;
            }
            // A file shorter than its descriptor says: what it holds.
            t.fileSectors = (uint32_t)std::min<uint64_t>(t.sectors, (dataEnd - t.fileOffset) / t.sectorBytes);
            if (!sheet->tracks.empty()) {
                const CdTrack& prev = sheet->tracks.back();
                if (t.number <= prev.number) return Fail(why, "its track numbers are out of order");
                if ((uint64_t)t.start < (uint64_t)prev.start + prev.sectors)
                    return Fail(why, words + " begins on the disc (sector " + std::to_string(t.start) + ") before track " +
                                         std::to_string(prev.number) + " ends");
                if (t.fileOffset < prev.fileOffset + (uint64_t)prev.fileSectors * prev.sectorBytes)
                    return Fail(why, words + " begins in its file before track " + std::to_string(prev.number) + " ends");
            }
            sheet->tracks.push_back(t);
        }
    }
    if (sheet->tracks.empty()) return Fail(why, "it describes no track");
    sheet->files = {mdf};
    sheet->formats = {CdFileFormat::Binary};
    return true;
}

CdLayoutAnswer ReadMdsImage(CdLayoutInput& in, CdSheet* sheet, std::string* why) {
    std::string bytes;
    if (!in.Read(0, 1 << 20, &bytes, why)) return CdLayoutAnswer::Refused;
    // Read once against no file, so that one malformed is refused before
    // any file is opened; then against its file's size.
    if (!ReadMdsLayout(bytes, in.Name(), UINT64_MAX / 2, sheet, why)) return CdLayoutAnswer::Refused;
    std::vector<uint64_t> sizes;
    if (!in.Files(*sheet, &sizes, why)) return CdLayoutAnswer::Refused;
    if (!ReadMdsLayout(bytes, in.Name(), sizes[0], sheet, why)) return CdLayoutAnswer::Refused;
    return CdLayoutAnswer::Laid;
}
