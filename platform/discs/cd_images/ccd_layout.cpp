// CloneCD control files (see ccd_layout.h).
#include "platform/discs/cd_images/ccd_layout.h"

#include <ctype.h>
#include <stdlib.h>

#include <map>

#include "platform/discs/text/ascii_case.h"

namespace {

const uint32_t kRaw = 2352;
const uint32_t kSubchannel = 96;
const int kLeadOut = 0xA2;

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) ++a;
    while (b > a && isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool Fail(std::string* why, const std::string& words) {
    *why = "is not a CloneCD control file that can be read: " + words;
    return false;
}

using Section = std::map<std::string, std::string>;   // keys lower-cased

// A value as a number: decimal, or 0x hex; false when it is none.
bool Value(const Section& s, const std::string& key, int64_t* v) {
    const auto it = s.find(key);
    if (it == s.end() || it->second.empty()) return false;
    char* end = nullptr;
    const std::string& text = it->second;
    *v = strtoll(text.c_str(), &end, text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10);
    return *end == 0;
}

struct Entry {
    int session = 0, point = 0, control = 0;
    int64_t plba = 0;
};

}  // namespace

bool ReadCcdLayout(const std::string& text, const std::string& img, uint64_t imgBytes, CdSheet* sheet,
                   std::string* why) {
    *sheet = CdSheet();
    std::map<std::string, Section> sections;
    std::string current;
    size_t start = 0;
    for (size_t n = 1; start <= text.size(); ++n) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return Fail(why, "a section's name left open (line " + std::to_string(n) + ")");
            current = AsciiLower(Trim(line.substr(1, line.size() - 2)));
            if (sections.count(current)) return Fail(why, "the section [" + current + "] twice");
            sections[current];
            continue;
        }
        const size_t eq = line.find('=');
        if (current.empty() || eq == std::string::npos)
            return Fail(why, "a line that is no key=value of a section (line " + std::to_string(n) + ")");
        sections[current][AsciiLower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    if (!sections.count("clonecd")) return Fail(why, "it has no [CloneCD] section");
    const Section& disc = sections["disc"];
    int64_t entries = 0, sessions = 0, scrambled = 0;
    if (!Value(disc, "tocentries", &entries) || entries < 1 || entries > 400)
        return Fail(why, "its [Disc] gives no TocEntries");
    if (!Value(disc, "sessions", &sessions) || sessions < 1 || sessions > 99)
        return Fail(why, "its [Disc] gives no Sessions");
    if (Value(disc, "datatracksscrambled", &scrambled) && scrambled != 0) {
        *why = "is a CloneCD image whose data tracks are stored scrambled, which is not read";
        return false;
    }
    std::map<int, Entry> tracks;     // by track number
    std::map<int, int64_t> leadOut;  // by session
    for (int64_t k = 0; k < entries; ++k) {
        const std::string name = "entry " + std::to_string(k);
        const auto it = sections.find(name);
        if (it == sections.end()) return Fail(why, "it has no [Entry " + std::to_string(k) + "] of its " +
                                                       std::to_string(entries) + " TocEntries");
        Entry e;
        int64_t v = 0;
        if (!Value(it->second, "session", &v) || v < 1 || v > sessions)
            return Fail(why, "[Entry " + std::to_string(k) + "] is of no session of the disc");
        e.session = (int)v;
        if (!Value(it->second, "point", &v) || v < 0 || v > 0xFF)
            return Fail(why, "[Entry " + std::to_string(k) + "] has no Point");
        e.point = (int)v;
        if (!Value(it->second, "control", &v)) v = 0;
        e.control = (int)v;
        if (!Value(it->second, "plba", &e.plba)) return Fail(why, "[Entry " + std::to_string(k) + "] has no PLBA");
        if (e.point >= 1 && e.point <= 99) {
            if (tracks.count(e.point)) return Fail(why, "track " + std::to_string(e.point) + " is in its TOC twice");
            tracks[e.point] = e;
        } else if (e.point == kLeadOut) {
            leadOut[e.session] = e.plba;
        }
    }
    if (tracks.empty()) return Fail(why, "its TOC names no track");
    sheet->files = {img, WithExtension(img, ".sub")};
    sheet->formats = {CdFileFormat::Binary, CdFileFormat::Binary};
    sheet->optional = {false, true};
    const uint64_t imgSectors = imgBytes / kRaw;
    for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        const Entry& e = it->second;
        const std::string words = "track " + std::to_string(it->first);
        if (!sheet->tracks.empty() && e.session < sheet->tracks.back().session)
            return Fail(why, words + " is of a session before the track before it");
        const auto trackSection = sections.find("track " + std::to_string(it->first));
        if (trackSection == sections.end()) return Fail(why, "it has no [TRACK " + std::to_string(it->first) + "]");
        int64_t mode = 0, index1 = 0;
        if (!Value(trackSection->second, "mode", &mode) || mode < 0 || mode > 2)
            return Fail(why, words + "'s MODE is none of 0, 1 and 2");
        if (Value(trackSection->second, "index 1", &index1) && index1 != e.plba)
            return Fail(why, words + "'s INDEX 1 (" + std::to_string(index1) + ") is not where its TOC entry puts it (" +
                                 std::to_string(e.plba) + ")");
        if (((e.control & 4) != 0) != (mode != 0))
            return Fail(why, words + " is " + (mode ? "data" : "audio") + " by its MODE and " +
                                 (mode ? "audio" : "data") + " by its TOC entry's Control");
        if (e.plba < 0 || (uint64_t)e.plba > UINT32_MAX) return Fail(why, words + " begins off the disc");
        // Its end: the next track's pregap in its session, or the session's lead-out.
        int64_t end = -1;
        const auto next = std::next(it);
        if (next != tracks.end() && next->second.session == e.session) {
            end = next->second.plba;
            const auto nextSection = sections.find("track " + std::to_string(next->first));
            int64_t index0 = 0;
            if (nextSection != sections.end() && Value(nextSection->second, "index 0", &index0) && index0 < end)
                end = index0;
        } else if (leadOut.count(e.session)) {
            end = leadOut[e.session];
        } else {
            return Fail(why, "session " + std::to_string(e.session) + " has no lead-out in its TOC");
        }
        if (end < e.plba) return Fail(why, words + " ends before it begins");
        if ((uint64_t)e.plba > imgSectors) {
            *why = "does not match its files: " + words + " begins beyond the end of " + img;
            return false;
        }
        CdTrack t;
        t.number = (uint8_t)it->first;
        t.session = (uint8_t)e.session;
        t.mode = mode == 0 ? CdTrackMode::Audio : mode == 1 ? CdTrackMode::Mode1 : CdTrackMode::Mode2;
        t.sectorBytes = kRaw;
        t.start = (uint32_t)e.plba;
        t.sectors = (uint32_t)(end - e.plba);
        t.fileOffset = (uint64_t)e.plba * kRaw;
        // A file shorter than its TOC says: what it holds.
        t.fileSectors = (uint32_t)std::min<uint64_t>(t.sectors, imgSectors - (uint64_t)e.plba);
        if (!sheet->tracks.empty()) {
            const CdTrack& prev = sheet->tracks.back();
            if ((uint64_t)t.start < (uint64_t)prev.start + prev.sectors)
                return Fail(why, words + " begins before track " + std::to_string(prev.number) + " ends");
        }
        sheet->tracks.push_back(t);
    }
    if ((uint64_t)sessions != sheet->tracks.back().session)
        return Fail(why, "its [Disc] gives " + std::to_string(sessions) + " sessions, its TOC " +
                             std::to_string(sheet->tracks.back().session));
    return true;
}

