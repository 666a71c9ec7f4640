// Nero images' chunk lists: where each track lies in the image and on the
// disc, for the layouts a writer makes (disc-at-once and track-at-once, the
// older form and the newer, sessions), and the words for one that cannot be
// read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/discs/cd_images/nrg_layout.h"
#include "tests/nrg_image_maker.h"

namespace {

const uint32_t R = 2352, C = 2048;

std::string Sectors(uint32_t count, uint32_t bytes, char fill = 'd') { return std::string((size_t)count * bytes, fill); }

// The image's layout as the runner reads it: the footer, then the list.
bool Read(const std::string& image, CdSheet* sheet, std::string* why) {
    const size_t tail = std::min<size_t>(image.size(), kNrgFooterBytes);
    NrgChunkList list;
    switch (FindNrgChunkList((const uint8_t*)image.data() + image.size() - tail, image.size(), &list, why)) {
    case NrgFooter::None: *why = "no Nero footer"; return false;
    case NrgFooter::Malformed: return false;
    case NrgFooter::ChunkList: break;
    }
    EXPECT_EQ(image.size() - list.offset - (list.wide ? 12 : 8), list.bytes);
    return ReadNrgLayout(list, image.substr((size_t)list.offset, (size_t)list.bytes), "game.nrg", sheet, why);
}

NrgTrackPlan Track(uint8_t mode, uint16_t bytes, uint32_t sectors, int32_t start, uint32_t pregap = 0,
                   uint8_t session = 1) {
    NrgTrackPlan t;
    t.mode = mode;
    t.sectorBytes = bytes;
    t.data = Sectors(sectors, bytes);
    t.pregap = Sectors(pregap, bytes, 'p');
    t.start = start;
    t.session = session;
    return t;
}

struct Want {
    uint8_t number;
    CdTrackMode mode;
    uint32_t sectorBytes;
    uint64_t fileOffset;
    uint32_t start, sectors;
    uint8_t session;
};

TEST(NrgLayout, TracksLieWhereTheChunkListSaysInTheImageAndOnTheDisc) {
    struct Case {
        const char* name;
        NrgImagePlan plan;
        std::vector<Want> tracks;
    };
    const std::vector<Case> cases = {
        // Index 1 follows the pregap the image holds.
        {"disc-at-once, cooked, its pregap in the image",
         {NrgForm::DiscAtOnce, {Track(kNrgCooked1, C, 300, 0, 150)}},
         {{1, CdTrackMode::Mode1, C, (uint64_t)C * 150, 0, 300, 1}}},
        {"disc-at-once, raw data and then audio with its pregap",
         {NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 200, 0), Track(kNrgAudio, R, 375, 350, 150)}},
         {{1, CdTrackMode::Mode1, R, 0, 0, 200, 1}, {2, CdTrackMode::Audio, R, (uint64_t)R * 350, 350, 375, 1}}},
        // CUES gives minutes, seconds and frames: 4,600 is 01:03:25 past the first pregap.
        {"the older form: DAOI, CUES, a NERO footer",
         {NrgForm::DiscAtOnceOld, {Track(kNrgRaw2, R, 100, 0), Track(kNrgAudio, R, 80, 4600, 150)}},
         {{1, CdTrackMode::Mode2, R, 0, 0, 100, 1}, {2, CdTrackMode::Audio, R, (uint64_t)R * 250, 4600, 80, 1}}},
        {"track-at-once (ETN2)",
         {NrgForm::TrackAtOnce, {Track(kNrgCooked1, C, 50, 0), Track(kNrgAudio, R, 75, 200)}},
         {{1, CdTrackMode::Mode1, C, 0, 0, 50, 1}, {2, CdTrackMode::Audio, R, (uint64_t)C * 50, 200, 75, 1}}},
        {"track-at-once, the older form (ETNF), Mode 2 cooked and in 2,336 bytes",
         {NrgForm::TrackAtOnceOld, {Track(kNrgCooked2, C, 40, 0), Track(kNrgMode2, 2336, 10, 190)}},
         {{1, CdTrackMode::Mode2, C, 0, 0, 40, 1}, {2, CdTrackMode::Mode2, 2336, (uint64_t)C * 40, 190, 10, 1}}},
        {"two sessions, disc-at-once",
         {NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 100, 0), Track(kNrgRaw1, R, 60, 11652, 0, 2)}},
         {{1, CdTrackMode::Mode1, R, 0, 0, 100, 1}, {2, CdTrackMode::Mode1, R, (uint64_t)R * 100, 11652, 60, 2}}},
        {"two sessions, track-at-once, the second in two tracks",
         {NrgForm::TrackAtOnce,
          {Track(kNrgCooked1, C, 100, 0), Track(kNrgCooked1, C, 30, 11652, 0, 2), Track(kNrgAudio, R, 20, 11834, 0, 2)}},
         {{1, CdTrackMode::Mode1, C, 0, 0, 100, 1},
          {2, CdTrackMode::Mode1, C, (uint64_t)C * 100, 11652, 30, 2},
          {3, CdTrackMode::Audio, R, (uint64_t)C * 130, 11834, 20, 2}}},
        // Audio with its subchannel is an audio track all the same.
        {"audio and its subchannel",
         {NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 20, 0), Track(kNrgAudioSub, 2448, 10, 170, 150)}},
         {{1, CdTrackMode::Mode1, R, 0, 0, 20, 1}, {2, CdTrackMode::Audio, 2448, (uint64_t)R * 20 + 2448 * 150, 170, 10, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdSheet sheet;
        std::string why;
        ASSERT_TRUE(Read(MakeNrgImage(c.plan).bytes, &sheet, &why)) << why;
        EXPECT_EQ(std::vector<std::string>{"game.nrg"}, sheet.files);
        ASSERT_EQ(c.tracks.size(), sheet.tracks.size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& w = c.tracks[i];
            const CdTrack& t = sheet.tracks[i];
            EXPECT_EQ(w.number, t.number);
            EXPECT_EQ(w.mode, t.mode);
            EXPECT_EQ(w.sectorBytes, t.sectorBytes);
            EXPECT_EQ(0u, t.file);
            EXPECT_EQ(w.fileOffset, t.fileOffset);
            EXPECT_EQ(w.start, t.start);
            EXPECT_EQ(w.sectors, t.sectors);
            EXPECT_EQ(w.session, t.session);
        }
    }
}

