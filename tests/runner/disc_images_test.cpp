// The CD images users bring, as the runner meets them: cue sheets, cdrdao
// tables of contents, BINs and Nero images over one ISO 9660 tree built
// here, cooked and raw, with audio tracks and without; raw sectors whose codes do not match;
// copies of multi-session discs; files that are no disc image at all; and a
// disc whose total passes what the program's 32 bits hold.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/discs/sectors/sector_size.h"
#include "tests/nrg_image_maker.h"
#include "tests/raw_sector_maker.h"
#include "tests/runner/game_disc.h"
#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {


uint32_t Get733(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | (uint8_t)b[at + i];
    return v;
}

// The first sector of a file of the root directory of an ISO image.
uint32_t RootFileLsn(const std::string& iso, const std::string& name) {
    const size_t root = 16 * kSector + 156;
    const size_t at = (size_t)Get733(iso, root + 2) * kSector;
    for (size_t off = 0; off < kSector && (uint8_t)iso[at + off] != 0; off += (uint8_t)iso[at + off]) {
        const std::string id = iso.substr(at + off + 33, (uint8_t)iso[at + off + 32]);
        if (id.substr(0, id.find(';')) == name) return Get733(iso, at + off + 2);
    }
    ADD_FAILURE() << name << " is not in the image";
    return 0;
}

std::string Silence(uint32_t sectors) { return std::string((size_t)sectors * 2352, '\0'); }

NrgTrackPlan NrgTrack(uint8_t mode, uint16_t sectorBytes, const std::string& data, uint32_t start,
                      uint32_t pregapSectors = 0, uint8_t session = 1) {
    NrgTrackPlan t;
    t.mode = mode;
    t.sectorBytes = sectorBytes;
    t.data = data;
    t.pregap = std::string((size_t)pregapSectors * sectorBytes, '\0');
    t.start = (int32_t)start;
    t.session = session;
    return t;
}

std::string Nrg(NrgForm form, const std::vector<NrgTrackPlan>& tracks) { return MakeNrgImage({form, tracks}).bytes; }

using DiscImages = GameDisc;