CdLayoutAnswer ReadCcdImage(CdLayoutInput& in, CdSheet* sheet, std::string* why) {
    std::string text;
    if (!ReadDescriptorText(in, &text, why)) return CdLayoutAnswer::Refused;
    // Its own name's .img: the sizes come once it is opened.
    const std::string img = WithExtension(in.Name(), ".img");
    CdSheet named;
    named.files = {img, WithExtension(img, ".sub")};
    named.formats = {CdFileFormat::Binary, CdFileFormat::Binary};
    named.optional = {false, true};
    std::vector<uint64_t> bytes;
    // The text is read first: a malformed one is refused before any file is opened.
    if (!ReadCcdLayout(text, img, UINT64_MAX / 2, sheet, why)) return CdLayoutAnswer::Refused;
    if (!in.Files(named, &bytes, why)) return CdLayoutAnswer::Refused;
    if (!ReadCcdLayout(text, img, bytes[0], sheet, why)) return CdLayoutAnswer::Refused;
    const uint64_t imgSectors = bytes[0] / kRaw;
    if (bytes[1] != 0 && bytes[1] != imgSectors * kSubchannel) {
        *why = "does not match its files: " + named.files[1] + " holds " + std::to_string(bytes[1]) +
               " bytes, not the subchannel of the " + std::to_string(imgSectors) + " sectors of " + img;
        return CdLayoutAnswer::Refused;
    }
    return CdLayoutAnswer::Laid;
}