// The footer alone: which files are Nero images, and where their list lies.
TEST(NrgLayout, TheFooterSaysWhetherAndWhereTheChunkListLies) {
    struct Case {
        const char* name;
        std::string tail;      // the file's last bytes
        uint64_t fileBytes;
        NrgFooter footer;
        uint64_t offset, bytes;
        std::string why;
    };
    const std::string ner5 = std::string("NER5\0\0\0\0\0\0\x01\0", 12), nero = std::string("xxxxNERO\0\0\x01\0", 12);
    const std::vector<Case> cases = {
        {"NER5 and its 64-bit offset", ner5, 1000, NrgFooter::ChunkList, 256, 1000 - 12 - 256, ""},
        {"NERO and its 32-bit offset", nero, 1000, NrgFooter::ChunkList, 256, 1000 - 8 - 256, ""},
        {"no footer", std::string("ER5\0\0\0\0\0\0\x01\0\0", 12), 1000, NrgFooter::None, 0, 0, ""},
        {"a file shorter than a footer", "NERO", 4, NrgFooter::None, 0, 0, ""},
        {"the footer pointing at itself", ner5, 256 + 12, NrgFooter::Malformed, 0, 0,
         "its footer points to byte 256, past the end of its chunk list (256)"},
        {"the footer pointing past the end", nero, 100, NrgFooter::Malformed, 0, 0,
         "its footer points to byte 256, past the end of its chunk list (92)"},
        // No list of a terabyte is read into memory.
        {"a list longer than any", ner5, 1ull << 40, NrgFooter::Malformed, 0, 0,
         "its footer points to byte 256, 1099511627508 bytes before it: far more than a chunk list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NrgChunkList list;
        std::string why;
        const uint8_t* tail = (const uint8_t*)c.tail.data();
        EXPECT_EQ(c.footer, FindNrgChunkList(tail, c.fileBytes, &list, &why));
        EXPECT_EQ(c.why, why);
        if (c.footer != NrgFooter::ChunkList) continue;
        EXPECT_EQ(c.offset, list.offset);
        EXPECT_EQ(c.bytes, list.bytes);
        EXPECT_EQ(c.tail == ner5, list.wide);
    }
}

// Where a chunk begins in the image, by its id.
size_t ChunkAt(const NrgImage& im, const char* id) {
    const size_t at = im.bytes.find(id, (size_t)im.chunkList);
    EXPECT_NE(std::string::npos, at) << id;
    return at;
}

void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (24 - 8 * i));
}

