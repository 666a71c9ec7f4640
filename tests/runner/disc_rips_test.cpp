// Rips as their makers wrote them, the makers' own verdicts the judge:
// Video CDs from vcdimager (raw and in 2,336-byte sectors, and as a Nero
// image), against isoinfo of the ISO their first track holds; chdman's
// discs as cue and as toc, against chdman's own track list; a cooked cue
// of two sessions from genisoimage -C/-M with the second's pregap; BINs a
// bad ripper left with a sector dropped or two swapped; sound files a sheet
// names; a declared mode that does not fit its file; CloneCD and Alcohol
// 120% images laid out as those writers lay them. A maker that is missing
// skips its test, saying which.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/discs/sectors/sector_size.h"
#include "tests/clone_image_maker.h"
#include "tests/nrg_image_maker.h"
#include "tests/raw_sector_maker.h"
#include "tests/runner/game_disc.h"
#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {

const uint32_t kRaw = 2352;

// The files isoinfo lists in an ISO image (-l), by path: their sizes and
// first sectors.
struct IsoFile {
    uint64_t bytes;
    uint32_t lsn;
};
std::map<std::string, IsoFile> IsoinfoFiles(const std::string& iso) {
    std::map<std::string, IsoFile> files;
    std::istringstream in(Output("isoinfo -l -i " + Quoted(iso) + " 2>/dev/null"));
    std::string line, dir;
    while (std::getline(in, line)) {
        if (line.compare(0, 22, "Directory listing of /") == 0) {
            dir = line.substr(21);
            continue;
        }
        // "----------   0    0    0          150000 Jan  4 2027 [     30 00]  DATA.BIN;1 "
        if (line.size() < 12 || line[0] == 'd' || line.find('[') == std::string::npos) continue;
        std::istringstream f(line);
        std::string perms, a, b, c;
        uint64_t bytes = 0;
        f >> perms >> a >> b >> c >> bytes;
        const size_t open = line.find('[');
        const uint32_t lsn = (uint32_t)strtoul(line.c_str() + open + 1, nullptr, 10);
        std::string name = line.substr(line.find(']', open) + 1);
        name = name.substr(name.find_first_not_of(' '));
        name = name.substr(0, name.find(';'));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        files[dir + name] = IsoFile{bytes, lsn};
    }
    return files;
}

// The report's words of one audio track of frames from its index 1.
std::string AudioWords(unsigned number, unsigned frames) {
    const unsigned s = frames / 75;
    return "track " + std::to_string(number) + " (audio, " + std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") +
           std::to_string(s % 60) + "): no DOS file holds it";
}

using Rips = GameDisc;

// The ISO a raw image's first sectors hold (2,352 or 2,336 bytes each):
// each sector's form 1 user data, count of them.
std::string UserDataOf(const std::string& image, uint32_t sectorBytes, uint32_t count) {
    std::string out;
    const size_t from = sectorBytes == kRaw ? 24 : 8;
    for (uint32_t i = 0; i < count && (size_t)(i + 1) * sectorBytes <= image.size(); ++i)
        out.append(image, (size_t)i * sectorBytes + from, kSector);
    return out;
}