// Every form of the same disc shows the same tree and reads every byte of
// it; the audio tracks are named as not tested, and leave the status good.
TEST_F(DiscImages, EveryFormOfTheDiscReadsAsTheIsoDoes) {
    const std::string raw2 = RawImageOf(iso, RawMode::Mode2Form1);
    const uint32_t isoSectors = (uint32_t)(iso.size() / kSector);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;   // name, bytes
        const char* open;                                          // what the runner is given
        const char* audio;   // the not-tested words of the audio tracks; "" for none
        std::vector<std::string> fifos = {};                       // FIFOs beside the files
    };
    auto msf = [](uint32_t f) {
        char b[16];
        snprintf(b, sizeof b, "%02u:%02u:%02u", f / 4500, f / 75 % 60, f % 75);
        return std::string(b);
    };
    // The audio track's pregap (2 seconds) in the BIN, after the data.
    const std::string sheetAudio = "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 00 " + msf(isoSectors) + "\n    INDEX 01 " +
                                   msf(isoSectors + 150) + "\n";
    std::vector<Case> cases = {
        {"an ISO under a cue sheet", {{"disc.iso", iso}, {"game.cue", "FILE \"disc.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"}}, "game.cue", ""},
        {"a Mode 1 raw BIN and its cue", {{"game.bin", raw1}, {"game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"}}, "game.cue", ""},
        {"a BIN named, its cue beside it", {{"Game.bin", raw1}, {"Game.cue", "FILE \"Game.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"}}, "Game.bin", ""},
        {"a raw BIN alone", {{"alone.bin", raw1}}, "alone.bin", ""},
        {"a sheet naming its BIN in another case", {{"game.bin", raw1}, {"game.cue", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"}}, "game.bin", ""},
        {"a Mode 2 form 1 raw BIN", {{"xa.bin", raw2}, {"xa.cue", "FILE \"xa.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"}}, "xa.cue", ""},
        {"a name with blanks in a directory", {{"bins/Game (Track 1).bin", raw1}, {"game.cue", "FILE \"bins/Game (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"}}, "game.cue", ""},
        {"a name down into a directory and back", {{"bins/other.bin", ""}, {"game.bin", raw1}, {"game.cue", "FILE \"bins/../game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"}}, "game.cue", ""},
        // A cue beside the BIN that is no regular file is no sheet of it:
        // the BIN is read alone, and nothing waits on the FIFO.
        {"a BIN named, a FIFO of its cue's name beside it", {{"game.bin", raw1}}, "game.bin", "", {"game.cue"}},
        {"data and audio in one BIN", {{"game.bin", raw1 + Silence(150 + 375)}, {"game.cue", sheetAudio}}, "game.cue", "track 2 (audio, 0:05): no DOS file holds it"},
        {"a file per track", {{"t1.bin", raw1}, {"t2.bin", Silence(75 * 62)}, {"t3.bin", Silence(75 * 3)},
                              {"game.cue", "FILE \"t1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                           "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
                                           "FILE \"t3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"}},
         "game.cue", "tracks 2 (audio, 1:00), 3 (audio, 0:03): no DOS file holds them"},
        {"a raw toc", {{"game.bin", raw1}, {"game.toc", "CD_ROM\n// made here\nTRACK MODE1_RAW\nDATAFILE \"game.bin\"\n"}}, "game.toc", ""},
        // cdrdao takes a toc that does not say what disc it is as CD_DA.
        {"a toc that says no disc", {{"game.bin", raw1}, {"game.toc", "TRACK MODE1_RAW\nDATAFILE \"game.bin\"\n"}}, "game.toc", ""},
        {"a cooked toc with audio", {{"disc.iso", iso}, {"song.raw", Silence(75 * 10)},
                                     {"game.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"disc.iso\"\nTRACK AUDIO\nFILE \"song.raw\" 0\n"}},
         "game.toc", "track 2 (audio, 0:10): no DOS file holds it"},
        // Nero images: the track where the chunk list says, the pregap before it in the image.
        {"a cooked Nero image", {{"game.nrg", Nrg(NrgForm::DiscAtOnce, {NrgTrack(kNrgCooked1, 2048, iso, 0, 150)})}}, "game.nrg", ""},
        {"a raw Nero image", {{"game.nrg", Nrg(NrgForm::DiscAtOnce, {NrgTrack(kNrgRaw1, 2352, raw1, 0)})}}, "game.nrg", ""},
        {"a Nero image of the older form, Mode 2", {{"game.nrg", Nrg(NrgForm::DiscAtOnceOld, {NrgTrack(kNrgRaw2, 2352, raw2, 0)})}},
         "game.nrg", ""},
        {"a Nero image written a track at once", {{"game.nrg", Nrg(NrgForm::TrackAtOnce, {NrgTrack(kNrgCooked1, 2048, iso, 0)})}},
         "game.nrg", ""},
        {"a Nero image by another name", {{"game.img", Nrg(NrgForm::TrackAtOnceOld, {NrgTrack(kNrgRaw1, 2352, raw1, 0)})}},
         "game.img", ""},
        {"a Nero image of data and audio",
         {{"game.nrg", Nrg(NrgForm::DiscAtOnce, {NrgTrack(kNrgRaw1, 2352, raw1, 0), NrgTrack(kNrgAudio, 2352, Silence(375), isoSectors + 150, 150)})}},
         "game.nrg", "track 2 (audio, 0:05): no DOS file holds it"},
    };
    // An ISO whose last bytes (its padding) read as a Nero footer, as when the
    // disc's last file is a Nero image: the ISO it is.
    std::string nerTail = iso;
    nerTail.replace(nerTail.size() - 12, 12, std::string("NER5\0\0\0\0\0\0\0\x10", 12));
    cases.push_back({"an ISO ending in what looks like a Nero footer", {{"disc.iso", nerTail}}, "disc.iso", ""});
    const Run plain = RunOn(t / "disc.iso");
    ASSERT_EQ(0, plain.result.code) << plain.result.out << plain.result.err;
    ASSERT_EQ(3, plain.report["counts"]["files"]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const auto& f : c.files) Save(d / f.first, f.second);
        for (const std::string& f : c.fifos) ASSERT_EQ(0, mkfifo((d / f).c_str(), 0600));
        const Run r = RunOn(d / c.open);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("", r.result.err);
        EXPECT_EQ("GAMEDISC", r.report["label"]);
        EXPECT_EQ(plain.report["counts"], r.report["counts"]);
        EXPECT_TRUE(r.report["failures"].empty()) << r.result.out;
        // What was tested is named: the file given, and the sheet read (the
        // one given, or the cue of the BIN's name beside it).
        const std::string given = d / c.open, ext = given.substr(given.rfind('.'));
        std::string sheet = ext == ".cue" || ext == ".toc" ? given : "";
        for (const auto& f : c.files)
            if (f.first.size() > 4 && f.first.substr(f.first.size() - 4) == ".cue" && sheet.empty() &&
                strcasecmp(f.first.substr(0, f.first.size() - 4).c_str(),
                           std::string(c.open).substr(0, std::string(c.open).rfind('.')).c_str()) == 0)
                sheet = d / f.first;
        EXPECT_EQ(given, r.report["disc"]["path"]);
        EXPECT_EQ(sheet.empty() ? nlohmann::json() : nlohmann::json(sheet), r.report["disc"]["sheet"]);
        EXPECT_NE(std::string::npos, r.result.out.find("Disc:         " + given + "\n")) << r.result.out;
        if (!sheet.empty() && sheet != given)
            EXPECT_NE(std::string::npos, r.result.out.find("Sheet:        " + sheet + "\n")) << r.result.out;
        if (*c.audio == 0) {
            EXPECT_TRUE(r.report["notTested"].empty()) << r.result.out;
            continue;
        }
        ASSERT_EQ(1u, r.report["notTested"].size()) << r.result.out;
        EXPECT_EQ("audio-track", r.report["notTested"][0]["kind"]);
        EXPECT_EQ(c.audio, r.report["notTested"][0]["detail"]);
        EXPECT_NE(std::string::npos, r.result.out.find("Not tested:   1\n  " + std::string(c.audio))) << r.result.out;
        EXPECT_NE(std::string::npos, r.result.out.find("Result:       good: nothing failed (exit status 0)"));
    }
}

// A file beside the image under a descriptor's name that is none of it (no
// sheet at all, another disc's, a broken control file of another program)
// is passed over: the image the user named is read as it is.
TEST_F(DiscImages, WhatIsNoDescriptorOfTheImageBesideItIsPassedOver) {
    const Run plain = RunOn(t / "disc.iso");
    ASSERT_EQ(0, plain.result.code) << plain.result.out << plain.result.err;
    const std::pair<const char*, std::string> beside[] = {
        {"disc.cue", "these are the notes of the disc\n"},
        {"disc.cue", std::string("\0\x01\xFF\xFEbinary", 10)},
        {"disc.cue", "FILE \"other.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"},
        {"disc.toc", "TRACK SOMETHING\n"},
        {"DISC.CCD", "[CloneCD]\nVersion=3\n"},
        {"disc.mds", "MEDIA DESCRIPTOR" + std::string(100, '\0')},
    };
    for (const auto& b : beside) {
        SCOPED_TRACE(b.first + std::string(": ") + b.second.substr(0, 20));
        TempDir d;
        Save(d / "disc.iso", iso);
        Save(d / b.first, b.second);
        const Run r = RunOn(d / "disc.iso");
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("", r.result.err);
        EXPECT_EQ(plain.report["counts"], r.report["counts"]);
        EXPECT_TRUE(r.report["disc"]["sheet"].is_null()) << r.report["disc"].dump();
    }
}

// A raw sector whose codes do not match is a bad sector: the read that
// needs it fails as on a drive (DOS error 21, the program's read error), the
// report names the sector and what was wrong, and every other file reads.
TEST_F(DiscImages, ARawSectorWhoseCodesDoNotMatchIsABadSector) {
    const uint32_t readme = RootFileLsn(iso, "README.TXT");
    struct Case {
        const char* name;
        size_t at;          // the byte changed, within README.TXT's first sector
        uint8_t to;         // xor
        const char* words;  // what the report says of the sector
    };
    const std::vector<Case> cases = {
        {"a data byte", 16 + 700, 0x10, "its EDC does not match"},
        {"a parity byte", 2300, 0x01, "its ECC does not match"},
        {"a sector a ripper left as zeros", 0, 0, "it holds no sync pattern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string raw = raw1;
        const size_t sector = (size_t)readme * 2352;
        if (c.to)
            raw[sector + c.at] = (char)(raw[sector + c.at] ^ c.to);
        else
            raw.replace(sector, 2352, std::string(2352, '\0'));
        TempDir d;
        Save(d / "game.bin", raw);
        Save(d / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        for (const char* level : {"/1", "/2"}) {
            SCOPED_TRACE(level);
            const Run r = RunOn(d / "game.cue", level);
            EXPECT_EQ(100, r.result.code) << r.result.out;
            ASSERT_EQ(1u, r.report["failures"].size()) << r.result.out;
            const nlohmann::json& f = r.report["failures"][0];
            EXPECT_EQ("read", f["kind"]);
            EXPECT_EQ("D:\\README.TXT", f["dosPath"]);
            EXPECT_EQ("sector " + std::to_string(readme) + " cannot be read (" + c.words + ")", f["reason"]);
            EXPECT_EQ(3, r.report["counts"]["files"]);
            EXPECT_EQ("Read error : D:\\README.TXT\r\n", ReadFile(t / "work/Kormilan.log"));
        }
    }
}

// A volume descriptor whose raw sector is bad is a drive without a
// readable disc, as on a drive: status 100, the reason on stderr.
TEST_F(DiscImages, ABadVolumeDescriptorSectorIsADiscThatCannotBeRead) {
    std::string raw = raw1;
    raw[(size_t)16 * 2352 + 100] ^= 0x55;
    Save(t / "d/game.bin", raw);
    Save(t / "d/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const Run r = RunOn(t / "d/game.cue");
    EXPECT_EQ(100, r.result.code) << r.result.out;
    const std::string why = "the volume descriptor (sector 16) cannot be read (its EDC does not match)";
    EXPECT_EQ("kormilan: D: (" + t / "d/game.cue" + "): " + why + "\n", r.result.err);
    ASSERT_EQ(1u, r.report["noDisc"].size());
    EXPECT_NE(std::string::npos, r.report["noDisc"][0].get<std::string>().find(why));
}

// What is no disc image, or a CD image that cannot be served, is named with
// what it is and refused before anything runs (status 2): no log, no
// report, nothing written beside the image.
TEST_F(DiscImages, WhatIsNoDiscImageIsNamedAndRefused) {
    const std::string cue = "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* open;
        std::string words;   // after the path named
    };
    // Nero images damaged: the footer's offset, the first chunk's size, the track's end.
    const NrgImage nrg = MakeNrgImage({NrgForm::DiscAtOnce, {NrgTrack(kNrgRaw1, 2352, raw1, 0)}});
    auto put32 = [](std::string b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (24 - 8 * i));
        return b;
    };
    const std::string nrgPastEnd = put32(nrg.bytes, nrg.bytes.size() - 4, (uint32_t)nrg.bytes.size());
    const std::string nrgLongChunk = put32(nrg.bytes, (size_t)nrg.chunkList + 4, 1 << 24);
    NrgImagePlan nrgLongTrack{NrgForm::DiscAtOnce, {NrgTrack(kNrgRaw1, 2352, raw1, 0)}};
    nrgLongTrack.tracks[0].endPast = 2352;
    const std::vector<Case> cases = {
        {"a text file", {{"notes.txt", "These are not the sectors you are looking for.\n"}}, "notes.txt",
         " is a text file, not a disc image"},
        {"an empty file", {{"empty.iso", ""}}, "empty.iso", " is empty: not a disc image"},
        {"an empty cue sheet", {{"empty.cue", ""}}, "empty.cue", " is empty: not a disc image"},
        {"a few bytes of binary", {{"junk.img", std::string("\x01\x02\x03\x00\xff", 5)}}, "junk.img",
         " is not a disc image: 5 bytes, too short to hold a volume descriptor"},
        {"a cue whose BIN is missing", {{"game.cue", cue}}, "game.cue", " names the file game.bin, which is missing"},
        {"a cue cut short", {{"game.bin", raw1}, {"game.cue", cue.substr(0, cue.find("    INDEX"))}}, "game.cue",
         " is not a cue sheet that can be read: its last track has no INDEX 01: the sheet is cut short"},
        {"a cue of no known mode", {{"game.bin", raw1}, {"game.cue", "FILE \"game.bin\" BINARY\n TRACK 01 MODE9/2352\n"}},
         "game.cue", " is not a cue sheet that can be read: a track of a mode not known: MODE9/2352 (line 2)"},
        {"a cue holding binary bytes", {{"game.cue", std::string("FILE\0\0\0", 7)}}, "game.cue",
         " is not a disc image: no sheet (it holds binary bytes) and no ISO 9660 volume"},
        {"a toc with a file before its track", {{"game.bin", raw1}, {"game.toc", "CD_ROM\nDATAFILE \"game.bin\"\nTRACK MODE1_RAW\n"}},
         "game.toc", " is not a cdrdao table of contents that can be read: \"DATAFILE\" before any TRACK (line 2)"},
        {"a Nero image whose footer points past its end", {{"game.nrg", nrgPastEnd}}, "game.nrg",
         " is a Nero image that cannot be read: its footer points to byte " + std::to_string(nrgPastEnd.size()) +
             ", past the end of its chunk list (" + std::to_string(nrgPastEnd.size() - 12) + ")"},
        {"a Nero image whose chunk runs past its end", {{"game.nrg", nrgLongChunk}}, "game.nrg",
         " is a Nero image that cannot be read: its CUEX chunk (at byte " + std::to_string(raw1.size()) +
             ") is 16777216 bytes long, past the end of its chunk list"},
        {"a Nero image whose track runs past its sectors", {{"game.nrg", MakeNrgImage(nrgLongTrack).bytes}}, "game.nrg",
         " is a Nero image that cannot be read: track 1 ends past the image's sectors (at byte " +
             std::to_string(raw1.size() + 2352) + ", its chunk list at " + std::to_string(raw1.size()) + ")"},
        {"a Nero image of audio alone", {{"songs.nrg", Nrg(NrgForm::DiscAtOnce, {NrgTrack(kNrgAudio, 2352, Silence(300), 0)})}},
         "songs.nrg", " is an audio CD image with no data track"},
        {"an audio CD image", {{"songs.bin", Silence(75 * 4)}, {"songs.cue", "FILE \"songs.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"}},
         "songs.cue", " is an audio CD image with no data track"},
        {"a data track whose sectors hold no ISO", {{"game.bin", RawImageOf(std::string(40 * kSector, 'x'), RawMode::Mode1)}, {"game.cue", cue}},
         "game.cue", " holds no ISO 9660 volume in its data track"},
        {"a cue whose track lies past its BIN", {{"game.bin", Silence(10)}, {"game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:20:00\n"}},
         "game.cue", " does not match its files: track 1 begins beyond the end of game.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const auto& f : c.files) Save(d / f.first, f.second);
        const Run r = RunOn(d / c.open);
        EXPECT_EQ(2, r.result.code) << r.result.out;
        EXPECT_EQ("kormilan: " + d / c.open + c.words + " (try --help)\n", r.result.err);
        EXPECT_EQ("", r.result.out);
        EXPECT_FALSE(fs::exists(t / "work/r.json"));
        EXPECT_EQ("<none>", LogIn(t / "work"));
        size_t entries = 0;
        for (auto it = fs::recursive_directory_iterator(d.path); it != fs::recursive_directory_iterator(); ++it)
            entries += it->is_regular_file() ? 1 : 0;
        EXPECT_EQ(c.files.size(), entries);   // nothing written beside it
    }
}

// A sheet's files lie beside it or below it, and are regular files, as a
// mapfile is: a name that climbs out of the sheet's directory, or is
// absolute, is refused before any file is opened; a FIFO (which no writer
// holds open: a read of it would wait for ever), a socket or a directory is
// named for what it is. Each is refused before anything runs, status 2.
TEST_F(DiscImages, WhatASheetNamesLiesBesideItAndIsARegularFile) {
    const std::string track = " BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::string sheet;    // its name in the case's directory, and its text (none: no sheet)
        std::string text;
        const char* special;  // a FIFO, socket or directory made of this name beside it, or none
        char kind;            // 'p' FIFO, 's' socket, 'd' directory
        std::vector<std::string> args;   // what the runner is given, in the case's directory
        std::string words;    // stderr after "kormilan: "
    };
    TempDir d;
    Save(d / "disc.iso", iso);
    Save(d / "sheets/bins/other.bin", "");
    const std::string sheet = d / "sheets/game.cue", toc = d / "sheets/game.toc";
    const std::string outside = ", which lies outside the sheet's directory: only files beside the sheet or below it are read";
    const std::vector<Case> cases = {
        {"an absolute name", "sheets/game.cue", "FILE \"" + d / "disc.iso" + "\"" + track, nullptr, 0, {sheet},
         sheet + " names the file " + d / "disc.iso" + outside},
        {"a name above the sheet", "sheets/game.cue", "FILE \"../disc.iso\"" + track, nullptr, 0, {sheet},
         sheet + " names the file ../disc.iso" + outside},
        {"a name down and then above the sheet", "sheets/game.cue", "FILE \"bins/../../disc.iso\"" + track, nullptr, 0,
         {sheet}, sheet + " names the file bins/../../disc.iso" + outside},
        {"a name above the sheet in backslashes", "sheets/game.cue", "FILE \"..\\disc.iso\"" + track, nullptr, 0,
         {sheet}, sheet + " names the file ..\\disc.iso" + outside},
        {"a toc's file above it, after one beside it", "sheets/game.toc",
         "CD_ROM\nTRACK MODE1\nDATAFILE \"bins/other.bin\"\nTRACK AUDIO\nFILE \"../disc.iso\" 0\n", nullptr, 0, {toc},
         toc + " names the file ../disc.iso" + outside},
        {"a FIFO as a cue's file", "sheets/game.cue", "FILE \"pipe.iso\"" + track, "sheets/pipe.iso", 'p', {sheet},
         sheet + " names the file pipe.iso, which is a FIFO"},
        {"a FIFO as a toc's data file", "sheets/game.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"pipe.iso\"\n",
         "sheets/pipe.iso", 'p', {toc}, toc + " names the file pipe.iso, which is a FIFO"},
        {"a FIFO as a toc's audio file", "sheets/game.toc",
         "CD_ROM\nTRACK MODE1\nDATAFILE \"bins/other.bin\"\nTRACK AUDIO\nFILE \"bins/pipe.raw\" 0\n",
         "sheets/bins/pipe.raw", 'p', {toc}, toc + " names the file bins/pipe.raw, which is a FIFO"},
        {"a socket as a cue's file", "sheets/game.cue", "FILE \"sock.iso\"" + track, "sheets/sock.iso", 's', {sheet},
         sheet + " names the file sock.iso, which is a socket"},
        {"a directory as a cue's file", "sheets/game.cue", "FILE \"dir.iso\"" + track, "sheets/dir.iso", 'd', {sheet},
         sheet + " names the file dir.iso, which is a directory"},
        {"a directory reached down and back", "sheets/game.cue", "FILE \"bins/..\"" + track, nullptr, 0, {sheet},
         sheet + " names the file bins/.., which is a directory"},
        {"a FIFO as a mapfile", "", "", "pipe.map", 'p', {d / "disc.iso", "--mapfile", d / "pipe.map"},
         "mapfile " + d / "pipe.map" + " is a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sheet.empty()) Save(d / c.sheet, c.text);
        if (c.special) {
            const std::string path = d / c.special;
            if (c.kind == 'p') ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            if (c.kind == 'd') ASSERT_TRUE(fs::create_directory(path));
            if (c.kind == 's') {
                const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(s, 0);
                sockaddr_un a = {};
                a.sun_family = AF_UNIX;
                ASSERT_LT(path.size(), sizeof a.sun_path);
                path.copy(a.sun_path, path.size());
                ASSERT_EQ(0, bind(s, (const sockaddr*)&a, sizeof a));
                close(s);
            }
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/2", "--report", t / "work/r.json"});
        const Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(2, r.code);
        EXPECT_EQ("kormilan: " + c.words + " (try --help)\n", r.err);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(fs::exists(t / "work/r.json"));
        if (!c.sheet.empty()) fs::remove(d / c.sheet);
        if (c.special) fs::remove(d / c.special);
    }
}

// A UDF-only image, as udftools makes one, is named as such.
TEST_F(DiscImages, AUdfOnlyImageIsNamedAsOne) {
    if (system("command -v mkudffs >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkudffs (udftools) is not installed";
    ASSERT_EQ(0, system(("truncate -s 8M '" + t / "udf.img" + "' && mkudffs --blocksize=2048 '" + t / "udf.img" +
                         "' >/dev/null 2>&1").c_str()));
    const Run r = RunOn(t / "udf.img");
    EXPECT_EQ(2, r.result.code);
    EXPECT_EQ("kormilan: " + t / "udf.img" +
                  " is a UDF-only image: it holds no ISO 9660 volume, and DOS reads none other (try --help)\n",
              r.result.err);
}

// No link is followed to a file a sheet names, whether the link is the
// file or a directory on its way; the sheet itself is the user's to name.
TEST_F(DiscImages, NoLinkIsFollowedToWhatASheetNames) {
    Save(t / "real/game.bin", raw1);
    fs::create_directories(t / "links");
    fs::create_symlink(t / "real/game.bin", t / "links/game.bin");
    fs::create_directory_symlink(t / "real", t / "links/bins");
    for (const char* named : {"game.bin", "bins/game.bin"}) {
        SCOPED_TRACE(named);
        Save(t / "links/game.cue", "FILE \"" + std::string(named) + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        const Run r = RunOn(t / "links/game.cue");
        EXPECT_EQ(2, r.result.code);
        EXPECT_EQ("kormilan: " + t / "links/game.cue" + " names the file " + named +
                      ", which is (or lies behind) a symbolic link: no link is followed (try --help)\n",
                  r.result.err);
    }
    // The same sheet beside the real file reads. A link to the sheet is
    // followed, as the user named it, but what it names is looked for
    // beside the link, where the user named it: here it is missing.
    Save(t / "real/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    fs::create_symlink(t / "real/game.cue", t / "sheet.cue");
    const Run real = RunOn(t / "real/game.cue");
    EXPECT_EQ(0, real.result.code) << real.result.err;
    const Run linked = RunOn(t / "sheet.cue");
    EXPECT_EQ(2, linked.result.code);
    EXPECT_EQ("kormilan: " + t / "sheet.cue" + " names the file game.bin, which is missing (try --help)\n",
              linked.result.err);
}

// A multi-session disc shows its last session, as a drive does: its tree,
// which names files of the first session too, and its label; the report
// says which session it served. Both as a plain copy of the disc and as a
// cue sheet of its sessions.
TEST_F(DiscImages, AMultiSessionDiscShowsItsLastSession) {
    WriteFile(t / "s1/FIRST.TXT", 5000);
    WriteFile(t / "s1/KEPT.TXT", 3000);
    WriteFile(t / "s2/SECOND.TXT", 7000);
    ASSERT_EQ(0, system(("genisoimage -quiet -V FIRST -o '" + t / "s1.iso" + "' '" + t / "s1" + "'").c_str()));
    const std::string first = ReadFile(t / "s1.iso");
    // The second session where a recorder puts it after a first written a
    // track at a time: past the 11,400 sectors of lead-out, lead-in and
    // pregap, by the track's run-out; the cue sheet cannot say so, its raw
    // sectors' headers do.
    const uint32_t end = (uint32_t)(first.size() / kSector), next = end + 11400 + 152;
    ASSERT_EQ(0, system(("genisoimage -quiet -V SECOND -C 0," + std::to_string(next) + " -M '" + t / "s1.iso" +
                         "' -o '" + t / "s2.part" + "' '" + t / "s2" + "' 2>/dev/null").c_str()));
    const std::string second = ReadFile(t / "s2.part");
    // The plain copy: the gap between the sessions as zeros.
    Save(t / "copy.iso", first + std::string((size_t)(next - end) * kSector, '\0') + second);
    // The sheet: a file per session, raw, the second's sectors addressed where they lie.
    std::string raw2;
    for (size_t i = 0; i < second.size(); i += kSector) {
        const std::vector<uint8_t> s =
            MakeRawSector((const uint8_t*)second.data() + i, next + (uint32_t)(i / kSector), RawMode::Mode1);
        raw2.append((const char*)s.data(), s.size());
    }
    Save(t / "cue/s1.bin", RawImageOf(first, RawMode::Mode1));
    Save(t / "cue/s2.bin", raw2);
    Save(t / "cue/disc.cue",
        "REM SESSION 01\nFILE \"s1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "REM SESSION 02\nFILE \"s2.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n");
    // Nero images: each session's tracks where their chunks say, raw or cooked.
    Save(t / "nrg/raw.nrg", Nrg(NrgForm::DiscAtOnce, {NrgTrack(kNrgRaw1, 2352, RawImageOf(first, RawMode::Mode1), 0),
                                                     NrgTrack(kNrgRaw1, 2352, raw2, next, 0, 2)}));
    Save(t / "nrg/cooked.nrg", Nrg(NrgForm::TrackAtOnce, {NrgTrack(kNrgCooked1, 2048, first, 0),
                                                         NrgTrack(kNrgCooked1, 2048, second, next, 0, 2)}));
    // A track written a track at once whose start is given as its place
    // in the image: its raw sectors' headers say where it lies.
    Save(t / "nrg/by-header.nrg",
        Nrg(NrgForm::TrackAtOnce, {NrgTrack(kNrgRaw1, 2352, RawImageOf(first, RawMode::Mode1), 0),
                                   NrgTrack(kNrgRaw1, 2352, raw2, end, 0, 2)}));
    const std::string served = "session 2 of 2 (from sector " + std::to_string(next) + ")";
    for (const std::string& open :
         {t / "copy.iso", t / "cue/disc.cue", t / "nrg/raw.nrg", t / "nrg/cooked.nrg", t / "nrg/by-header.nrg"}) {
        SCOPED_TRACE(open);
        const Run r = RunOn(open);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("SECOND", r.report["label"]);
        EXPECT_EQ(served, r.report["session"]);
        EXPECT_EQ(3, r.report["counts"]["files"]);
        EXPECT_EQ(15000, r.report["counts"]["bytes"]);
        EXPECT_NE(std::string::npos, r.result.out.find("\nSession:      " + served + "\n")) << r.result.out;
    }
    // The first session alone is one session: nothing said of sessions.
    const Run one = RunOn(t / "s1.iso");
    EXPECT_EQ("FIRST", one.report["label"]);
    EXPECT_TRUE(one.report["session"].is_null());
    EXPECT_EQ(std::string::npos, one.result.out.find("Session:"));
}

// A DVD image whose files pass 4 GiB: the program's total stops at
// 4,294,967,295, the report gives the disc's own total beside it, a file of
// 4 GiB or more (two extents) by its whole size.
TEST_F(DiscImages, TheTrueTotalPassesWhatThirtyTwoBitsHold) {
    WriteFile(t / "dvd/A.BIN", 1000);
    WriteFile(t / "dvd/B.BIN", 1000);
    WriteFile(t / "dvd/C.BIN", 1000);
    WriteFile(t / "dvd/D.TXT", 5);
    ASSERT_EQ(0, system(("genisoimage -quiet -V DVD -o '" + t / "dvd.iso" + "' '" + t / "dvd" + "'").c_str()));
    std::string im = ReadFile(t / "dvd.iso");
    const size_t at = (size_t)Get733(im, 16 * kSector + 156 + 2) * kSector;
    std::map<std::string, size_t> record;
    for (size_t off = 0; off < kSector && (uint8_t)im[at + off] != 0; off += (uint8_t)im[at + off]) {
        const std::string id = im.substr(at + off + 33, (uint8_t)im[at + off + 32]);
        record[id.substr(0, id.find(';'))] = at + off;
    }
    ASSERT_TRUE(record.count("A.BIN") && record.count("B.BIN") && record.count("C.BIN"));
    auto set733 = [&](size_t p, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            im[p + i] = (char)(v >> (8 * i));
            im[p + 7 - i] = (char)(v >> (8 * i));
        }
    };
    // A.BIN: an extent of 4 GiB - 2 KiB, then B.BIN's record as its second
    // extent of 512 MiB; C.BIN: 700,000,000 bytes. All in the image's
    // sparse part, zeros.
    const uint32_t first = Get733(im, record["A.BIN"] + 2);
    im[record["A.BIN"] + 25] = (char)(im[record["A.BIN"] + 25] | 0x80);
    set733(record["A.BIN"] + 10, 0xFFFFF800u);
    set733(record["B.BIN"] + 2, first + 0x1FFFFF);
    set733(record["B.BIN"] + 10, 0x20000000u);
    set733(record["C.BIN"] + 2, first + 0x100);
    set733(record["C.BIN"] + 10, 700000000u);
    Save(t / "dvd.iso", im);
    ASSERT_EQ(0, truncate((t / "dvd.iso").c_str(), (off_t)(first + 0x1FFFFFull) * kSector + 0x20000000));
    const Run r = RunOn(t / "dvd.iso", "/0");
    EXPECT_EQ(101, r.result.code) << r.result.out << r.result.err;   // A.BIN: seen only in part
    EXPECT_EQ(3, r.report["counts"]["files"]);
    EXPECT_EQ(4294967295u, r.report["counts"]["bytes"].get<uint64_t>());
    const uint64_t truth = 0xFFFFF800ull + 0x20000000ull + 700000000ull + 5;
    EXPECT_EQ(truth, r.report["counts"]["trueBytes"].get<uint64_t>());
    EXPECT_NE(std::string::npos, r.result.out.find("Size:         4,294,967,295 bytes (5,531,836,165 bytes by the "
                                                   "disc's sizes)")) << r.result.out;
}

}  // namespace
