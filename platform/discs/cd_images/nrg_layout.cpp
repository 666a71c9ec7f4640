// Nero images' chunk lists (see nrg_layout.h).
#include "platform/discs/cd_images/nrg_layout.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/discs/sectors/sector_size.h"

namespace {

// The longest chunk list read: a full disc's cue points, tracks and CD-Text
// take a few tens of kilobytes.
const uint64_t kLargestChunkList = 1 << 20;
const uint32_t kDaoHeaderBytes = 22;   // a DAO chunk's bytes before its tracks
const uint32_t kCueBytes = 8;          // a cue point
const uint8_t kLeadOut = 0xAA;         // the track number of the lead-out's cue point

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return (uint64_t)Be32(p) << 32 | Be32(p + 4); }
uint16_t Be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

bool Fail(std::string* why, const std::string& words) {
    *why = words;
    return false;
}

// What a track's mode code says of its sectors.
struct NrgMode {
    uint8_t code;
    CdTrackMode mode;
    uint32_t bytes;
};
const NrgMode kModes[] = {
    {0x00, CdTrackMode::Mode1, 2048},      {0x02, CdTrackMode::Mode2, 2048},
    {0x03, CdTrackMode::Mode2, 2336},      {0x05, CdTrackMode::Mode1, 2352},
    {0x06, CdTrackMode::Mode2, 2352},      {0x07, CdTrackMode::Audio, 2352},
    {0x10, CdTrackMode::Audio, 2448},   // audio and its subchannel: not served in any case
};
// Data sectors followed by their 96 bytes of subchannel.
const uint8_t kDataWithSubchannel[] = {0x0F, 0x11};

std::string Hex(uint32_t v) {
    const char* digits = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + (s.size() < 2 ? "0" + s : s);
}

std::string TrackWords(uint32_t number) { return "track " + std::to_string(number); }

bool SetMode(uint32_t code, uint32_t number, CdTrack* t, std::string* why) {
    for (uint8_t c : kDataWithSubchannel)
        if (code == c)
            return Fail(why, TrackWords(number) + " holds its data sectors with their subchannel (2,448 bytes a "
                                                  "sector), which is not read");
    for (const NrgMode& m : kModes)
        if (code == m.code) {
            t->mode = m.mode;
            t->sectorBytes = m.bytes;
            return true;
        }
    return Fail(why, TrackWords(number) + " is of a mode not known (code " + Hex(code) + ")");
}

bool Bcd(uint8_t b, uint8_t* value) {
    if ((b >> 4) > 9 || (b & 15) > 9) return false;
    *value = (uint8_t)((b >> 4) * 10 + (b & 15));
    return true;
}

// A cue point: where on the disc an index of a track begins.
struct CuePoint {
    uint8_t track = 0, index = 0;
    int64_t lba = 0;
};

bool ReadCues(const uint8_t* p, uint32_t size, bool wide, std::vector<CuePoint>* cues, std::string* why) {
    const char* id = wide ? "CUEX" : "CUES";
    if (size % kCueBytes != 0) return Fail(why, std::string("its ") + id + " chunk is not a whole number of cue points");
    for (uint32_t at = 0; at < size; at += kCueBytes) {
        const uint8_t* e = p + at;
        CuePoint c;
        if (e[1] == kLeadOut) {
            c.track = kLeadOut;
        } else if (!Bcd(e[1], &c.track) || !Bcd(e[2], &c.index)) {
            return Fail(why, std::string("its ") + id + " chunk holds a cue point whose track or index is no number");
        }
        if (wide) {
            c.lba = (int32_t)Be32(e + 4);
        } else {
            // Minutes, seconds and frames from the disc's first (the 150
            // sectors of the first pregap before sector 0).
            if (e[6] > 59 || e[7] > 74)
                return Fail(why, "its CUES chunk holds a cue point whose time is no time");
            c.lba = ((int64_t)e[5] * 60 + e[6]) * 75 + e[7] - 150;
        }
        cues->push_back(c);
    }
    return true;
}