// A Video CD as vcdimager writes it: its first track's ISO tree shows, every
// file isoinfo lists in it counted with its size; the files of its MPEG
// track (form 2 sectors) are named as untested, nothing failed, nothing
// else untested. Read as a cue of raw sectors, of 2,336-byte ones, and as
// a Nero image of the same tracks.
TEST_F(Rips, AVideoCdShowsItsTreeAndNamesItsVideoAsUntested) {
    if (!HaveTool("vcdimager")) GTEST_SKIP() << "vcdimager is not installed";
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo (genisoimage) is not installed";
    // An MPEG-1 system stream of a few packs, as vcdimager takes one: pack
    // and system headers, then video packets (a sequence header of 352 x 240).
    std::string mpg;
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s += (char)(v >> (8 * i));
    };
    for (int i = 0; i < 60; ++i) {
        const uint32_t scr = (uint32_t)i * 3600;
        put32(mpg, 0x1BA);
        mpg += (char)(0x21 | ((scr >> 29) & 0x0E));
        mpg += (char)(scr >> 22);
        mpg += (char)(0x01 | ((scr >> 14) & 0xFE));
        mpg += (char)(scr >> 7);
        mpg += (char)(0x01 | ((scr << 1) & 0xFE));
        mpg += std::string("\x80\x09\x61", 3);   // the mux rate
        if (i == 0) {
            put32(mpg, 0x1BB);
            mpg += std::string("\x00\x09\x80\x09\xC5\x05\xE1\xFF\xE0\xE0\x2E", 11);
        }
        std::string es;
        if (i % 15 == 0) es += std::string("\x00\x00\x01\xB3\x16\x00\xF0\x13\xFF\xFF\xE0\x18\x00\x00\x01\xB8\x00\x08\x00\x00", 20);
        es += std::string("\x00\x00\x01\x00\x00\x0F\xFF\xF8\x00\x00\x01\x01", 12) + std::string(100, '\x12');
        es.resize(2000, '\xFF');
        put32(mpg, 0x1E0);
        mpg += (char)((es.size() + 1) >> 8);
        mpg += (char)(es.size() + 1);
        mpg += '\x0F';
        mpg += es;
        mpg.resize((mpg.size() + 2323) / 2324 * 2324, '\0');
    }
    Save(t / "v.mpg", mpg);
    struct Case {
        const char* name;
        const char* options;
        uint32_t sectorBytes;
        bool nero;
    };
    const std::vector<Case> cases = {
        {"raw sectors", "", kRaw, false},
        {"2,336-byte sectors", "--sector-2336", 2336, false},
        {"a Nero image of its tracks", "", kRaw, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        int status = 0;
        Output("cd " + Quoted(d.path.string()) + " && vcdimager -q " + c.options + " -c vcd.cue -b vcd.bin " +
                   Quoted(t / "v.mpg") + " 2>&1",
               &status);
        ASSERT_EQ(0, status);
        const std::string cue = ReadFile(d / "vcd.cue"), bin = ReadFile(d / "vcd.bin");
        // Track 2's INDEX 00 and INDEX 01 (mm:ss:ff), as vcdimager wrote them.
        auto frames = [&](const std::string& key) {
            const size_t at = cue.rfind(key);
            unsigned m = 0, s = 0, f = 0;
            EXPECT_EQ(3, sscanf(cue.c_str() + at + key.size(), " %u:%u:%u", &m, &s, &f));
            return (m * 60 + s) * 75 + f;
        };
        const uint32_t index0 = frames("INDEX 00"), index1 = frames("INDEX 01");
        Save(d / "track1.iso", UserDataOf(bin, c.sectorBytes, index0));
        const std::map<std::string, IsoFile> files = IsoinfoFiles(d / "track1.iso");
        ASSERT_FALSE(files.empty());
        std::set<std::string> video;
        uint64_t bytes = 0;
        for (const auto& f : files) {
            bytes += f.second.bytes;
            if (f.second.lsn >= index0 && f.second.bytes > 0) video.insert(f.first);
        }
        ASSERT_FALSE(video.empty()) << "vcdimager put no file in its MPEG track";
        std::string open = d / "vcd.cue";
        if (c.nero) {
            const std::string t1 = bin.substr(0, (size_t)index0 * kRaw), t2 = bin.substr((size_t)index1 * kRaw);
            NrgTrackPlan a, b;
            a.mode = b.mode = kNrgRaw2;
            a.data = t1;
            b.pregap = bin.substr((size_t)index0 * kRaw, (size_t)(index1 - index0) * kRaw);
            b.data = t2;
            b.start = (int32_t)index1;
            Save(d / "vcd.nrg", MakeNrgImage({NrgForm::DiscAtOnce, {a, b}}).bytes);
            open = d / "vcd.nrg";
        }
        const Run r = RunOn(open);
        EXPECT_EQ(101, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("VIDEOCD", r.report["label"]);
        EXPECT_EQ(files.size(), r.report["counts"]["files"].get<size_t>());
        EXPECT_EQ(bytes, r.report["counts"]["bytes"].get<uint64_t>());
        EXPECT_TRUE(r.report["failures"].empty()) << r.result.out;
        std::set<std::string> untested;
        for (const auto& u : r.report["notTested"]) {
            EXPECT_EQ("form2-file", u["kind"]) << u.dump();
            std::string path = u["dosPath"].get<std::string>().substr(2);
            for (char& ch : path)
                if (ch == '\\') ch = '/';
            untested.insert(path);
            EXPECT_NE(std::string::npos, u["detail"].get<std::string>().find("Mode 2 form 2"));
        }
        EXPECT_EQ(video, untested);
        EXPECT_NE(std::string::npos, r.result.out.find("Result:       incomplete: " + std::to_string(video.size()) +
                                                       (video.size() == 1 ? " file" : " files") +
                                                       " of Mode 2 form 2 sectors"))
            << r.result.out;
    }
}

// The same disc run through chdman, extracted as a cue sheet and as a toc:
// both read alike, as the disc chdman holds, a data track after audio too
// (its pregap no file holds), and each audio track as long as chdman says.
TEST_F(Rips, ChdmanDiscsReadAlikeAsCueAndAsToc) {
    if (!HaveTool("chdman")) GTEST_SKIP() << "chdman (mame-tools) is not installed";
    // An ISO made to stand at sector 450, after 4 s of audio and a 2 s pregap.
    ASSERT_EQ(0, system(("genisoimage -quiet -V LATEDISC -C 0,450 -o " + Quoted(t / "late.iso") + " " + Quoted(t / "tree") +
                         " 2>/dev/null").c_str()));
    Save(t / "song.bin", std::string((size_t)300 * kRaw, '\x01'));
    struct Case {
        const char* name;
        std::string cue;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"data, then audio with its pregap in the file",
         "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\nFILE \"song.bin\" BINARY\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
         "GAMEDISC"},
        {"audio, then data after a pregap no file holds",
         "FILE \"song.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"late.iso\" BINARY\n"
         "  TRACK 02 MODE1/2048\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n",
         "LATEDISC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        fs::copy_file(t / "disc.iso", d / "disc.iso");
        fs::copy_file(t / "late.iso", d / "late.iso");
        fs::copy_file(t / "song.bin", d / "song.bin");
        Save(d / "in.cue", c.cue);
        int status = 0;
        Output("chdman createcd -i " + Quoted(d / "in.cue") + " -o " + Quoted(d / "disc.chd") + " >/dev/null 2>&1", &status);
        ASSERT_EQ(0, status);
        // chdman's own list of the tracks: each audio track's frames, its
        // pregap among them where chdman holds the pregap's sectors (PGTYPE V...).
        const std::string info = Output("chdman info -v -i " + Quoted(d / "disc.chd") + " 2>/dev/null");
        std::string audio;
        for (size_t at = info.find("TRACK:"); at != std::string::npos; at = info.find("TRACK:", at + 1)) {
            unsigned number = 0, frames = 0, pregap = 0;
            char type[16] = {}, pgtype[16] = {};
            ASSERT_EQ(5, sscanf(info.c_str() + at, "TRACK:%u TYPE:%15s SUBTYPE:%*s FRAMES:%u PREGAP:%u PGTYPE:%15s", &number,
                                type, &frames, &pregap, pgtype));
            if (std::string(type) == "AUDIO") audio = AudioWords(number, frames - (pgtype[0] == 'V' ? pregap : 0));
        }
        ASSERT_FALSE(audio.empty()) << info;
        for (const char* form : {"out.cue", "out.toc"}) {
            SCOPED_TRACE(form);
            TempDir x;
            Output("chdman extractcd -i " + Quoted(d / "disc.chd") + " -o " + Quoted(x / form) + " >/dev/null 2>&1", &status);
            ASSERT_EQ(0, status);
            // A toc as cdrdao reads it: where chdman writes the pregap it
            // holds both as ZERO and in the DATAFILE, cdrdao's track is longer.
            std::string want = audio;
            if (std::string(form) == "out.toc") {
                if (!HaveTool("cdrdao")) GTEST_SKIP() << "cdrdao is not installed";
                const std::string shown = Output("cdrdao show-toc " + Quoted(x / form) + " 2>&1");
                const size_t at = shown.find("Mode AUDIO");
                ASSERT_NE(std::string::npos, at) << shown;
                unsigned number = 0, start = 0, end = 0;
                ASSERT_EQ(1, sscanf(shown.c_str() + shown.rfind("TRACK", at), "TRACK %u", &number));
                ASSERT_EQ(1, sscanf(shown.c_str() + shown.find("START", at), "START %*s %u", &start));
                ASSERT_EQ(1, sscanf(shown.c_str() + shown.find("END", at), "END %*s %u", &end));
                want = AudioWords(number, end - start);
            }
            const Run r = RunOn(x / form);
            EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err << ReadFile(x / form);
            EXPECT_EQ(c.label, r.report["label"]);
            EXPECT_EQ(3, r.report["counts"]["files"]);
            EXPECT_EQ(221000, r.report["counts"]["bytes"]);
            EXPECT_TRUE(r.report["failures"].empty());
            ASSERT_EQ(1u, r.report["notTested"].size()) << r.result.out;
            EXPECT_EQ(want, r.report["notTested"][0]["detail"]);
        }
    }
}

// A cooked cue sheet of two sessions, the second with the 2 s pregap
// every session's first track has, shows the second session where
// genisoimage made it stand: past the gap of 11,400 sectors that pregap
// ends. So do the same sessions as CloneCD and Alcohol 120% images.
TEST_F(Rips, TwoSessionsStandWhereTheirVolumeSays) {
    WriteFile(t / "s1/FIRST.TXT", 5000);
    WriteFile(t / "s2/SECOND.TXT", 7000);
    ASSERT_EQ(0, system(("genisoimage -quiet -V FIRST -o " + Quoted(t / "s1.iso") + " " + Quoted(t / "s1")).c_str()));
    const std::string first = ReadFile(t / "s1.iso");
    const uint32_t end = (uint32_t)(first.size() / kSector), next = end + 11400;
    ASSERT_EQ(0, system(("genisoimage -quiet -V SECOND -C 0," + std::to_string(next) + " -M " + Quoted(t / "s1.iso") +
                         " -o " + Quoted(t / "s2.part") + " " + Quoted(t / "s2") + " 2>/dev/null").c_str()));
    const std::string second = ReadFile(t / "s2.part");
    std::string raw2;
    for (size_t i = 0; i < second.size(); i += kSector) {
        const std::vector<uint8_t> s =
            MakeRawSector((const uint8_t*)second.data() + i, next + (uint32_t)(i / kSector), RawMode::Mode1);
        raw2.append((const char*)s.data(), s.size());
    }
    const std::string rawFirst = RawImageOf(first, RawMode::Mode1);
    Save(t / "cue/s1.iso", first);
    Save(t / "cue/s2.iso", second);
    Save(t / "cue/disc.cue",
        "REM SESSION 01\nFILE \"s1.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
        "REM SESSION 02\nFILE \"s2.iso\" BINARY\n  TRACK 02 MODE1/2048\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    // The pregap in the file, as INDEX 00.
    Save(t / "cue2/s1.iso", first);
    Save(t / "cue2/s2.iso", std::string((size_t)150 * kSector, '\0') + second);
    Save(t / "cue2/disc.cue",
        "REM SESSION 01\nFILE \"s1.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
        "REM SESSION 02\nFILE \"s2.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    const std::vector<CloneTrackPlan> tracks = {{1, rawFirst, 0, 0, 1}, {1, raw2, next, 150, 2}};
    const CloneImage ccd = MakeCcdImage(tracks), mds = MakeMdsImage(tracks);
    Save(t / "ccd/disc.ccd", ccd.descriptor);
    Save(t / "ccd/disc.img", ccd.image);
    Save(t / "mds/disc.mds", mds.descriptor);
    Save(t / "mds/disc.mdf", mds.image);
    const std::string served = "session 2 of 2 (from sector " + std::to_string(next) + ")";
    for (const std::string& open : {t / "cue/disc.cue", t / "cue2/disc.cue", t / "ccd/disc.ccd", t / "mds/disc.mds"}) {
        SCOPED_TRACE(open);
        const Run r = RunOn(open);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("SECOND", r.report["label"]);
        EXPECT_EQ(served, r.report["session"]);
        EXPECT_EQ(2, r.report["counts"]["files"]);
        EXPECT_EQ(12000, r.report["counts"]["bytes"]);
    }
}

// A BIN a bad ripper left with a sector dropped, or two swapped, or one
// copied twice: each sector out of place is a bad sector, its note naming
// the address it holds; the files before it read good.
TEST_F(Rips, ASectorOutOfPlaceIsABadSector) {
    // README.TXT's sector, found as isoinfo lists it.
    const std::map<std::string, IsoFile> files = IsoinfoFiles(t / "disc.iso");
    ASSERT_TRUE(files.count("/README.TXT")) << "isoinfo lists no README.TXT";
    const uint32_t k = files.at("/README.TXT").lsn;
    auto sector = [&](uint32_t n) { return raw1.substr((size_t)n * kRaw, kRaw); };
    struct Case {
        const char* name;
        std::string bin;
        uint32_t held;   // the address README.TXT's sector holds
    };
    const std::vector<Case> cases = {
        {"a sector dropped before it", raw1.substr(0, (size_t)(k - 1) * kRaw) + raw1.substr((size_t)k * kRaw), k + 1},
        {"it swapped with the one before", raw1.substr(0, (size_t)(k - 1) * kRaw) + sector(k) + sector(k - 1) +
                                              raw1.substr((size_t)(k + 1) * kRaw), k - 1},
        {"the one before copied over it", raw1.substr(0, (size_t)k * kRaw) + sector(k - 1) +
                                             raw1.substr((size_t)(k + 1) * kRaw), k - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Save(d / "game.bin", c.bin);
        Save(d / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        for (const std::string& open : {d / "game.cue", d / "game.bin"}) {
            const Run r = RunOn(open);
            EXPECT_EQ(100, r.result.code) << r.result.out << r.result.err;
            bool named = false;
            for (const auto& f : r.report["failures"])
                if (f["dosPath"] == "D:\\README.TXT") {
                    named = true;
                    EXPECT_EQ("sector " + std::to_string(k) + " cannot be read (its header gives the address of sector " +
                                  std::to_string(c.held) + ": it is out of place)",
                              f["reason"]);
                }
            EXPECT_TRUE(named) << r.result.out;
        }
    }
}

// A sound file's length is known where its format gives it (raw, BINARY,
// MOTOROLA, a WAVE file's data chunk of CD sound): otherwise, a FLAC or
// MP3 file, or a WAVE file of another rate, "length not known".
TEST_F(Rips, ASoundFileHasALengthOnlyWhereItsFormatGivesIt) {
    auto wave = [](uint32_t rate, uint32_t frames) {
        std::string h = "RIFF";
        auto le = [&](uint64_t v, int n) {
            for (int i = 0; i < n; ++i) h += (char)(v >> (8 * i));
        };
        const uint32_t data = frames * kRaw;
        le(36 + data, 4);
        h += "WAVEfmt ";
        le(16, 4), le(1, 2), le(2, 2), le(rate, 4), le(rate * 4, 4), le(4, 2), le(16, 2);
        h += "data";
        le(data, 4);
        return h + std::string(data, '\0');
    };
    TempDir d;
    Save(d / "game.bin", raw1);
    Save(d / "cd.wav", wave(44100, 75 * 3));
    Save(d / "dat.wav", wave(48000, 75 * 3));
    Save(d / "song.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(20000, '\x55'));
    Save(d / "big.raw", std::string((size_t)kRaw * 75 * 2, '\0'));
    std::string flacLine;
    if (HaveTool("flac")) {
        Save(d / "tone.raw", std::string((size_t)kRaw * 75 * 5, '\x07'));
        int status = 0;
        Output("flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o " +
                   Quoted(d / "tone.flac") + " " + Quoted(d / "tone.raw") + " 2>&1",
               &status);
        ASSERT_EQ(0, status);
        fs::remove(d / "tone.raw");
        flacLine = "FILE \"tone.flac\" FLAC\n  TRACK 06 AUDIO\n    INDEX 01 00:00:00\n";
    }
    Save(d / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "FILE \"cd.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"dat.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"song.mp3\" MP3\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"big.raw\" MOTOROLA\n  TRACK 05 AUDIO\n    INDEX 01 00:00:00\n" + flacLine);
    const Run r = RunOn(d / "game.cue");
    EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
    ASSERT_EQ(1u, r.report["notTested"].size()) << r.result.out;
    EXPECT_EQ(std::string("tracks 2 (audio, 0:03), 3 (audio, length not known), 4 (audio, length not known), 5 "
                          "(audio, 0:02)") +
                  (flacLine.empty() ? "" : ", 6 (audio, length not known)") + ": no DOS file holds them",
              r.report["notTested"][0]["detail"]);
    if (flacLine.empty()) GTEST_SKIP() << "flac is not installed: a FLAC file was not tried";
}

// A track declared of a size or mode its file does not hold is refused,
// whichever way the mistake runs: not read as the damaged disc it would
// seem, nor as no disc.
TEST_F(Rips, ADeclaredModeThatDoesNotFitItsFileIsRefused) {
    const std::string raw2 = RawImageOf(iso, RawMode::Mode2Form1);
    struct Case {
        const char* name;
        std::string file, bytes, sheet;   // the sheet's name and text
        std::string text;
        std::string words;
    };
    const std::string track = "\n    INDEX 01 00:00:00\n";
    const std::vector<Case> cases = {
        {"a cooked ISO declared raw", "disc.iso", iso, "game.cue", "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2352" + track,
         "track 1 is declared Mode 1 in 2,352-byte sectors, but disc.iso holds 2,048-byte sectors"},
        {"a raw BIN declared cooked", "game.bin", raw1, "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2048" + track,
         "track 1 is declared Mode 1 in 2,048-byte sectors, but game.bin holds raw 2,352-byte sectors"},
        {"Mode 2 declared Mode 1", "game.bin", raw2, "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352" + track,
         "track 1 is declared Mode 1 in 2,352-byte sectors, but game.bin holds sectors of Mode 2"},
        {"raw Mode 2 declared in 2,336 bytes", "game.bin", raw2, "game.cue",
         "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2336" + track,
         "track 1 is declared Mode 2 in 2,336-byte sectors, but game.bin holds raw 2,352-byte sectors"},
        {"a toc's cooked track of a raw file", "game.bin", raw1, "game.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"game.bin\"\n",
         "track 1 is declared Mode 1 in 2,048-byte sectors, but game.bin holds raw 2,352-byte sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Save(d / c.file, c.bytes);
        Save(d / c.sheet, c.text);
        const Run r = RunOn(d / c.sheet);
        EXPECT_EQ(2, r.result.code) << r.result.out;
        EXPECT_EQ("kormilan: " + d / c.sheet + " does not match its files: " + c.words + " (try --help)\n", r.result.err);
    }
}

// CloneCD and Alcohol 120% images of the disc read as the ISO does, named
// by their descriptor or by their image beside it, with audio and without.
TEST_F(Rips, CloneCdAndAlcoholImagesReadAsTheIsoDoes) {
    const uint32_t sectors = (uint32_t)(raw1.size() / kRaw);
    const std::string audio((size_t)375 * kRaw, '\0');
    const std::vector<CloneTrackPlan> data = {{1, raw1, 0, 0, 1}};
    const std::vector<CloneTrackPlan> mixed = {{1, raw1, 0, 0, 1}, {0, audio, sectors + 150, 150, 1}};
    const Run plain = RunOn(t / "disc.iso");
    struct Case {
        const char* name;
        bool ccd;
        std::vector<CloneTrackPlan> tracks;
        const char* open;
        const char* audio;
    };
    const std::vector<Case> cases = {
        {"CloneCD by its .ccd", true, data, "disc.ccd", ""},
        {"CloneCD by its .img", true, data, "disc.img", ""},
        {"CloneCD with audio", true, mixed, "disc.ccd", "track 2 (audio, 0:05): no DOS file holds it"},
        {"Alcohol by its .mds", false, data, "disc.mds", ""},
        {"Alcohol by its .mdf", false, data, "disc.mdf", ""},
        {"Alcohol with audio", false, mixed, "disc.mds", "track 2 (audio, 0:05): no DOS file holds it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const CloneImage image = c.ccd ? MakeCcdImage(c.tracks) : MakeMdsImage(c.tracks);
        Save(d / (c.ccd ? "disc.ccd" : "disc.mds"), image.descriptor);
        Save(d / (c.ccd ? "disc.img" : "disc.mdf"), image.image);
        if (c.ccd) Save(d / "disc.sub", std::string(image.image.size() / kRaw * 96, '\0'));
        const Run r = RunOn(d / c.open);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ("GAMEDISC", r.report["label"]);
        EXPECT_EQ(plain.report["counts"], r.report["counts"]);
        EXPECT_TRUE(r.report["failures"].empty());
        if (*c.audio) {
            ASSERT_EQ(1u, r.report["notTested"].size());
            EXPECT_EQ(c.audio, r.report["notTested"][0]["detail"]);
        } else {
            EXPECT_TRUE(r.report["notTested"].empty());
        }
    }
}

// CloneCD and Alcohol images that cannot be served are refused with what
// is wrong, before anything runs (status 2).
TEST_F(Rips, DamagedCloneCdAndAlcoholImagesAreRefused) {
    const CloneImage ccd = MakeCcdImage({{1, raw1, 0, 0, 1}});
    const CloneImage mds = MakeMdsImage({{1, raw1, 0, 0, 1}});
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    auto le = [](std::string s, size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) s[at + i] = (char)(v >> (8 * i));
        return s;
    };
    // The .mds's first track block: after the header, the session block and the three points.
    const size_t track = 88 + 24 + 3 * 80;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* open;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"a .ccd without its .img", {{"disc.ccd", ccd.descriptor}}, "disc.ccd", " names the file disc.img, which is missing"},
        {"a .ccd with no [CloneCD]", {{"disc.ccd", replaced(ccd.descriptor, "[CloneCD]", "[Other]")}, {"disc.img", ccd.image}},
         "disc.ccd", " is not a CloneCD control file that can be read: it has no [CloneCD] section"},
        {"a .ccd of scrambled data", {{"disc.ccd", replaced(ccd.descriptor, "DataTracksScrambled=0", "DataTracksScrambled=1")},
                                      {"disc.img", ccd.image}},
         "disc.ccd", " is a CloneCD image whose data tracks are stored scrambled, which is not read"},
        {"a .ccd whose track's INDEX 1 is not its TOC's", {{"disc.ccd", replaced(ccd.descriptor, "INDEX 1=0", "INDEX 1=16")},
                                                         {"disc.img", ccd.image}},
         "disc.ccd", " is not a CloneCD control file that can be read: track 1's INDEX 1 (16) is not where its TOC entry puts it (0)"},
        {"a .ccd whose data track is audio by its MODE", {{"disc.ccd", replaced(ccd.descriptor, "MODE=1", "MODE=0")},
                                                        {"disc.img", ccd.image}},
         "disc.ccd", " is not a CloneCD control file that can be read: track 1 is audio by its MODE and data by its TOC entry's Control"},
        {"a .sub of the wrong size", {{"disc.ccd", ccd.descriptor}, {"disc.img", ccd.image}, {"disc.sub", std::string(100, '\0')}},
         "disc.ccd", " does not match its files: disc.sub holds 100 bytes, not the subchannel of the " +
                         std::to_string(ccd.image.size() / kRaw) + " sectors of disc.img"},
        {"an .mds of no signature", {{"disc.mds", replaced(mds.descriptor, "MEDIA DESCRIPTOR", "MEDIA DESCRIBER!")}, {"disc.mdf", mds.image}},
         "disc.mds", " is an Alcohol 120% image that cannot be read: it has no MEDIA DESCRIPTOR header"},
        {"an .mds whose track has its subchannel", {{"disc.mds", le(le(mds.descriptor, track + 1, 8, 1), track + 16, 2448, 2)},
                                                  {"disc.mdf", mds.image}},
         "disc.mds", " is an Alcohol 120% image that cannot be read: track 1 holds its sectors with their subchannel (2,448 "
                     "bytes a sector), which is not read"},
        {"an .mds whose track begins past its .mdf", {{"disc.mds", le(mds.descriptor, track + 40, mds.image.size() + kRaw, 8)},
                                                     {"disc.mdf", mds.image}},
         "disc.mds", " does not match its files: track 1 begins beyond the end of disc.mdf"},
        {"an .mds whose session blocks lie past its end", {{"disc.mds", le(mds.descriptor, 80, 1 << 20, 4)}, {"disc.mdf", mds.image}},
         "disc.mds", " is an Alcohol 120% image that cannot be read: its session blocks (at byte 1048576) lie past its end"},
        {"an .mds without its .mdf", {{"disc.mds", mds.descriptor}}, "disc.mds", " names the file disc.mdf, which is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const auto& f : c.files) Save(d / f.first, f.second);
        const Run r = RunOn(d / c.open);
        EXPECT_EQ(2, r.result.code) << r.result.out;
        EXPECT_EQ("kormilan: " + d / c.open + c.words + " (try --help)\n", r.result.err);
    }
}

}  // namespace
