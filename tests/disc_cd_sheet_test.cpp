// Cue sheets and cdrdao tables of contents: where each track lies in its
// file and on the disc, for the layouts rippers write, and the words for a
// sheet that cannot be read.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/cd_images/cd_sheet.h"
#include "tests/scratch_dir.h"

namespace {

struct Want {
    uint8_t number;
    CdTrackMode mode;
    uint32_t file;
    uint64_t fileOffset;
    uint32_t start, sectors;
    uint8_t session;
};

struct LayoutCase {
    const char* name;
    bool cue;
    std::string text;
    std::vector<uint64_t> fileBytes;
    std::vector<std::string> files;
    std::vector<Want> tracks;
};

const uint32_t R = 2352;

TEST(CdSheet, TracksLieWhereTheSheetSaysInTheirFilesAndOnTheDisc) {
    const std::vector<LayoutCase> cases = {
        {"one cooked track", true, "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
         {2048 * 300}, {"game.iso"}, {{1, CdTrackMode::Mode1, 0, 0, 0, 300, 1}}},
        // Data, then audio with a pregap in the file (INDEX 00): the data
        // track ends where the pregap begins.
        {"data and audio in one file", true,
         "FILE \"Game (Disc).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    INDEX 00 00:04:00\r\n    INDEX 01 00:06:00\r\n",
         {(uint64_t)R * 1000}, {"Game (Disc).bin"},
         {{1, CdTrackMode::Mode1, 0, 0, 0, 300, 1}, {2, CdTrackMode::Audio, 0, (uint64_t)R * 450, 450, 550, 1}}},
        // A file per track: each file's frames follow the last's on the disc.
        {"a file per track", true,
         "FILE \"t1.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
         "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n"
         "FILE \"t3.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n",
         {(uint64_t)R * 200, (uint64_t)R * 400, (uint64_t)R * 75}, {"t1.bin", "t2.bin", "t3.bin"},
         {{1, CdTrackMode::Mode2, 0, 0, 0, 200, 1},
          {2, CdTrackMode::Audio, 1, (uint64_t)R * 150, 350, 250, 1},
          {3, CdTrackMode::Audio, 2, 0, 600, 75, 1}}},
        // A PREGAP no file holds moves the disc on, not the file.
        {"a pregap not in the file", true,
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n"
         "  INDEX 01 00:01:00\n",
         {(uint64_t)R * 100}, {"a.bin"},
         {{1, CdTrackMode::Mode1, 0, 0, 0, 75, 1}, {2, CdTrackMode::Audio, 0, (uint64_t)R * 75, 225, 25, 1}}},
        // A later session begins after the gap between sessions.
        {"two sessions", true,
         "REM SESSION 01\nFILE \"s1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"s2.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
         {(uint64_t)R * 500, (uint64_t)R * 80}, {"s1.bin", "s2.bin"},
         {{1, CdTrackMode::Mode1, 0, 0, 0, 500, 1}, {2, CdTrackMode::Mode1, 1, 0, 11900, 80, 2}}},
        // The first track of a file begins some frames in: they lie on the
        // disc before it.
        {"a first track some frames in", true,
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:10\n",
         {(uint64_t)R * 110}, {"a.bin"}, {{1, CdTrackMode::Mode1, 0, (uint64_t)R * 10, 10, 100, 1}}},
        // A toc: each track a piece of its file, where it says or after the last.
        {"a toc", false,
         "CD_ROM_XA\n// comment\nCD_TEXT {\n  LANGUAGE 0 { TITLE \"x\" }\n}\nTRACK MODE1_RAW\nDATAFILE \"d.bin\" 00:04:00\n"
         "TRACK AUDIO\nCOPY\nFILE \"d.bin\" 0\nTRACK AUDIO\nPREGAP 00:02:00\nFILE \"s.raw\" #1000 00:01:00 00:03:00\n"
         "TRACK MODE1\nZERO 00:00:10\nDATAFILE \"c.iso\"\n",
         {(uint64_t)R * 400, (uint64_t)R * 300 + 1000, 2048 * 50}, {"d.bin", "s.raw", "c.iso"},
         // A FILE's start counts from the file's first byte, whatever
         // pieces came before; zeros before a track's data without START
         // are of the track, from its index 1.
         {{1, CdTrackMode::Mode1, 0, 0, 0, 300, 1},
          {2, CdTrackMode::Audio, 0, 0, 300, 400, 1},
          {3, CdTrackMode::Audio, 1, 1000 + (uint64_t)R * 75, 850, 225, 1},
          {4, CdTrackMode::Mode1, 2, 0, 1075, 60, 1}}},
        {"a toc's START", false, "CD_ROM\nTRACK MODE1\nDATAFILE \"c.iso\"\nSTART 00:02:00\n", {2048 * 400}, {"c.iso"},
         {{1, CdTrackMode::Mode1, 0, 2048 * 150, 150, 250, 1}}},
        // A file shorter than its toc says: the toc's length on the disc, as
        // cdrdao takes it (of which the file holds what it has).
        {"a file cut short", false, "CD_ROM\nTRACK MODE1\nDATAFILE \"c.iso\" 00:10:00\n", {2048 * 100}, {"c.iso"},
         {{1, CdTrackMode::Mode1, 0, 0, 0, 750, 1}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CdSheet sheet;
        std::string why;
        ASSERT_TRUE(c.cue ? ParseCueSheet(c.text, &sheet, &why) : ParseTocSheet(c.text, &sheet, &why)) << why;
        EXPECT_EQ(c.files, sheet.files);
        ASSERT_TRUE(LayOutSheet(&sheet, c.fileBytes, &why)) << why;
        ASSERT_EQ(c.tracks.size(), sheet.tracks.size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& w = c.tracks[i];
            const CdTrack& t = sheet.tracks[i];
            EXPECT_EQ(w.number, t.number);
            EXPECT_EQ(w.mode, t.mode);
            EXPECT_EQ(w.file, t.file);
            EXPECT_EQ(w.fileOffset, t.fileOffset);
            EXPECT_EQ(w.start, t.start);
            EXPECT_EQ(w.sectors, t.sectors);
            EXPECT_EQ(w.session, t.session);
        }
    }
}

// Every toc as cdrdao itself reads it: each track's index 1 and end on the
// disc as "cdrdao show-toc" gives them (its START and END), over files of
// the sizes given, the shapes of tocs that cdrdao, chdman and hands write
// among them: pieces of zeros and silence, START with a time and without,
// PREGAP, a FILE's start counted from its file's first byte, a WAVE file's
// sound from its data chunk, MODE2_FORM2 and MODE2_FORM_MIX, no disc type.
TEST(CdSheet, EveryTocIsLaidOutAsCdrdaoReadsIt) {
    if (system("command -v cdrdao >/dev/null 2>&1") != 0) GTEST_SKIP() << "cdrdao is not installed";
    struct File {
        const char* name;
        uint64_t bytes;   // a .wav: its sound's bytes, in a WAVE file of CD sound
    };
    struct Case {
        const char* name;
        std::string toc;
        std::vector<File> files;
    };
    const uint64_t C = 2048;
    const std::vector<Case> cases = {
        {"chdman's audio after data", "CD_ROM\nTRACK MODE1\nDATAFILE \"x.bin\" 00:02:73\nTRACK AUDIO\nZERO AUDIO 00:02:00\n"
                                      "DATAFILE \"x.bin\" #456704 00:04:00\nSTART 00:02:00\n",
         {{"x.bin", 456704 + (uint64_t)R * 300}}},
        {"chdman's data after audio", "CD_ROM\nTRACK AUDIO\nDATAFILE \"m.bin\" 00:04:00\nTRACK MODE1\nZERO MODE1 00:02:00\n"
                                      "DATAFILE \"m.bin\" #705600 00:02:73\nSTART 00:02:00\n",
         {{"m.bin", (uint64_t)R * 300 + 456704}}},
        {"START after silence and a piece of a file", "CD_DA\nTRACK AUDIO\nSILENCE 00:01:00\nFILE \"a.raw\" 0 00:02:00\nSTART\n"
                                                    "FILE \"a.raw\" 00:02:00\n",
         {{"a.raw", (uint64_t)R * 300}}},
        {"PREGAP, then a FILE from its byte offset", "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 0 00:01:00\nTRACK AUDIO\nPREGAP 00:02:00\n"
                                                    "FILE \"a.raw\" #1000 00:01:00 00:03:00\n",
         {{"a.raw", (uint64_t)R * 400 + 1000}}},
        {"DATAFILEs of one file, each from its start", "CD_ROM\nTRACK MODE1\nDATAFILE \"d.iso\" 00:01:00\nTRACK MODE1\nDATAFILE \"d.iso\"\n",
         {{"d.iso", C * 223}}},
        {"a WAVE file", "CD_DA\nTRACK AUDIO\nFILE \"s.wav\" 0\nTRACK AUDIO\nFILE \"s.wav\" 00:01:00\n", {{"s.wav", (uint64_t)R * 225}}},
        {"Mode 2 of every form, no disc type", "TRACK MODE1\nDATAFILE \"d.iso\"\nTRACK MODE2_FORM2\nDATAFILE \"f2.dat\"\n"
                                              "TRACK MODE2_FORM_MIX\nDATAFILE \"mix.dat\"\nTRACK MODE2\nDATAFILE \"mix.dat\"\n"
                                              "TRACK MODE2_RAW\nZERO 00:00:10\nDATAFILE \"raw.bin\"\n",
         {{"d.iso", C * 223}, {"f2.dat", 2324 * 300}, {"mix.dat", 2336 * 100}, {"raw.bin", (uint64_t)R * 80}}},
        {"a file shorter than its toc says", "CD_ROM\nTRACK MODE1\nDATAFILE \"c.iso\" 00:10:00\nTRACK AUDIO\nFILE \"a.raw\" 0\n",
         {{"c.iso", C * 100}, {"a.raw", (uint64_t)R * 75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        ASSERT_FALSE(d.path.empty());
        std::vector<uint64_t> sizes;
        for (const File& f : c.files) {
            std::ofstream out(d / f.name, std::ios::binary);
            const std::string name = f.name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".wav") {
                std::string h = "RIFF";
                auto le = [&](uint64_t v, int n) {
                    for (int i = 0; i < n; ++i) h += (char)(v >> (8 * i));
                };
                le(36 + f.bytes, 4);
                h += "WAVEfmt ";
                le(16, 4), le(1, 2), le(2, 2), le(44100, 4), le(176400, 4), le(4, 2), le(16, 2);
                h += "data";
                le(f.bytes, 4);
                out << h;
            }
            out << std::string((size_t)f.bytes, '\0');
        }
        std::ofstream(d / "t.toc") << c.toc;
        // cdrdao's own reading: each track's START and END, in sectors.
        const std::string command = "cd '" + d.path + "' && cdrdao show-toc t.toc 2>&1";
        std::string shown;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, p);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) shown.append(buf, n);
        ASSERT_EQ(0, pclose(p)) << shown;
        std::vector<std::pair<uint32_t, uint32_t>> want;   // index 1, end
        for (size_t at = shown.find("START "); at != std::string::npos; at = shown.find("START ", at + 1)) {
            unsigned start = 0, end = 0;
            ASSERT_EQ(1, sscanf(shown.c_str() + at, "START %*s %u", &start));
            ASSERT_EQ(1, sscanf(shown.c_str() + shown.find("END ", at), "END %*s %u", &end));
            want.push_back({start, end});
        }
        CdSheet sheet;
        std::string why;
        ASSERT_TRUE(ParseTocSheet(c.toc, &sheet, &why)) << why;
        for (const std::string& f : sheet.files)
            for (const File& g : c.files)
                if (f == g.name) sizes.push_back(g.bytes);
        ASSERT_EQ(sheet.files.size(), sizes.size());
        ASSERT_TRUE(LayOutSheet(&sheet, sizes, &why)) << why;
        ASSERT_EQ(want.size(), sheet.tracks.size()) << shown;
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i + 1));
            EXPECT_EQ(want[i].first, sheet.tracks[i].start);
            EXPECT_EQ(want[i].second, sheet.tracks[i].start + sheet.tracks[i].sectors);
        }
    }
}

