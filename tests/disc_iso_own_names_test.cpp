// An ISO 9660 disc's own names of its files (IsoDisc::OwnNames), on no
// emulated PC: every tree of name_discs.h as genisoimage and xorriso make
// it, read as an image, as a cue sheet over the image (cooked sectors), as
// a raw BIN under its cue, under a mapfile and in an optical drive, each
// walked whole as the program walks it; the names of every form the same
// in all five and the same as pycdlib reads them. And what the names read:
// nothing the listing read, nothing twice, never a bad sector again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "tests/fake_drive.h"
#include "tests/name_discs.h"
#include "tests/raw_sector_maker.h"
#include "tests/test_support.h"

namespace {

enum class Form { Image, CookedCue, RawCue, Mapfile, Drive };
const Form kForms[] = {Form::Image, Form::CookedCue, Form::RawCue, Form::Mapfile, Form::Drive};

const char* FormName(Form f) {
    switch (f) {
    case Form::Image: return "image";
    case Form::CookedCue: return "cue sheet over the image";
    case Form::RawCue: return "raw BIN and its cue";
    case Form::Mapfile: return "image under a mapfile";
    case Form::Drive: return "optical drive";
    }
    return "";
}

// The disc of the image at dir/disc.iso in form f; fake: the drive, for Drive.
std::unique_ptr<IsoDisc> Open(const std::string& dir, Form f, std::shared_ptr<FakeDrive>* fake = nullptr) {
    const std::string iso = dir + "/disc.iso";
    const std::string bytes = HostFileBytes(iso);
    std::string error, path = iso, mapfile;
    std::unique_ptr<IsoDisc> disc;
    switch (f) {
    case Form::Image: break;
    case Form::CookedCue:
        PutHostFile(dir + "/cooked.cue", "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
        path = dir + "/cooked.cue";
        break;
    case Form::RawCue:
        PutHostFile(dir + "/raw.bin", RawImageOf(bytes, RawMode::Mode1));
        PutHostFile(dir + "/raw.cue", "FILE \"raw.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        path = dir + "/raw.cue";
        break;
    case Form::Mapfile:
        mapfile = dir + "/disc.map";
        PutHostFile(mapfile, "0 +\n0 " + std::to_string(bytes.size()) + " +\n");
        break;
    case Form::Drive: {
        std::shared_ptr<FakeDrive> drive = std::make_shared<FakeDrive>();
        drive->disc = bytes;
        disc = OpenIsoDeviceDisc(drive->path, drive, &error);
        if (fake) *fake = drive;
        EXPECT_TRUE(disc) << error;
        return disc;
    }
    }
    disc = OpenIsoDisc(path, mapfile, &error);
    EXPECT_TRUE(disc) << FormName(f) << ": " << error;
    return disc;
}

// Every directory listed, as the program's walk lists them.
void ListAll(DiscSource& disc, int32_t dir = 0) {
    const std::vector<int32_t> children = disc.Children(dir);
    for (const int32_t c : children)
        if (disc.Nodes()[(size_t)c].IsDir()) ListAll(disc, c);
}

const char* FormWord(DiscNameForm f) {
    switch (f) {
    case DiscNameForm::RockRidge: return "rr";
    case DiscNameForm::Joliet: return "joliet";
    case DiscNameForm::Iso9660: return "iso";
    }
    return "";
}

// The disc's names as pycdlib_names.py words them: form, path, and the
// first sector and size of the entry each names ("no entry" for a name
// the walk met no entry of).
std::vector<std::string> NameLines(IsoDisc& disc, bool rootOnly = false) {
    std::vector<std::string> lines;
    for (const DiscOwnName& n : disc.OwnNames(rootOnly).names) {
        std::string where = "no entry";
        if (n.node >= 0) {
            const std::vector<DiscExtent> e = disc.Extents(n.node);
            const uint32_t size = disc.Nodes()[(size_t)n.node].size;
            where = size == 0 || e.empty() ? "0\t0" : std::to_string(e[0].lsn) + "\t" + std::to_string(size);
        }
        lines.push_back(std::string(FormWord(n.form)) + "\t" + n.path + "\t" + where);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class OwnNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OwnNamesTest, EveryFormOfTheDiscGivesPycdlibsNames) {
    const NameCase& c = GetParam();
    ScratchDir t;
    std::string why;
    if (!MakeNameDisc(t.path, c, &why)) GTEST_SKIP() << why;
    std::vector<std::string> judge;
    if (!PycdlibNames(t / "disc.iso", &judge, &why)) GTEST_SKIP() << why;
    ASSERT_FALSE(judge.empty());
    for (const Form f : kForms) {
        SCOPED_TRACE(FormName(f));
        std::unique_ptr<IsoDisc> disc = Open(t.path, f);
        ASSERT_TRUE(disc);
        ListAll(*disc);
        EXPECT_EQ(judge, NameLines(*disc));
        // The placeholders of moved directories and the symbolic links are
        // the disc's entries that are no files.
        const DiscOwnNames own = disc->OwnNames(false);
        EXPECT_TRUE(own.given);
        for (const int32_t n : own.notFiles) {
            EXPECT_FALSE(disc->Nodes()[(size_t)n].IsDir());
            EXPECT_EQ(0u, disc->Nodes()[(size_t)n].size);
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Discs, OwnNamesTest, ::testing::ValuesIn(NameCases()), CaseName);

const NameCase& CaseNamed(const std::string& name) {
    static const std::vector<NameCase> cases = NameCases();
    for (const NameCase& c : cases)
        if (c.name == name) return c;
    ADD_FAILURE() << name;
    return cases[0];
}

// What the names read in a drive, after the program's walk: no sector the
// walk read (a bad one among them), and, over the root's names, then all
// of them, then all again, no sector twice. The disc: Rock Ridge names in
// continuation areas, a Joliet tree, a directory whose sector is bad.
TEST(OwnNames, InADriveTheNamesReadOnlyWhatTheWalkNeverDidAndThatOnce) {
    ScratchDir t;
    std::string why;
    if (!MakeNameDisc(t.path, CaseNamed("long_names_genisoimage_R_J"), &why)) GTEST_SKIP() << why;
    // The last directory the walk lists, its sector bad.
    std::shared_ptr<FakeDrive> probe;
    uint32_t badDirSector = 0;
    {
        std::unique_ptr<IsoDisc> disc = Open(t.path, Form::Drive, &probe);
        ASSERT_TRUE(disc);
        ListAll(*disc);
        for (size_t i = 1; i < disc->Nodes().size(); ++i) {
            const std::vector<DiscExtent> e = disc->Extents((int32_t)i);
            if (disc->Nodes()[i].IsDir() && !e.empty()) badDirSector = e[0].lsn;
        }
        ASSERT_NE(0u, badDirSector);
    }
    std::shared_ptr<FakeDrive> fake;
    std::unique_ptr<IsoDisc> disc = Open(t.path, Form::Drive, &fake);
    ASSERT_TRUE(disc);
    fake->bad.insert(badDirSector);
    ListAll(*disc);
    const std::map<uint32_t, uint32_t> walked = fake->touches;
    ASSERT_EQ(1u, walked.count(badDirSector)) << "the walk met the bad sector";
    const uint32_t badTries = walked.at(badDirSector);

    const std::vector<std::string> root = NameLines(*disc, true);
    const std::vector<std::string> all = NameLines(*disc);
    EXPECT_EQ(all, NameLines(*disc));
    EXPECT_FALSE(root.empty());
    for (const std::string& r : root) EXPECT_NE(all.end(), std::find(all.begin(), all.end(), r)) << r;
    for (const auto& s : fake->touches) {
        const auto before = walked.find(s.first);
        const uint32_t byNames = s.second - (before == walked.end() ? 0 : before->second);
        if (s.first == badDirSector) {
            EXPECT_EQ(badTries, s.second) << "the bad sector was tried again";
            continue;
        }
        EXPECT_LE(byNames, 1u) << "sector " << s.first << " read " << byNames << " times for the names";
        if (byNames) EXPECT_EQ(walked.end(), before) << "sector " << s.first << " was read by the walk already";
    }
    // The directory's entries are lost with its sector: they have names of
    // the Joliet tree alone, and no entry.
    size_t unmet = 0;
    for (const std::string& line : all) {
        if (line.find("no entry") == std::string::npos) continue;
        ++unmet;
        EXPECT_EQ(0u, line.find("joliet\t" + std::string(64, 'd') + "/")) << line;   // cut to 64
    }
    EXPECT_EQ(1u, unmet);
}

// The root alone (what the disc's own lists are found by): no directory
// but the root is read, in either tree. In a drive, the root listed, its
// names read, then the walk and all the names: what the last reads (the
// Joliet tree's other directories) the root's names never read, nor any
// sector of a directory the walk read after them.
TEST(OwnNames, TheRootsNamesReadNoOtherDirectory) {
    ScratchDir t;
    std::string why;
    if (!MakeNameDisc(t.path, CaseNamed("mixed_genisoimage_R_J"), &why)) GTEST_SKIP() << why;
    std::vector<std::string> judge;
    if (!PycdlibNames(t / "disc.iso", &judge, &why)) GTEST_SKIP() << why;
    std::shared_ptr<FakeDrive> fake;
    std::unique_ptr<IsoDisc> disc = Open(t.path, Form::Drive, &fake);
    ASSERT_TRUE(disc);
    disc->Children(0);
    const std::map<uint32_t, uint32_t> listed = fake->touches;
    std::vector<std::string> rootJudge;
    for (const std::string& line : judge)
        if (line.find('/') == std::string::npos) rootJudge.push_back(line);
    EXPECT_EQ(rootJudge, NameLines(*disc, true));
    const std::map<uint32_t, uint32_t> byRoot = fake->touches;
    ListAll(*disc);
    const std::map<uint32_t, uint32_t> walked = fake->touches;
    EXPECT_EQ(judge, NameLines(*disc));
    std::set<uint32_t> later;   // read by the walk or the names after the root's names
    for (const auto& s : fake->touches)
        if (!byRoot.count(s.first)) later.insert(s.first);
    size_t byAll = 0;
    for (const auto& s : fake->touches) byAll += !walked.count(s.first);
    EXPECT_LT(0u, byAll) << "the Joliet tree's directory is read for all the names";
    EXPECT_LT(byAll, later.size()) << "the walk read the primary directory";
    for (const auto& s : byRoot)
        if (!listed.count(s.first)) EXPECT_FALSE(later.count(s.first)) << s.first;
}

// A walk stopped after the root (Esc): the files of the directories it
// never listed still have their names of every form, read from their
// records once, but no entry (a list naming them names what the program
// did not reach, not what the disc lacks).
TEST(OwnNames, FilesOfDirectoriesNotListedAreNamedWithoutAnEntry) {
    ScratchDir t;
    std::string why;
    if (!MakeNameDisc(t.path, CaseNamed("mixed_genisoimage_R_J"), &why)) GTEST_SKIP() << why;
    std::vector<std::string> judge;
    if (!PycdlibNames(t / "disc.iso", &judge, &why)) GTEST_SKIP() << why;
    std::unique_ptr<IsoDisc> disc = Open(t.path, Form::Image);
    ASSERT_TRUE(disc);
    disc->Children(0);
    const size_t entries = disc->Nodes().size();
    std::vector<std::string> expected;
    for (const std::string& line : judge) {
        const size_t path = line.find('\t'), end = line.find('\t', path + 1);
        const bool below = line.find('/', path) < end;
        expected.push_back(below ? line.substr(0, end) + "\tno entry" : line);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, NameLines(*disc));
    EXPECT_EQ(entries, disc->Nodes().size()) << "no entry is made of them";
    EXPECT_EQ(expected, NameLines(*disc));
}

// An associated record before its file's record, of the same name: no file
// of its own, and it hides none. Made from genisoimage's image, the root's
// record of A.TXT doubled with the associated flag in front of it.
TEST(OwnNames, AnAssociatedRecordHidesNoFile) {
    ScratchDir t;
    std::string why;
    if (!MakeNameDisc(t.path, CaseNamed("mixed_genisoimage_R_J"), &why)) GTEST_SKIP() << why;
    std::string image = HostFileBytes(t / "disc.iso");
    const uint32_t root = (uint8_t)image[16 * 2048 + 158] | (uint8_t)image[16 * 2048 + 159] << 8;
    const size_t at = (size_t)root * 2048;
    size_t off = 0;
    while (off < 2048 && image[at + off] && image.compare(at + off + 33, 7, "A.TXT;1") != 0) off += (uint8_t)image[at + off];
    ASSERT_LT(off, 2048u);
    const size_t length = (uint8_t)image[at + off];
    std::string associated = image.substr(at + off, length);
    associated[25] = (char)(associated[25] | 4);
    image.insert(at + off, associated);
    image.erase(at + 2048, length);   // the sector's zeros at its end make room
    ASSERT_EQ(std::string(length, '\0'), image.substr(at + 2048 - length, length));
    PutHostFile(t / "disc.iso", image);
    std::unique_ptr<IsoDisc> disc = Open(t.path, Form::Image);
    ASSERT_TRUE(disc);
    ListAll(*disc);
    const int32_t file = disc->Find("A.TXT");
    ASSERT_GE(file, 0);
    size_t named = 0;
    for (const DiscOwnName& n : disc->OwnNames(false).names) {
        if (n.path != "a.txt" && n.path != "A.TXT") continue;
        ++named;
        EXPECT_EQ(file, n.node) << n.path;
    }
    EXPECT_EQ(3u, named) << "its Rock Ridge, Joliet and ISO 9660 names";
}

}  // namespace