// The track of a disc-at-once session at entry e (its offsets w bytes wide).
bool ReadDaoTrack(const uint8_t* e, uint32_t w, uint32_t number, const std::vector<CuePoint>& cues,
                  uint64_t dataEnd, CdTrack* t, std::string* why) {
    t->number = (uint8_t)number;
    const uint16_t sectorBytes = Be16(e + 12);
    if (!SetMode(e[14], number, t, why)) return false;
    if (sectorBytes != t->sectorBytes)
        return Fail(why, TrackWords(number) + " has sectors of " + std::to_string(sectorBytes) +
                             " bytes, not those of its mode (" + std::to_string(t->sectorBytes) + ")");
    auto offset = [&](int k) { return w == 8 ? Be64(e + 18 + 8 * k) : (uint64_t)Be32(e + 18 + 4 * k); };
    const uint64_t index0 = offset(0), index1 = offset(1), end = offset(2);
    if (index0 > index1 || index1 > end)
        return Fail(why, TrackWords(number) + "'s offsets in the image are out of order");
    if (end > dataEnd)
        return Fail(why, TrackWords(number) + " ends past the image's sectors (at byte " + std::to_string(end) +
                             ", its chunk list at " + std::to_string(dataEnd) + ")");
    if ((end - index1) % t->sectorBytes != 0 || (index1 - index0) % t->sectorBytes != 0)
        return Fail(why, TrackWords(number) + " is not a whole number of its " + std::to_string(t->sectorBytes) +
                             "-byte sectors");
    t->fileOffset = index1;
    t->sectors = (uint32_t)((end - index1) / t->sectorBytes);
    t->fileSectors = t->sectors;
    t->pregapFrames = (uint32_t)((index1 - index0) / t->sectorBytes);
    for (const CuePoint& c : cues)
        if (c.track == number && c.index == 1) {
            if (c.lba < 0 || c.lba > UINT32_MAX - t->sectors)
                return Fail(why, TrackWords(number) + "'s cue point lies off the disc");
            t->start = (uint32_t)c.lba;
            return true;
        }
    return Fail(why, TrackWords(number) + " has no cue point of its index 1");
}

bool ReadDao(const uint8_t* p, uint32_t size, bool wide, uint8_t session, const std::vector<CuePoint>& cues,
             uint64_t dataEnd, CdSheet* sheet, std::string* why) {
    const char* id = wide ? "DAOX" : "DAOI";
    const uint32_t w = wide ? 8 : 4, entry = 18 + 3 * w;
    if (size < kDaoHeaderBytes || (size - kDaoHeaderBytes) % entry != 0)
        return Fail(why, std::string("its ") + id + " chunk is not a whole number of tracks");
    const uint32_t count = (size - kDaoHeaderBytes) / entry, first = p[20], last = p[21];
    if (count == 0) return Fail(why, std::string("its ") + id + " chunk lists no track");
    if (first < 1 || last != first + count - 1 || last > 99)
        return Fail(why, std::string("its ") + id + " chunk numbers its tracks " + std::to_string(first) + " to " +
                             std::to_string(last) + " but lists " + std::to_string(count));
    for (uint32_t i = 0; i < count; ++i) {
        CdTrack t;
        t.session = session;
        if (!ReadDaoTrack(p + kDaoHeaderBytes + i * entry, w, first + i, cues, dataEnd, &t, why)) return false;
        sheet->tracks.push_back(t);
    }
    return true;
}

