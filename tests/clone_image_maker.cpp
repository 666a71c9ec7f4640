// CloneCD and Alcohol 120% images for the tests (see clone_image_maker.h).
#include "tests/clone_image_maker.h"

#include <map>

namespace {

const uint32_t kRaw = 2352;

std::string Hex(unsigned v) {
    const char* d = "0123456789abcdef";
    return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}

// Where each track's session ends: after its last track, the lead-out.
std::map<uint8_t, uint32_t> SessionEnds(const std::vector<CloneTrackPlan>& tracks) {
    std::map<uint8_t, uint32_t> end;
    for (const CloneTrackPlan& t : tracks) end[t.session] = t.start + (uint32_t)(t.data.size() / kRaw);
    return end;
}

struct Field {
    size_t at, width;
};

void Set(std::string& s, size_t base, Field f, uint64_t value) {
    for (size_t i = 0; i < f.width; ++i) s[base + f.at + i] = (char)(value >> (8 * i));
}

// The .mds, field by field.
const Field kSignature{0, 16}, kVersion{16, 2}, kMedium{18, 2}, kSessions{20, 2}, kSessionsAt{80, 4};
const size_t kHeaderBytes = 88;
const Field kSessionStart{0, 4}, kSessionEnd{4, 4}, kSessionNumber{8, 2}, kAllBlocks{10, 1}, kNonTrackBlocks{11, 1},
    kFirstTrack{12, 2}, kLastTrack{14, 2}, kTracksAt{20, 4};
const size_t kSessionBytes = 24;
const Field kMode{0, 1}, kSubchannel{1, 1}, kAdrCtl{2, 1}, kPoint{4, 1}, kMin{9, 1}, kSec{10, 1}, kFrame{11, 1},
    kExtraAt{12, 4}, kSectorSize{16, 2}, kStartSector{36, 4}, kStartOffset{40, 8}, kFiles{48, 4}, kFooterAt{52, 4};
const size_t kTrackBytes = 80;
const Field kPregap{0, 4}, kLength{4, 4};
const size_t kExtraBytes = 8;
const Field kNameAt{0, 4}, kWide{4, 4};
const size_t kFooterBytes = 16;
const uint8_t kModes[] = {0xA9, 0xAA, 0xAC};   // audio, Mode 1, Mode 2 form 1

}  // namespace

CloneImage MakeCcdImage(const std::vector<CloneTrackPlan>& tracks) {
    CloneImage out;
    const std::map<uint8_t, uint32_t> ends = SessionEnds(tracks);
    std::string entries;
    int count = 0;
    auto entry = [&](int session, int point, int control, int64_t plba) {
        const int64_t f = plba + 150;
        entries += "[Entry " + std::to_string(count++) + "]\r\nSession=" + std::to_string(session) +
                   "\r\nPoint=" + Hex((unsigned)point) + "\r\nADR=0x01\r\nControl=" + Hex((unsigned)control) +
                   "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=" +
                   std::to_string(f / 4500) + "\r\nPSec=" + std::to_string(f / 75 % 60) + "\r\nPFrame=" +
                   std::to_string(f % 75) + "\r\nPLBA=" + std::to_string(plba) + "\r\n";
    };
    for (const auto& s : ends) {
        int first = 0, last = 0, control = 0;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].session == s.first) {
                if (!first) first = (int)i + 1, control = tracks[i].mode ? 4 : 0;
                last = (int)i + 1;
            }
        // A0's PMin names the first track, A1's the last.
        entry(s.first, 0xA0, control, (first * 60) * 75 - 150);
        entry(s.first, 0xA1, control, (last * 60) * 75 - 150);
        entry(s.first, 0xA2, control, s.second);
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].session == s.first) entry(s.first, (int)i + 1, tracks[i].mode ? 4 : 0, tracks[i].start);
    }
    out.descriptor = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" + std::to_string(count) + "\r\nSessions=" +
                     std::to_string(ends.size()) + "\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n";
    for (const auto& s : ends) out.descriptor += "[Session " + std::to_string(s.first) + "]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
    out.descriptor += entries;
    for (size_t i = 0; i < tracks.size(); ++i)
        out.descriptor += "[TRACK " + std::to_string(i + 1) + "]\r\nMODE=" + std::to_string(tracks[i].mode) +
                          "\r\nINDEX 1=" + std::to_string(tracks[i].start) + "\r\n";
    // Every sector from the disc's first: what no track holds, zeros.
    for (const CloneTrackPlan& t : tracks) {
        if (out.image.size() < (size_t)t.start * kRaw) out.image.resize((size_t)t.start * kRaw, '\0');
        out.image.replace((size_t)t.start * kRaw, t.data.size(), t.data);
    }
    return out;
}

