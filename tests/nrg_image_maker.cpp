// Nero images for the tests (see nrg_image_maker.h).
#include "tests/nrg_image_maker.h"

namespace {

// Where each field of an entry lies, in bytes from the entry's first.
struct Field {
    size_t at, width;
};

// A cue point: control and address, track (BCD), index (BCD), a zero,
// then the position: a signed sector (CUEX) or 0, minutes, seconds,
// frames from the disc's first pregap (CUES).
const Field kCueControl{0, 1}, kCueTrack{1, 1}, kCueIndex{2, 1}, kCuePosition{4, 4};
const size_t kCueEntry = 8;
// A DAO chunk's header: its size, the catalogue number, ..., the first
// and last track numbers.
const Field kDaoSize{0, 4}, kDaoFirst{20, 1}, kDaoLast{21, 1};
const size_t kDaoHeader = 22;
// A DAO track: its ISRC, the sector size, the mode, then the three offsets
// in the image (index 0, index 1, end), 8 bytes each in DAOX, 4 in DAOI.
const Field kDaoSectorSize{12, 2}, kDaoMode{14, 1};
const Field kDaoxIndex0{18, 8}, kDaoxIndex1{26, 8}, kDaoxEnd{34, 8};
const Field kDaoiIndex0{18, 4}, kDaoiIndex1{22, 4}, kDaoiEnd{26, 4};
const size_t kDaoxEntry = 42, kDaoiEntry = 30;
// A TAO track: offset, length in bytes, mode, start sector, then zeros.
const Field kEtn2Offset{0, 8}, kEtn2Length{8, 8}, kEtn2Mode{16, 4}, kEtn2Start{20, 4};
const Field kEtnfOffset{0, 4}, kEtnfLength{4, 4}, kEtnfMode{8, 4}, kEtnfStart{12, 4};
const size_t kEtn2Entry = 32, kEtnfEntry = 20;

void Set(std::string& entry, Field f, uint64_t value) {
    for (size_t i = 0; i < f.width; ++i) entry[f.at + i] = (char)(value >> (8 * (f.width - 1 - i)));
}

std::string Be(uint64_t value, size_t width) {
    std::string s(width, '\0');
    Set(s, Field{0, width}, value);
    return s;
}

uint8_t ToBcd(unsigned n) { return (uint8_t)((n / 10) << 4 | n % 10); }

std::string Chunk(const char* id, const std::string& body) { return std::string(id, 4) + Be(body.size(), 4) + body; }

struct Placed {
    uint64_t index0, index1, end;
};

std::string CuePoint(bool lba, uint8_t control, uint8_t track, uint8_t index, int64_t sector) {
    std::string e(kCueEntry, '\0');
    Set(e, kCueControl, control);
    Set(e, kCueTrack, track);
    Set(e, kCueIndex, index);
    if (lba) {
        Set(e, kCuePosition, (uint32_t)(int32_t)sector);
    } else {
        const int64_t f = sector + 150;
        Set(e, kCuePosition, (uint32_t)(f / 4500) << 16 | (uint32_t)(f / 75 % 60) << 8 | (uint32_t)(f % 75));
    }
    return e;
}

}  // namespace

NrgImage MakeNrgImage(const NrgImagePlan& plan) {
    NrgImage image;
    std::vector<Placed> placed;
    for (const NrgTrackPlan& t : plan.tracks) {
        Placed p;
        p.index0 = image.bytes.size();
        image.bytes += t.pregap;
        p.index1 = image.bytes.size();
        image.bytes += t.data;
        p.end = image.bytes.size() + t.endPast;
        placed.push_back(p);
    }
    image.chunkList = image.bytes.size();
    const bool wide = plan.form == NrgForm::DiscAtOnce || plan.form == NrgForm::TrackAtOnce;
    const bool dao = plan.form == NrgForm::DiscAtOnce || plan.form == NrgForm::DiscAtOnceOld;
    std::string list;
    std::vector<unsigned> perSession;
    for (size_t i = 0; i < plan.tracks.size();) {
        size_t j = i;
        while (j < plan.tracks.size() && plan.tracks[j].session == plan.tracks[i].session) ++j;
        perSession.push_back((unsigned)(j - i));
        if (dao) {
            // The session's cue points: its lead-in, each track's index 0
            // and 1, the lead-out.
            std::string cues = CuePoint(wide, 0x41, 0, 0, plan.tracks[i].start - 150);
            int64_t leadOut = 0;
            for (size_t k = i; k < j; ++k) {
                const NrgTrackPlan& t = plan.tracks[k];
                const uint8_t control = t.mode == kNrgAudio || t.mode == kNrgAudioSub ? 0x01 : 0x41;
                const int64_t pregap = t.sectorBytes ? (int64_t)(t.pregap.size() / t.sectorBytes) : 0;
                cues += CuePoint(wide, control, ToBcd((unsigned)k + 1), 0, t.start - pregap);
                cues += CuePoint(wide, control, ToBcd((unsigned)k + 1), 1, t.start);
                leadOut = t.start + (t.sectorBytes ? (int64_t)(t.data.size() / t.sectorBytes) : 0);
            }
            cues += CuePoint(wide, 0x01, 0xAA, 1, leadOut);
            list += Chunk(wide ? "CUEX" : "CUES", cues);
            const size_t entrySize = wide ? kDaoxEntry : kDaoiEntry;
            std::string body(kDaoHeader + (j - i) * entrySize, '\0');
            Set(body, kDaoSize, body.size());
            Set(body, kDaoFirst, i + 1);
            Set(body, kDaoLast, j);
            for (size_t k = i; k < j; ++k) {
                std::string e(entrySize, '\0');
                Set(e, kDaoSectorSize, plan.tracks[k].sectorBytes);
                Set(e, kDaoMode, plan.tracks[k].mode);
                Set(e, wide ? kDaoxIndex0 : kDaoiIndex0, placed[k].index0);
                Set(e, wide ? kDaoxIndex1 : kDaoiIndex1, placed[k].index1);
                Set(e, wide ? kDaoxEnd : kDaoiEnd, placed[k].end);
                body.replace(kDaoHeader + (k - i) * entrySize, entrySize, e);
            }
            list += Chunk(wide ? "DAOX" : "DAOI", body);
        } else {
            std::string body;
            for (size_t k = i; k < j; ++k) {
                std::string e(wide ? kEtn2Entry : kEtnfEntry, '\0');
                Set(e, wide ? kEtn2Offset : kEtnfOffset, placed[k].index1);
                Set(e, wide ? kEtn2Length : kEtnfLength, placed[k].end - placed[k].index1);
                Set(e, wide ? kEtn2Mode : kEtnfMode, plan.tracks[k].mode);
                Set(e, wide ? kEtn2Start : kEtnfStart, (uint32_t)plan.tracks[k].start);
                body += e;
            }
            list += Chunk(wide ? "ETN2" : "ETNF", body);
        }
        i = j;
    }
    if (plan.sinf)
        for (unsigned n : perSession) list += Chunk("SINF", Be(n, 4));
    if (wide) list += Chunk("MTYP", Be(1, 4));
    if (plan.end) list += Chunk("END!", "");
    image.bytes += list;
    image.bytes += wide ? "NER5" + Be(image.chunkList, 8) : "NERO" + Be(image.chunkList, 4);
    return image;
}