TEST(CdSheet, ASheetThatCannotBeReadSaysWhy) {
    struct Case {
        bool cue;
        std::string text;
        const char* why;
    };
    std::string hundredTracks = "CD_DA\n";
    for (int i = 0; i < 100; ++i) hundredTracks += "TRACK AUDIO\nFILE \"a.wav\" 0\n";
    const std::vector<Case> cases = {
        {true, "", "it names no track"},
        {true, "REM just a remark\nTITLE \"x\"\n", "it names no track"},
        {true, "TRACK 01 MODE1/2352\n", "a TRACK before any FILE (line 1)"},
        {true, "FILE \"a.bin BINARY\n", "a quote left open (line 1)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n", "its last track has no INDEX 01: the sheet is cut short"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n TRACK 02 AUDIO\n INDEX 01 00:00:00\n",
         "a track without INDEX 01 (line 3)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 02 MODE1/2352\n INDEX 01 00:00:00\n TRACK 01 AUDIO\n INDEX 01 00:01:00\n",
         "track numbers out of order (line 4)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:61:00\n", "an INDEX without its number and time (line 3)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 00 00:03:00\n INDEX 01 00:02:00\n",
         "an INDEX 00 after INDEX 01 (line 4)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:02:00\n INDEX 00 00:00:30\n",
         "an INDEX 00 after INDEX 01 (line 4)"},
        {true,
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 00 00:00:00\n INDEX 01 00:03:00\n INDEX 01 00:02:00\n",
         "a second INDEX 01 (line 5)"},
        {true, "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/999\n", "a track of a mode not known: MODE1/999 (line 2)"},
        // Named again after another: its tracks would be in two places.
        {true,
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\nFILE \"b.bin\" BINARY\n TRACK 02 AUDIO\n"
         " INDEX 01 00:00:00\nFILE \"a.bin\" BINARY\n TRACK 03 AUDIO\n INDEX 01 00:01:00\n",
         "a FILE named again after another (line 7)"},
        {true, "FILE \"a.bin\" OPUS\n TRACK 01 AUDIO\n", "a FILE of a type not known: OPUS (line 1)"},
        {false, "CD_DA\nTRACK AUDIO\nFILE \"a.raw\"\n", "FILE without its start (line 3)"},
        {false, "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 0\nPREGAP 00:02:00\n", "a PREGAP after the track's data (line 4)"},
        {false, "CD_DA\nTRACK AUDIO\nPREGAP 00:02:00\nFILE \"a.raw\" 0\nSTART\n", "a second START or PREGAP (line 5)"},
        {false, "CD_DA\nTRACK AUDIO\nZERO AUDIO\n", "ZERO without a time (line 3)"},
        {false, "CD_ROM\nTRACK MODE1\n", "track 1 names no file"},
        {false, "CD_ROM\nCD_TEXT {\nTRACK MODE1\n", "a CD_TEXT block left open: the sheet is cut short"},
        {false, "CD_ROM\nTRACK MODE7\n", "a track of a mode not known: MODE7 (line 2)"},
        {false, "CD_ROM\nTRACK MODE1\nDATAFILE \"a\" #x\n", "an offset that is no number (line 3)"},
        // A toc numbers its tracks itself: a hundredth would be track 100.
        {false, hundredTracks, "more than 99 tracks (line 200)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CdSheet sheet;
        std::string why;
        EXPECT_FALSE(c.cue ? ParseCueSheet(c.text, &sheet, &why) : ParseTocSheet(c.text, &sheet, &why));
        EXPECT_EQ(c.why, why);
    }
}

TEST(CdSheet, ATrackBeyondItsFileIsNoLayout) {
    CdSheet sheet;
    std::string why;
    ASSERT_TRUE(ParseCueSheet("FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                              " TRACK 02 AUDIO\n  INDEX 01 00:10:00\n",
                              &sheet, &why));
    EXPECT_FALSE(LayOutSheet(&sheet, {(uint64_t)R * 100}, &why));
    EXPECT_EQ("track 2 begins beyond the end of a.bin", why);
}

// Tracks of one file that do not follow each other in it: the second's
// index 1, or its pregap, before the first's index 1.
TEST(CdSheet, TracksOutOfOrderInTheirFileAreNoLayout) {
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    const std::string head = "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:02:00\n TRACK 02 AUDIO\n";
    const std::vector<Case> cases = {
        {"index 1 before", head + "  INDEX 01 00:01:00\n", "track 2 begins before the track before it"},
        {"the pregap before", head + "  INDEX 00 00:01:00\n  INDEX 01 00:03:00\n",
         "track 2's INDEX 00 lies before the INDEX 01 of track 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdSheet sheet;
        std::string why;
        ASSERT_TRUE(ParseCueSheet(c.text, &sheet, &why)) << why;
        EXPECT_FALSE(LayOutSheet(&sheet, {(uint64_t)R * 1000}, &why));
        EXPECT_EQ(c.why, why);
    }
}

// Offsets and sizes past what the layout's numbers hold: a toc's offset
// and start that add up past 64 bits, and files whose tracks end past the
// last sector a disc can have, are refused, not wrapped around to a place
// within the file or a start before the track before.
TEST(CdSheet, NumbersTooLargeForTheLayoutAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint64_t> fileBytes;
        const char* why;
    };
    const uint64_t huge = (uint64_t)2048 * 0x7FFFFFFF;
    const std::vector<Case> cases = {
        {"an offset and a start past 64 bits", "CD_ROM\nTRACK MODE1\nFILE \"a\" #18446744073709551615 00:00:01\n",
         {2048 * 10}, "track 1 begins beyond the end of a"},
        {"an offset that START takes past 64 bits",
         "CD_ROM\nTRACK MODE1\nDATAFILE \"a\" #18446744073709549568\nSTART 00:00:01\n", {2048 * 10},
         "track 1 begins beyond the end of a"},
        {"tracks past the disc's last sector",
         "CD_ROM\nTRACK MODE1\nDATAFILE \"a\"\nTRACK MODE1\nDATAFILE \"b\"\nTRACK MODE1\nDATAFILE \"c\"\n",
         {huge, huge, huge}, "track 3 ends past the last sector a disc can have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdSheet sheet;
        std::string why;
        ASSERT_TRUE(ParseTocSheet(c.text, &sheet, &why)) << why;
        EXPECT_FALSE(LayOutSheet(&sheet, c.fileBytes, &why));
        EXPECT_EQ(c.why, why);
    }
}

// A sheet's files lie beside it or below it: a name that is absolute, or
// whose ".." parts climb above the sheet's directory at any point, does
// not, with backslashes parting names as slashes do.
TEST(CdSheet, ANameLiesBesideTheSheetOnlyWhenItNeverClimbsOut) {
    const std::pair<const char*, bool> cases[] = {
        {"game.bin", true},
        {"bins/Game (Track 1).bin", true},
        {"./game.bin", true},
        {"sub/../game.bin", true},
        {"a/b/../../game.bin", true},
        {"bins\\game.bin", true},
        {"...", true},
        {"..game.bin", true},
        {"/srv/discs/game.bin", false},
        {"//game.bin", false},
        {"../game.bin", false},
        {"..", false},
        {"sub/../../game.bin", false},
        {"sub//..//./../game.bin", false},
        {"a/../../a/game.bin", false},
        {"..\\game.bin", false},
        {"\\games\\game.bin", false},
        {"bins\\..\\..\\game.bin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, LiesBesideSheet(c.first)) << c.first;
}

}  // namespace