TEST(NrgLayout, AMalformedImageIsRefusedWithWhatIsWrong) {
    struct Case {
        const char* name;
        std::string image;
        std::string why;
    };
    auto make = [](NrgForm form, std::vector<NrgTrackPlan> tracks) { return MakeNrgImage({form, tracks}); };
    const NrgImage one = make(NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 20, 0)});
    const NrgImage oldOne = make(NrgForm::DiscAtOnceOld, {Track(kNrgRaw1, R, 20, 0)});
    const std::string list = std::to_string(one.chunkList);
    std::vector<Case> cases;
    {
        std::string b = one.bytes;
        Put32(b, b.size() - 4, (uint32_t)b.size());
        cases.push_back({"the footer pointing past the end", b,
                         "its footer points to byte " + std::to_string(b.size()) + ", past the end of its chunk list (" +
                             std::to_string(b.size() - 12) + ")"});
    }
    {
        std::string b = one.bytes;
        Put32(b, (size_t)one.chunkList + 4, 1 << 20);
        cases.push_back({"a chunk's size past the end", b,
                         "its CUEX chunk (at byte " + list + ") is 1048576 bytes long, past the end of its chunk list"});
    }
    {
        NrgImagePlan plan{NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 20, 0)}};
        plan.end = false;
        cases.push_back({"no END!", MakeNrgImage(plan).bytes, "its chunk list is cut short: no END! chunk"});
    }
    for (NrgForm form : {NrgForm::DiscAtOnce, NrgForm::TrackAtOnceOld}) {
        NrgImagePlan plan{form, {Track(kNrgRaw1, R, 20, 0)}};
        plan.tracks[0].endPast = 5 * R;
        cases.push_back({form == NrgForm::DiscAtOnce ? "a track past the image's sectors (DAOX)"
                                                     : "a track past the image's sectors (ETNF)",
                         MakeNrgImage(plan).bytes,
                         "track 1 ends past the image's sectors (at byte " + std::to_string(25 * R) +
                             ", its chunk list at " + std::to_string(20 * R) + ")"});
    }
    {
        NrgTrackPlan t = Track(kNrgRaw1, R, 20, 0);
        t.data += "odd";
        cases.push_back({"a track not in whole sectors", make(NrgForm::DiscAtOnce, {t}).bytes,
                         "track 1 is not a whole number of its 2352-byte sectors"});
    }
    cases.push_back({"a sector size not its mode's", make(NrgForm::DiscAtOnce, {Track(kNrgRaw1, C, 20, 0)}).bytes,
                     "track 1 has sectors of 2048 bytes, not those of its mode (2352)"});
    cases.push_back({"a mode not known", make(NrgForm::TrackAtOnce, {Track(0x42, R, 20, 0)}).bytes,
                     "track 1 is of a mode not known (code 0x42)"});
    cases.push_back({"data with its subchannel", make(NrgForm::DiscAtOnce, {Track(kNrgRaw1Sub, 2448, 20, 0)}).bytes,
                     "track 1 holds its data sectors with their subchannel (2,448 bytes a sector), which is not read"});
    cases.push_back({"a cue point before the disc's first sector", make(NrgForm::DiscAtOnce, {Track(kNrgRaw1, R, 20, -5)}).bytes,
                     "track 1's cue point lies off the disc"});
    cases.push_back({"tracks overlapping on the disc",
                     make(NrgForm::TrackAtOnce, {Track(kNrgRaw1, R, 100, 0), Track(kNrgAudio, R, 10, 50)}).bytes,
                     "track 2 begins on the disc (sector 50) before track 1 ends"});
    {
        // The cue points: the lead-in, track 1's index 0, its index 1, the lead-out.
        std::string b = one.bytes;
        b[(size_t)one.chunkList + 8 + 8 + 1] = 0x1A;
        cases.push_back({"a track number that is no BCD", b,
                         "its CUEX chunk holds a cue point whose track or index is no number"});
        b = one.bytes;
        b[(size_t)one.chunkList + 8 + 16 + 2] = 0x02;
        cases.push_back({"no cue point of index 1", b, "track 1 has no cue point of its index 1"});
        b = oldOne.bytes;
        b[(size_t)oldOne.chunkList + 8 + 16 + 6] = 60;
        cases.push_back({"a CUES time of 60 seconds", b, "its CUES chunk holds a cue point whose time is no time"});
        b = one.bytes;
        b[ChunkAt(one, "DAOX") + 8 + 21] = 5;
        cases.push_back({"a DAOX whose track numbers do not match its tracks", b,
                         "its DAOX chunk numbers its tracks 1 to 5 but lists 1"});
        b = one.bytes;
        b[ChunkAt(one, "CUEX") + 3] = 'Y';
        cases.push_back({"a DAOX without its cue points", b, "its DAOX chunk has no cue points before it"});
        b = one.bytes;
        b[ChunkAt(one, "DAOX") + 3] = 'Y';
        cases.push_back({"cue points without their tracks", b, "its cue points are followed by no disc-at-once tracks"});
        b = one.bytes;
        Put32(b, ChunkAt(one, "SINF") + 8, 2);
        cases.push_back({"a SINF that does not match the tracks", b,
                         "its SINF chunk says session 1 holds 2 tracks, its track list 1"});
    }
    cases.push_back({"a track list with no track",
                     std::string(40 * C, '\0') + std::string("ETN2\0\0\0\0END!\0\0\0\0NER5\0\0\0\0\0\x01\x40\0", 28),
                     "its ETN2 chunk lists no track"});
    cases.push_back({"a list of no tracks at all",
                     std::string(10, '\0') + std::string("MTYP\0\0\0\x04\0\0\0\x01" "END!\0\0\0\0NERO\0\0\0\x0a", 28),
                     "it lists no track"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdSheet sheet;
        std::string why;
        EXPECT_FALSE(Read(c.image, &sheet, &why));
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