// A track-at-once session: per track its offset, length, mode and start.
bool ReadTao(const uint8_t* p, uint32_t size, bool wide, uint8_t session, uint64_t dataEnd, CdSheet* sheet,
             std::string* why) {
    const char* id = wide ? "ETN2" : "ETNF";
    const uint32_t entry = wide ? 32 : 20;
    if (size % entry != 0) return Fail(why, std::string("its ") + id + " chunk is not a whole number of tracks");
    if (size == 0) return Fail(why, std::string("its ") + id + " chunk lists no track");
    for (uint32_t at = 0; at < size; at += entry) {
        const uint8_t* e = p + at;
        const uint32_t number = (uint32_t)sheet->tracks.size() + 1;
        if (number > 99) return Fail(why, "it lists more than 99 tracks");
        CdTrack t;
        t.number = (uint8_t)number;
        t.session = session;
        const uint64_t offset = wide ? Be64(e) : Be32(e), length = wide ? Be64(e + 8) : Be32(e + 4);
        const uint32_t mode = Be32(e + (wide ? 16 : 8)), start = Be32(e + (wide ? 20 : 12));
        if (!SetMode(mode, number, &t, why)) return false;
        if (offset > dataEnd || length > dataEnd - offset)
            return Fail(why, TrackWords(number) + " ends past the image's sectors (at byte " +
                                 std::to_string(offset + length) + ", its chunk list at " +
                                 std::to_string(dataEnd) + ")");
        if (length % t.sectorBytes != 0)
            return Fail(why, TrackWords(number) + " is not a whole number of its " + std::to_string(t.sectorBytes) +
                                 "-byte sectors");
        t.fileOffset = offset;
        t.sectors = (uint32_t)(length / t.sectorBytes);
        t.fileSectors = t.sectors;
        if (start > UINT32_MAX - t.sectors) return Fail(why, TrackWords(number) + " lies off the disc");
        t.start = start;
        sheet->tracks.push_back(t);
    }
    return true;
}

}  // namespace

NrgFooter FindNrgChunkList(const uint8_t* tail, uint64_t fileBytes, NrgChunkList* list, std::string* why) {
    const uint64_t have = fileBytes < kNrgFooterBytes ? fileBytes : kNrgFooterBytes;
    const uint8_t* end = tail + have;
    uint64_t footer = 0;
    if (have >= 12 && memcmp(end - 12, "NER5", 4) == 0) {
        footer = 12;
        list->wide = true;
        list->offset = Be64(end - 8);
    } else if (have >= 8 && memcmp(end - 8, "NERO", 4) == 0) {
        footer = 8;
        list->wide = false;
        list->offset = Be32(end - 4);
    } else {
        return NrgFooter::None;
    }
    const uint64_t listEnd = fileBytes - footer;
    if (list->offset >= listEnd) {
        *why = "its footer points to byte " + std::to_string(list->offset) + ", past the end of its chunk list (" +
               std::to_string(listEnd) + ")";
        return NrgFooter::Malformed;
    }
    list->bytes = listEnd - list->offset;
    if (list->bytes > kLargestChunkList) {
        *why = "its footer points to byte " + std::to_string(list->offset) + ", " + std::to_string(list->bytes) +
               " bytes before it: far more than a chunk list";
        return NrgFooter::Malformed;
    }
    return NrgFooter::ChunkList;
}