CloneImage MakeMdsImage(const std::vector<CloneTrackPlan>& tracks) {
    CloneImage out;
    const std::map<uint8_t, uint32_t> ends = SessionEnds(tracks);
    const size_t sessions = ends.size();
    size_t blocks = 0;
    for (const auto& s : ends) {
        (void)s;
        blocks += 3;
    }
    blocks += tracks.size();
    const size_t tracksAt = kHeaderBytes + sessions * kSessionBytes, extrasAt = tracksAt + blocks * kTrackBytes,
                 footerAt = extrasAt + blocks * kExtraBytes, nameAt = footerAt + kFooterBytes;
    std::string& m = out.descriptor;
    m.assign(nameAt + 6, '\0');
    m.replace(kSignature.at, kSignature.width, "MEDIA DESCRIPTOR");
    Set(m, 0, kVersion, 0x0301);   // 1.3
    Set(m, 0, kMedium, 1);         // CD-R
    Set(m, 0, kSessions, sessions);
    Set(m, 0, kSessionsAt, kHeaderBytes);
    m.replace(nameAt, 6, std::string("*.mdf\0", 6));
    Set(m, footerAt, kNameAt, nameAt);
    Set(m, footerAt, kWide, 0);
    size_t block = 0;
    uint32_t fileAt = 0;
    size_t session = 0;
    for (const auto& s : ends) {
        const size_t sb = kHeaderBytes + session * kSessionBytes;
        int first = 0, last = 0;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].session == s.first) {
                if (!first) first = (int)i + 1;
                last = (int)i + 1;
            }
        Set(m, sb, kSessionStart, (uint32_t)(int32_t)(session == 0 ? -150 : (int32_t)tracks[first - 1].start - 150));
        Set(m, sb, kSessionEnd, s.second);
        Set(m, sb, kSessionNumber, s.first);
        Set(m, sb, kAllBlocks, 3 + (last - first + 1));
        Set(m, sb, kNonTrackBlocks, 3);
        Set(m, sb, kFirstTrack, first);
        Set(m, sb, kLastTrack, last);
        Set(m, sb, kTracksAt, tracksAt + block * kTrackBytes);
        auto track = [&](uint8_t point, uint8_t mode, const CloneTrackPlan* t) {
            const size_t tb = tracksAt + block * kTrackBytes;
            Set(m, tb, kMode, mode);
            Set(m, tb, kSubchannel, 0);
            Set(m, tb, kAdrCtl, mode == 0xA9 ? 0x10 : 0x14);
            Set(m, tb, kPoint, point);
            if (t) {
                const uint32_t f = t->start + 150;
                Set(m, tb, kMin, f / 4500);
                Set(m, tb, kSec, f / 75 % 60);
                Set(m, tb, kFrame, f % 75);
                const size_t eb = extrasAt + block * kExtraBytes;
                Set(m, tb, kExtraAt, eb);
                Set(m, tb, kSectorSize, kRaw);
                Set(m, tb, kStartSector, t->start);
                // The pregap's sectors lie in the .mdf before index 1.
                fileAt += t->pregap * kRaw;
                Set(m, tb, kStartOffset, fileAt);
                Set(m, tb, kFiles, 1);
                Set(m, tb, kFooterAt, footerAt);
                Set(m, eb, kPregap, t->pregap);
                Set(m, eb, kLength, t->data.size() / kRaw);
                out.image += std::string((size_t)t->pregap * kRaw, '\0') + t->data;
                fileAt += (uint32_t)t->data.size();
            }
            ++block;
        };
        track(0xA0, 0, nullptr);
        track(0xA1, 0, nullptr);
        track(0xA2, 0, nullptr);
        for (int i = first; i <= last; ++i) track((uint8_t)i, kModes[tracks[i - 1].mode], &tracks[i - 1]);
        ++session;
    }
    return out;
}