bool ReadNrgLayout(const NrgChunkList& list, const std::string& chunks, const std::string& name, CdSheet* sheet,
                   std::string* why) {
    *sheet = CdSheet();
    sheet->files.push_back(name);
    sheet->formats.push_back(CdFileFormat::Binary);
    const uint64_t dataEnd = list.offset;   // the image's sectors lie before its chunk list
    const uint8_t* p = (const uint8_t*)chunks.data();
    const uint64_t size = chunks.size();
    std::vector<CuePoint> cues;
    bool cuesWaiting = false;   // cue points read, their DAO chunk not yet
    uint8_t sessions = 0;
    std::vector<uint32_t> sessionTracks, sinf;
    bool ended = false;
    uint64_t at = 0;
    while (!ended) {
        if (size - at < 8) return Fail(why, "its chunk list is cut short: no END! chunk");
        const std::string id((const char*)p + at, 4);
        const uint32_t bytes = Be32(p + at + 4);
        if (bytes > size - at - 8)
            return Fail(why, "its " + id + " chunk (at byte " + std::to_string(list.offset + at) + ") is " +
                                 std::to_string(bytes) + " bytes long, past the end of its chunk list");
        const uint8_t* body = p + at + 8;
        at += 8 + bytes;
        const size_t before = sheet->tracks.size();
        if (id == "CUEX" || id == "CUES") {
            if (cuesWaiting) return Fail(why, "its " + id + " chunk follows cue points that have no tracks");
            cues.clear();
            if (!ReadCues(body, bytes, id == "CUEX", &cues, why)) return false;
            cuesWaiting = true;
            continue;
        }
        if (id == "DAOX" || id == "DAOI" || id == "ETN2" || id == "ETNF") {
            if (sessions == 99) return Fail(why, "it holds more than 99 sessions");
            const uint8_t session = (uint8_t)(sessions + 1);
            const bool dao = id[0] == 'D';
            if (dao && !cuesWaiting) return Fail(why, "its " + id + " chunk has no cue points before it");
            if (!dao && cuesWaiting) return Fail(why, "its cue points are followed by no disc-at-once tracks");
            const bool ok = dao ? ReadDao(body, bytes, id == "DAOX", session, cues, dataEnd, sheet, why)
                                : ReadTao(body, bytes, id == "ETN2", session, dataEnd, sheet, why);
            if (!ok) return false;
            cuesWaiting = false;
            sessions = session;
            sessionTracks.push_back((uint32_t)(sheet->tracks.size() - before));
            continue;
        }
        if (id == "SINF") {
            if (bytes < 4) return Fail(why, "its SINF chunk is cut short");
            sinf.push_back(Be32(body));
            continue;
        }
        ended = id == "END!";
        // MTYP (the medium), CDTX (CD-Text) and the rest say nothing of where the sectors lie.
    }
    if (cuesWaiting) return Fail(why, "its cue points are followed by no disc-at-once tracks");
    if (sheet->tracks.empty()) return Fail(why, "it lists no track");
    if (sheet->tracks.size() > 99) return Fail(why, "it lists more than 99 tracks");
    if (!sinf.empty()) {
        if (sinf.size() != sessionTracks.size())
            return Fail(why, "it has " + std::to_string(sinf.size()) + " SINF chunks for " +
                                 std::to_string(sessionTracks.size()) + " sessions");
        for (size_t s = 0; s < sinf.size(); ++s)
            if (sinf[s] != sessionTracks[s])
                return Fail(why, "its SINF chunk says session " + std::to_string(s + 1) + " holds " +
                                     std::to_string(sinf[s]) + " tracks, its track list " +
                                     std::to_string(sessionTracks[s]));
    }
    for (size_t i = 1; i < sheet->tracks.size(); ++i) {
        const CdTrack& prev = sheet->tracks[i - 1];
        const CdTrack& t = sheet->tracks[i];
        if (t.number <= prev.number) return Fail(why, "its track numbers are out of order");
        if ((uint64_t)t.start < (uint64_t)prev.start + prev.sectors)
            return Fail(why, TrackWords(t.number) + " begins on the disc (sector " + std::to_string(t.start) +
                                 ") before " + TrackWords(prev.number) + " ends");
    }
    return true;
}

CdLayoutAnswer ReadNrgImage(CdLayoutInput& in, CdSheet* sheet, std::string* why) {
    const uint64_t fileBytes = in.Bytes();
    const size_t tailBytes = (size_t)std::min<uint64_t>(fileBytes, kNrgFooterBytes);
    std::string tail, chunks;
    if (!in.Read(fileBytes - tailBytes, tailBytes, &tail, why) || tail.size() != tailBytes)
        return CdLayoutAnswer::NotThisForm;
    NrgChunkList list;
    const NrgFooter footer = FindNrgChunkList((const uint8_t*)tail.data(), fileBytes, &list, why);
    if (footer == NrgFooter::None) return CdLayoutAnswer::NotThisForm;
    if (footer == NrgFooter::ChunkList) {
        std::string words;
        if (!in.Read(list.offset, (size_t)list.bytes, &chunks, &words) || chunks.size() != list.bytes) {
            *why = "cannot be read: its chunk list: " + (words.empty() ? std::string("cut short") : words);
            return CdLayoutAnswer::Refused;
        }
    }
    if (footer == NrgFooter::Malformed || !ReadNrgLayout(list, chunks, in.Name(), sheet, why)) {
        std::string head, words;
        if (in.Read((uint64_t)16 * kSector, 6, &head, &words) && head.size() == 6 && head[0] == 1 &&
            head.compare(1, 5, "CD001") == 0)
            return CdLayoutAnswer::NotThisForm;
        *why = "is a Nero image that cannot be read: " + *why;
        return CdLayoutAnswer::Refused;
    }
    sheet->inNamedFile = true;
    return CdLayoutAnswer::Laid;
}
