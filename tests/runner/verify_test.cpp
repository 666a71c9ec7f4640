// The runner checking a disc against checksum lists: host trees and images
// (Rock Ridge, Joliet, plain ISO 9660 names) with lists in every format,
// given with --verify or found in the disc's root, at level 2, which reads
// every file whole, and at level 1, which verifies nothing. A changed byte
// is a failure, so is a listed file that is missing or a list that cannot
// be read; a file read with a bad sector is not verified, never good.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cdio/iso9660.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/verify_support.h"

namespace fs = std::filesystem;

namespace {

// The disc's files: the host name (also Rock Ridge's and Joliet's) and the
// plain ISO 9660 name genisoimage gives it.
struct DiscFile {
    const char* host;
    const char* iso;
    size_t size;
};
const DiscFile kFiles[] = {
    {"a.txt", "A.TXT", 12},
    {"Sub Dir/Long Name.bin", "SUB_DIR/LONG_NAM.BIN", 200000},   // many reads of the program's
    {"Sub Dir/UPPER.TXT", "SUB_DIR/UPPER.TXT", 5000},
    {"empty.dat", "EMPTY.DAT", 0},                                // never opened by the program
};
const char kLongFile[] = "Sub Dir/Long Name.bin";

enum class Disc { Tree, RockRidge, Joliet, Plain, XorrisoRockRidgeJoliet };
enum class Format { Md5Text, Sha1Binary, Sha256Tag, Sha512Text, Hashdeep };
enum class Change { None, Byte, Missing, Added, BadLine };

const char* DiscName(Disc d) {
    switch (d) {
    case Disc::Tree: return "tree";
    case Disc::RockRidge: return "rock_ridge";
    case Disc::Joliet: return "joliet";
    case Disc::Plain: return "plain";
    case Disc::XorrisoRockRidgeJoliet: return "xorriso";
    }
    return "";
}
const char* FormatName(Format f) {
    switch (f) {
    case Format::Md5Text: return "md5_text";
    case Format::Sha1Binary: return "sha1_binary";
    case Format::Sha256Tag: return "sha256_tag";
    case Format::Sha512Text: return "sha512_text";
    case Format::Hashdeep: return "hashdeep";
    }
    return "";
}
const char* ChangeName(Change c) {
    switch (c) {
    case Change::None: return "good";
    case Change::Byte: return "one_byte_changed";
    case Change::Missing: return "file_missing";
    case Change::Added: return "file_added";
    case Change::BadLine: return "bad_line";
    }
    return "";
}
// The name a disc's own list has for each format (hashdeep's lists are
// never a disc's).
const char* DiscListName(Format f) {
    switch (f) {
    case Format::Md5Text: return "md5sum.txt";
    case Format::Sha1Binary: return "SHA1SUMS";
    case Format::Sha256Tag: return "SHA256SUMS";
    case Format::Sha512Text: return "SHA512SUMS";
    case Format::Hashdeep: break;
    }
    return "";
}
const char* AlgorithmOf(Format f) {
    switch (f) {
    case Format::Md5Text: return "md5";
    case Format::Sha1Binary: return "sha1";
    case Format::Sha256Tag: return "sha256";
    case Format::Sha512Text: return "sha512";
    case Format::Hashdeep: return "md5";   // its first column
    }
    return "";
}

size_t DigestLength(Format f) {
    switch (f) {
    case Format::Sha1Binary: return 40;
    case Format::Sha256Tag: return 64;
    case Format::Sha512Text: return 128;
    case Format::Md5Text:
    case Format::Hashdeep: return 32;
    }
    return 0;
}


std::string Digest(const std::string& tool, const std::string& file) {
    std::string line = Output(tool + " " + Quoted(file));
    if (!line.empty() && line[0] == '\\') line.erase(0, 1);   // the escaped form of an odd name
    return line.substr(0, line.find(' '));
}

// A list of the files of dir in format, each by the name given.
std::string ListOf(const std::string& dir, Format f, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    if (f == Format::Hashdeep)
        out += "%%%% HASHDEEP-1.0\n%%%% size,md5,sha256,filename\n## Invoked from: " + dir + "\n## $ hashdeep -l -r .\n##\n";
    for (const auto& file : files) {
        const std::string host = dir + "/" + file.first;
        switch (f) {
        case Format::Md5Text: out += Digest("md5sum", host) + "  " + file.second + "\n"; break;
        case Format::Sha1Binary: out += Digest("sha1sum -b", host) + " *" + file.second + "\n"; break;
        case Format::Sha256Tag: out += "SHA256 (" + file.second + ") = " + Digest("sha256sum", host) + "\n"; break;
        case Format::Sha512Text: out += Digest("sha512sum", host) + "  ./" + file.second + "\n"; break;
        case Format::Hashdeep:
            out += std::to_string(fs::file_size(host)) + "," + Digest("md5sum", host) + "," +
                   Digest("sha256sum", host) + ",./" + file.second + "\n";
            break;
        }
    }
    return out;
}

// The image of dir as disc d; the tree itself for Disc::Tree.
std::string Make(const TempDir& t, const std::string& dir, Disc d) {
    const std::string iso = t / "disc.iso";
    std::string command;
    switch (d) {
    case Disc::Tree: return dir;
    case Disc::RockRidge: command = "genisoimage -quiet -R -o "; break;
    case Disc::Joliet: command = "genisoimage -quiet -J -o "; break;
    case Disc::Plain: command = "genisoimage -quiet -o "; break;
    case Disc::XorrisoRockRidgeJoliet:
        command = "xorriso -report_about SORRY -as mkisofs -quiet -R -J -o ";
        break;
    }
    EXPECT_EQ(0, system((command + Quoted(iso) + " " + Quoted(dir) + " >/dev/null 2>&1").c_str()));
    return iso;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Case {
    Disc disc;
    Format format;
    Change change;
    bool onDisc;     // the list lies in the disc's root, else --verify
    int level;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return std::string(DiscName(c.disc)) + "_" + FormatName(c.format) + "_" + ChangeName(c.change) +
           (c.onDisc ? "_on_disc" : "_given") + "_level" + std::to_string(c.level);
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const Disc discs[] = {Disc::Tree, Disc::RockRidge, Disc::Joliet, Disc::Plain, Disc::XorrisoRockRidgeJoliet};
    const Format formats[] = {Format::Md5Text, Format::Sha1Binary, Format::Sha256Tag, Format::Sha512Text,
                              Format::Hashdeep};
    // Every format on every kind of disc, good.
    for (Disc d : discs)
        for (Format f : formats) cases.push_back(Case{d, f, Change::None, false, 2});
    // Each change on a tree and an image, the list given and on the disc,
    // at both levels.
    const Change changes[] = {Change::None, Change::Byte, Change::Missing, Change::Added, Change::BadLine};
    for (Disc d : {Disc::Tree, Disc::RockRidge})
        for (Change c : changes)
            for (int level : {2, 1}) {
                if (c != Change::None || level != 2) cases.push_back(Case{d, Format::Sha256Tag, c, false, level});
                cases.push_back(Case{d, Format::Md5Text, c, true, level});
            }
    // The other names of an image, and the other formats, with a change.
    cases.push_back(Case{Disc::Joliet, Format::Sha512Text, Change::Byte, true, 2});
    cases.push_back(Case{Disc::Plain, Format::Sha1Binary, Change::Byte, true, 2});
    cases.push_back(Case{Disc::Plain, Format::Hashdeep, Change::Missing, false, 2});
    cases.push_back(Case{Disc::XorrisoRockRidgeJoliet, Format::Hashdeep, Change::Byte, false, 2});
    cases.push_back(Case{Disc::RockRidge, Format::Sha256Tag, Change::Byte, true, 0});
    cases.push_back(Case{Disc::Tree, Format::Hashdeep, Change::None, false, 0});
    return cases;
}

class VerifyDiscTest : public ::testing::TestWithParam<Case> {};

TEST_P(VerifyDiscTest, ListsAgainstTheDisc) {
    const Case c = GetParam();
    TempDir t;
    const std::string tree = t / "tree";
    for (const DiscFile& f : kFiles) WriteFile(tree + "/" + f.host, f.size);
    std::vector<std::pair<std::string, std::string>> named;
    for (const DiscFile& f : kFiles) named.push_back({f.host, c.disc == Disc::Plain ? f.iso : f.host});
    std::string list = ListOf(tree, c.format, named);
    std::string expected;   // the listed digest of the changed file
    if (c.change == Change::Byte) {
        expected = Digest(std::string(AlgorithmOf(c.format)) + "sum", tree + "/" + kLongFile);
        std::fstream f(tree + "/" + kLongFile, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(150001);
        f.put('!');
    }
    if (c.change == Change::Missing) fs::remove(tree + "/a.txt");
    if (c.change == Change::Added) WriteFile(tree + "/Sub Dir/new.txt", 77);
    if (c.change == Change::BadLine) list += "this line is no checksum\n";
    // A given list of SHA-512 lines is named for them: 128 digits alone are
    // SHA-512's and BLAKE2b's alike.
    const std::string listPath = c.onDisc                          ? tree + "/" + DiscListName(c.format)
                                 : c.format == Format::Sha512Text ? t / "list.sha512"
                                                                  : t / "list";
    Save(listPath, list);
    std::vector<std::string> args{Make(t, tree, c.disc), "/" + std::to_string(c.level)};
    if (!c.onDisc) args.insert(args.end(), {"--verify", listPath});

    const ListRun r = RunOn(t, args);
    ASSERT_TRUE(r.sums.is_object()) << r.result.out;
    const std::string out = r.result.out;
    const std::string shownList = c.onDisc ? std::string(DiscListName(c.format)) + " on D:" : "--verify " + listPath;
    EXPECT_EQ(std::vector<std::string>{shownList}, r.sums["lists"].get<std::vector<std::string>>());
    EXPECT_EQ(4, r.sums["listed"]);
    // The list on the disc is no file the lists leave out.
    std::vector<std::string> unlisted = Kinds(r.sums, "unlisted", "listPath");
    EXPECT_EQ(c.change == Change::Added ? std::vector<std::string>{c.disc == Disc::Plain ? "SUB_DIR/NEW.TXT"
                                                                                          : "Sub Dir/new.txt"}
                                        : std::vector<std::string>{},
              unlisted);
    const std::vector<std::string> missing = Kinds(r.sums, "missing", "listPath");
    if (c.change == Change::Missing) {
        ASSERT_EQ(1u, missing.size());
        EXPECT_NE(std::string::npos, missing[0].find(c.disc == Disc::Plain ? "A.TXT" : "a.txt"));
    } else {
        EXPECT_EQ(0u, missing.size());
    }
    EXPECT_EQ(c.change == Change::BadLine ? 1u : 0u, r.sums["badLines"].size());
    if (c.change == Change::BadLine)
        EXPECT_EQ((int)std::count(list.begin(), list.end(), '\n'), r.sums["badLines"][0]["line"]);
    EXPECT_EQ(0u, r.sums["unreadableLists"].size());

    if (c.level < 2) {
        // Nothing verified, and the report says so and why; not a failure by itself.
        EXPECT_EQ(0, r.sums["verified"]);
        const std::string why = c.level == 1 ? "level 1 reads only the first 1024 bytes of each file"
                                             : "level 0 reads no file";
        EXPECT_EQ(why, r.sums["nothingVerified"]);
        EXPECT_NE(std::string::npos, out.find("Checksums:    none verified: " + why)) << out;
        EXPECT_EQ(std::string::npos, out.find(" verified\n")) << out;
        EXPECT_EQ(0u, r.sums["mismatched"].size());
        EXPECT_EQ(c.change == Change::Missing ? 100 : 0, r.result.code) << out;
        return;
    }
    EXPECT_TRUE(r.sums["nothingVerified"].is_null());
    EXPECT_EQ(0u, r.sums["notVerified"].size()) << r.sums.dump(1);
    const int good = c.change == Change::Byte || c.change == Change::Missing ? 3 : 4;
    EXPECT_EQ(good, r.sums["verified"]) << out;
    if (c.change == Change::Byte) {
        ASSERT_EQ(1u, r.sums["mismatched"].size());
        const nlohmann::json& m = r.sums["mismatched"][0];
        EXPECT_EQ(AlgorithmOf(c.format), m["algorithm"]);
        EXPECT_EQ(expected, m["expected"]);
        EXPECT_NE(expected, m["actual"]);
        EXPECT_EQ(DigestLength(c.format), m["actual"].get<std::string>().size());
        EXPECT_EQ(c.format == Format::Hashdeep ? 7 : 2, m["line"]) << "the long file is the list's second";
        // Named as a failure in the text, with both digests, once, and in the JSON's failures.
        EXPECT_NE(std::string::npos, out.find("Mismatched:   1 (named above)")) << out;
        EXPECT_NE(std::string::npos, out.find(std::string(AlgorithmOf(c.format)) + " " + m["actual"].get<std::string>() +
                                              " read, " + expected + " listed"))
            << out;
        EXPECT_EQ(1u, Occurrences(out, "Checksum mismatch : D:\\")) << out;
        EXPECT_EQ(1u, Occurrences(out, expected)) << out;
        EXPECT_EQ(std::vector<std::string>{"checksum-mismatch"}, Kinds(r.report, "failures", "kind"));
    } else {
        EXPECT_EQ(0u, r.sums["mismatched"].size());
    }
    if (c.change == Change::Missing)
        EXPECT_EQ(std::vector<std::string>{"listed-missing"}, Kinds(r.report, "failures", "kind"));
    if (c.change == Change::None || c.change == Change::Added)
        EXPECT_NE(std::string::npos, out.find("Checksums:    all 4 listed files verified")) << out;
    const int status = c.change == Change::Byte || c.change == Change::Missing ? 100
                       : c.change == Change::BadLine                           ? 101
                                                                               : 0;
    EXPECT_EQ(status, r.result.code) << out;
    if (status == 101) EXPECT_NE(std::string::npos, r.result.err.find("1 line of a checksum list not understood"));
}

INSTANTIATE_TEST_SUITE_P(Discs, VerifyDiscTest, ::testing::ValuesIn(Cases()), CaseName);


// The first sector of a file of an ISO 9660 image ("/A.TXT;1").
uint32_t SectorOf(const std::string& image, const std::string& isoPath) {
    iso9660_t* iso = iso9660_open(image.c_str());
    EXPECT_TRUE(iso);
    if (!iso) return 0;
    iso9660_stat_t* s = iso9660_ifs_stat(iso, isoPath.c_str());
    EXPECT_TRUE(s) << isoPath;
    const uint32_t lsn = s ? (uint32_t)s->lsn : 0;
    if (s) iso9660_stat_free(s);
    iso9660_close(iso);
    return lsn;
}

// A GNU ddrescue mapfile of image with one sector not rescued.
std::string MapfileWithout(const TempDir& t, const std::string& image, uint32_t sector) {
    const uint64_t size = fs::file_size(image), at = (uint64_t)sector * 2048;
    const std::string map = t / "disc.map";
    Save(map, "0 +\n0 " + std::to_string(at) + " +\n" + std::to_string(at) + " 2048 -\n" +
                  std::to_string(at + 2048) + " " + std::to_string(size - at - 2048) + " +\n");
    return map;
}

// A tree of kFiles and its sha256sum list by host names.
struct ListedTree {
    TempDir t;
    std::string tree = t / "tree";
    ListedTree() {
        for (const DiscFile& f : kFiles) WriteFile(tree + "/" + f.host, f.size);
    }
    std::string List(Format f = Format::Sha256Tag) {
        std::vector<std::pair<std::string, std::string>> named;
        for (const DiscFile& file : kFiles) named.push_back({file.host, file.host});
        return ListOf(tree, f, named);
    }
};

// A sector of the long file that the mapfile marks unrescued: the program
// logs the read error, and the file is not verified, never good.
TEST(Verify, AFileReadWithABadSectorIsNotVerified) {
    ListedTree d;
    Save(d.tree + "/md5sum.txt", d.List(Format::Md5Text));
    const std::string image = Make(d.t, d.tree, Disc::RockRidge);
    const std::string map = MapfileWithout(d.t, image, SectorOf(image, "/Sub Dir/Long Name.bin") + 20);
    const ListRun r = RunOn(d.t, {image, "--mapfile", map, "/2"});
    EXPECT_EQ(100, r.result.code) << r.result.out;
    EXPECT_EQ(3, r.sums["verified"]);
    ASSERT_EQ(1u, r.sums["notVerified"].size());
    EXPECT_EQ(kLongFile, r.sums["notVerified"][0]["listPath"]);
    EXPECT_EQ("a read of it failed", r.sums["notVerified"][0]["reason"]);
    EXPECT_EQ(0u, r.sums["mismatched"].size());
    EXPECT_EQ(std::vector<std::string>({"read", "not-rescued"}), Kinds(r.report, "failures", "kind"));
    EXPECT_EQ(std::vector<std::string>{"not-verified"}, Kinds(r.report, "notTested", "kind"));
    EXPECT_NE(std::string::npos, r.result.out.find("Not verified: 1 (named above)")) << r.result.out;
}

// A file whose read fails on a sector the mapfile marks, and that two lists
// cannot verify for it, is one entry with its four findings, and a file
// that both lists find changed is one with its two: each named once in the
// text, once on the page, one entry of the JSON pointing at each of its
// findings in the arrays, and the counts count the two entries.
TEST(Verify, AFileWithSeveralFindingsIsNamedOnceWithAllOfThem) {
    ListedTree d;
    Save(d.tree + "/md5sum.txt", d.List(Format::Md5Text));
    Save(d.t / "also.sha256", d.List());
    Save(d.tree + "/a.txt", "abcdefghijkL");   // changed after both lists were made
    const std::string image = Make(d.t, d.tree, Disc::RockRidge);
    const uint32_t bad = SectorOf(image, "/Sub Dir/Long Name.bin") + 20;
    const std::string map = MapfileWithout(d.t, image, bad);
    const ListRun r = RunOn(d.t, {image, "--mapfile", map, "/2", "--verify", d.t / "also.sha256", "--html", "p.html"});
    EXPECT_EQ(100, r.result.code) << r.result.out;
    const std::string& out = r.result.out;
    const std::string page = ReadFile(d.t / "p.html");
    const std::string longFile = "D:\\SUB_DIR\\LONG_NAM.BIN", aFile = "D:\\A.TXT";

    // The JSON keeps every finding in its arrays; its entries gather them.
    // A file two lists name is one finding of each kind: the mismatch names
    // both lists' digests, the reading left unverified the first list.
    EXPECT_EQ(std::vector<std::string>({"read", "not-rescued", "checksum-mismatch"}),
              Kinds(r.report, "failures", "kind"));
    EXPECT_EQ(std::vector<std::string>({"not-verified"}), Kinds(r.report, "notTested", "kind"));
    const nlohmann::json& entries = r.report["entries"];
    ASSERT_EQ(2u, entries.size()) << entries.dump(1);
    const std::map<std::string, std::vector<std::string>> kinds = {
        {longFile, {"read", "not-rescued", "not-verified"}},
        {aFile, {"checksum-mismatch"}}};
    for (const nlohmann::json& e : entries) {
        const std::string path = e["dosPath"];
        ASSERT_TRUE(kinds.count(path)) << path;
        EXPECT_TRUE(e["failed"].get<bool>());
        EXPECT_EQ(kinds.at(path), e["kinds"].get<std::vector<std::string>>());
        for (const char* part : {"failures", "notTested"})
            for (size_t at : e[part]) {
                ASSERT_LT(at, r.report[part].size());
                EXPECT_EQ(path, r.report[part][at]["dosPath"]) << part << " " << at;
            }
        EXPECT_EQ(kinds.at(path).size(), e["failures"].size() + e["notTested"].size());
    }
    EXPECT_EQ(2, r.report["entryCounts"]["failed"]);
    EXPECT_EQ(0, r.report["entryCounts"]["notTested"]);
    EXPECT_EQ("2 failures found", r.report["result"]);

    // The text: each once, its other findings below it; nothing left untested.
    EXPECT_NE(std::string::npos, out.find("Failures:     2\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("Not tested:")) << out;
    EXPECT_EQ(1u, Occurrences(out, longFile)) << out;
    EXPECT_EQ(1u, Occurrences(out, aFile + " ")) << out;
    const size_t at = out.find("  Read error : " + longFile);
    ASSERT_NE(std::string::npos, at) << out;
    const std::string below = out.substr(out.find('\n', at) + 1);
    EXPECT_EQ(0u, below.find("    Not rescued: the mapfile marks sector " + std::to_string(bad) +
                             " unrescued: 1 of its 98 sectors, 2,048 bytes of it\n"
                             "    Not verified against --verify " + d.t / "also.sha256" +
                             " line 2: a read of it failed\n  Checksum mismatch : " + aFile))
        << out;
    EXPECT_NE(std::string::npos, out.find("Result:       2 failures found (exit status 100)")) << out;

    // The page: one row group an entry, its path in a cell over all of its
    // findings (the screen and the map above the tables name it too).
    const size_t tables = page.find("<h2>Failures</h2>");
    ASSERT_NE(std::string::npos, tables);
    EXPECT_EQ(1u, Occurrences(page.substr(tables), longFile)) << page.substr(tables);
    EXPECT_EQ(1u, Occurrences(page.substr(tables), aFile + "<")) << page.substr(tables);
    EXPECT_NE(std::string::npos, page.find("<tr><td rowspan=\"3\">" + longFile + "</td>")) << page;
    EXPECT_NE(std::string::npos, page.find("<tr><td>" + aFile + "</td>")) << page;
    EXPECT_NE(std::string::npos, page.find("Nothing was left untested.")) << page;
}

// A list that cannot be read is a failure of the run, whether it is the
// disc's (its sector unrescued) or --verify's (no such file); the other
// lists are still checked.
TEST(Verify, AListThatCannotBeReadIsAFailure) {
    ListedTree d;
    Save(d.tree + "/SHA256SUMS", d.List());
    Save(d.t / "good.sha256", d.List());
    const std::string image = Make(d.t, d.tree, Disc::Joliet);
    const std::string map = MapfileWithout(d.t, image, SectorOf(image, "/SHA256SU.;1"));
    const ListRun r = RunOn(d.t, {image, "--mapfile", map, "/2", "--verify", d.t / "good.sha256", "--verify",
                                  d.t / "absent.sha256"});
    EXPECT_EQ(100, r.result.code) << r.result.out;
    EXPECT_EQ(4, r.sums["verified"]);
    const std::vector<std::string> lists = Kinds(r.sums, "unreadableLists", "list");
    ASSERT_EQ(2u, lists.size()) << r.sums.dump(1);
    EXPECT_EQ("--verify " + d.t / "absent.sha256", lists[0]);
    EXPECT_EQ("No such file or directory", r.sums["unreadableLists"][0]["reason"]);
    EXPECT_EQ("SHA256SUMS on D:", lists[1]);
    EXPECT_NE(std::string::npos,
              r.sums["unreadableLists"][1]["reason"].get<std::string>().find("fails with DOS error 21"));
    // The program's own read of the disc's list fails too, and is named.
    EXPECT_EQ(std::vector<std::string>({"read", "not-rescued", "list-unreadable", "list-unreadable"}),
              Kinds(r.report, "failures", "kind"));
    // At level 1 as well: the list was asked for and could not be read.
    EXPECT_EQ(100, RunOn(d.t, {d.tree, "/1", "--verify", d.t / "absent.sha256"}).result.code);
}

// --write-sums then --verify: every file read whole, by the disc's own
// names (Rock Ridge's, Joliet's, a tree's host names, else the ISO names),
// and the later run verifies them all.
TEST(Verify, WrittenSumsVerifyTheSameDisc) {
    for (Disc disc : {Disc::Tree, Disc::RockRidge, Disc::Joliet, Disc::Plain}) {
        SCOPED_TRACE(DiscName(disc));
        ListedTree d;
        const std::string image = Make(d.t, d.tree, disc);
        const ListRun written = RunOn(d.t, {image, "/2", "--write-sums", d.t / "sums"});
        EXPECT_EQ(0, written.result.code) << written.result.out;
        EXPECT_EQ(d.t / "sums" + " (4 files)", written.sums["sumsWritten"]);
        std::string expected;
        for (const DiscFile& f : kFiles) {
            const std::string name = disc == Disc::Plain ? f.iso : f.host;
            expected += Digest("sha256sum", d.tree + "/" + f.host) + "  " + name + "\n";
        }
        std::string got = ReadFile(d.t / "sums");
        // In the disc's order; compared as a set of lines.
        auto lines = [](const std::string& text) {
            std::vector<std::string> v;
            size_t at = 0, end;
            while ((end = text.find('\n', at)) != std::string::npos) {
                v.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(lines(expected), lines(got));
        // sha256sum itself agrees, on the tree.
        if (disc != Disc::Plain)
            EXPECT_EQ(0, system(("cd " + Quoted(d.tree) + " && sha256sum --quiet -c " + Quoted(d.t / "sums")).c_str()));
        const ListRun checked = RunOn(d.t, {image, "/2", "--verify", d.t / "sums"});
        EXPECT_EQ(0, checked.result.code) << checked.result.out;
        EXPECT_EQ(4, checked.sums["verified"]);
        EXPECT_EQ(0u, checked.sums["unlisted"].size());
    }
}

// At level 1 --write-sums writes no file's sum: none was read whole.
// An empty file is read whole by its record: one in a directory no DOS name
// reaches (".disk", kept as it is by ISO level 4) is written as its own
// sectors name it, whether other files were read before the run's end or
// none.
TEST(Verify, WrittenSumsNameAnEmptyFileWhereverItLies) {
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "beside files that are read" : "alone");
        TempDir t;
        Save(t / "tree/.disk/base_installable", "");
        if (others) Save(t / "tree/data/three", "0123456789");
        ASSERT_EQ(0, StatusOf("genisoimage -quiet -iso-level 4 -o " + Quoted(t / "d.iso") + " " + Quoted(t / "tree") +
                              " 2>/dev/null"));
        const ListRun r = RunOn(t, {t / "d.iso", "/2", "--write-sums", t / "sums"});
        EXPECT_EQ(101, r.result.code) << r.result.out;   // the directory is not tested, and said so
        const std::string sums = ReadFile(t / "sums");
        EXPECT_NE(std::string::npos, sums.find(std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") +
                                                "  .disk/base_installable\n"))
            << sums;
        if (others) EXPECT_NE(std::string::npos, sums.find("  data/three\n")) << sums;
    }
}

TEST(Verify, WrittenSumsAtLevel1AreEmpty) {
    ListedTree d;
    Save(d.t / "sums", "old\n");
    const ListRun r = RunOn(d.t, {d.tree, "/1", "--write-sums", d.t / "sums"});
    EXPECT_EQ(0, r.result.code);
    EXPECT_EQ("", ReadFile(d.t / "sums"));
    EXPECT_NE(std::string::npos, r.sums["sumsWritten"].get<std::string>().find("no file"));
}

// --write-sums is an output like the others: never inside a tree under test,
// never through a link to one.
TEST(Verify, WrittenSumsNeverGoIntoTheTree) {
    ListedTree d;
    const std::string before = ReadFile(d.tree + "/a.txt");
    Result r = RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--write-sums", d.tree + "/sums"},
                           d.t.path.string());
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("--write-sums " + d.tree + "/sums lies inside")) << r.err;
    EXPECT_FALSE(fs::exists(d.tree + "/sums"));
    fs::create_symlink(d.tree + "/a.txt", d.t / "link");
    r = RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--write-sums", d.t / "link"}, d.t.path.string());
    EXPECT_EQ(2, r.code);
    EXPECT_EQ(before, ReadFile(d.tree + "/a.txt"));
    // Like the log, the sums are never written through a link, wherever it
    // points: the file it names is left as it was.
    Save(d.t / "elsewhere", "kept");
    fs::create_symlink(d.t / "elsewhere", d.t / "outside");
    r = RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--write-sums", d.t / "outside"},
                    d.t.path.string());
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("is a symbolic link: it is not written through")) << r.err;
    EXPECT_EQ("kept", ReadFile(d.t / "elsewhere"));
    // A regular file there is replaced.
    r = RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--write-sums", d.t / "elsewhere"},
                    d.t.path.string());
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, ReadFile(d.t / "elsewhere").find("a.txt"));
}

// A list's names in another case find a tree's file only where that names
// one file; a list path the tree holds twice in other cases is not verified.
TEST(Verify, OtherCaseOnlyWhereItNamesOneFile) {
    ListedTree d;
    WriteFile(d.tree + "/Twin.txt", 10);
    WriteFile(d.tree + "/twin.TXT", 11);
    const std::string sum = Digest("sha256sum", d.tree + "/a.txt");
    Save(d.t / "list", sum + "  A.TXT\n" + Digest("sha256sum", d.tree + "/" + kLongFile) + "  ./sub dir/LONG NAME.BIN\n" +
                           sum + "  TWIN.TXT\n" + Digest("sha256sum", d.tree + "/Twin.txt") + "  Twin.txt\n");
    const ListRun r = RunOn(d.t, {d.tree, "/2", "--verify", d.t / "list"});
    EXPECT_EQ(3, r.sums["verified"]) << r.sums.dump(1);
    ASSERT_EQ(1u, r.sums["notVerified"].size());
    EXPECT_EQ("TWIN.TXT", r.sums["notVerified"][0]["listPath"]);
    EXPECT_NE(std::string::npos, r.sums["notVerified"][0]["reason"].get<std::string>().find("more than one file"));
    EXPECT_EQ(101, r.result.code) << r.result.out;
    EXPECT_NE(std::string::npos, r.result.err.find("1 listed file not verified")) << r.result.err;
    // The files no list names: the twin and the rest of the tree.
    EXPECT_EQ(std::vector<std::string>({"Sub Dir/UPPER.TXT", "empty.dat", "twin.TXT"}),
              [&] {
                  std::vector<std::string> v = Kinds(r.sums, "unlisted", "listPath");
                  std::sort(v.begin(), v.end());
                  return v;
              }());
}

// A disc's list that names itself (its sum taken before it was complete)
// is not checked against itself; the other files are.
TEST(Verify, ADiscListNeverChecksItself) {
    ListedTree d;
    Save(d.tree + "/SHA256SUMS", "");
    const std::string list = d.List() + "SHA256 (SHA256SUMS) = " + Digest("sha256sum", d.tree + "/SHA256SUMS") + "\n";
    Save(d.tree + "/SHA256SUMS", list);
    const ListRun r = RunOn(d.t, {Make(d.t, d.tree, Disc::RockRidge), "/2"});
    EXPECT_EQ(0, r.result.code) << r.result.out;
    EXPECT_EQ(4, r.sums["listed"]);
    EXPECT_EQ(4, r.sums["verified"]);
    EXPECT_NE(std::string::npos, r.result.out.find("Checksums:    all 4 listed files verified")) << r.result.out;
}

// A disc without a list, and no --verify: nothing of checksums in the
// reports, and nothing hashed.
TEST(Verify, NoListNoChecksums) {
    ListedTree d;
    const ListRun r = RunOn(d.t, {d.tree, "/2"});
    EXPECT_EQ(0, r.result.code);
    EXPECT_TRUE(r.sums.is_null());
    EXPECT_EQ(std::string::npos, r.result.out.find("Checksums:"));
}


// Names with a backslash or a line end go in GNU's escaped form, which
// sha256sum reads too, and --verify reads back.
TEST(Verify, WrittenSumsEscapeNames) {
    TempDir t;
    const std::string tree = t / "tree";
    WriteFile(tree + "/new\nline.txt", 3);
    WriteFile(tree + "/back\\slash.txt", 4);
    const ListRun written = RunOn(t, {tree, "/2", "--write-sums", t / "sums"});
    EXPECT_EQ(0, written.result.code) << written.result.out;
    EXPECT_EQ(std::string::npos, written.result.out.find("Checksums:")) << "no list was checked";
    const std::string sums = ReadFile(t / "sums");
    EXPECT_NE(std::string::npos,
              sums.find("\\" + Digest("sha256sum", tree + "/back\\slash.txt") + "  back\\\\slash.txt\n"))
        << sums;
    EXPECT_NE(std::string::npos, sums.find("  new\\nline.txt\n")) << sums;
    EXPECT_EQ(0, system(("cd " + Quoted(tree) + " && sha256sum --quiet -c " + Quoted(t / "sums")).c_str()));
    const ListRun checked = RunOn(t, {tree, "/2", "--verify", t / "sums"});
    EXPECT_EQ(0, checked.result.code) << checked.result.out;
    EXPECT_EQ(2, checked.sums["verified"]);
}


// A file of 4 GiB or more is read only as far as DOS sees it: never
// verified (nor a mismatch), whatever its list says; the run is incomplete.
TEST(Verify, AFileOf4GiBIsNotVerified) {
    ListedTree d;
    WriteFile(d.tree + "/HUGE.BIN", 0);
    fs::resize_file(d.tree + "/HUGE.BIN", 4294967296ull + 10);
    Save(d.t / "list", d.List() + "SHA256 (HUGE.BIN) = " + std::string(64, '0') + "\n");
    const ListRun r = RunOn(d.t, {d.tree, "/2", "--verify", d.t / "list"});
    EXPECT_EQ(101, r.result.code) << r.result.out;
    EXPECT_EQ(4, r.sums["verified"]);
    EXPECT_EQ(0u, r.sums["mismatched"].size());
    ASSERT_EQ(1u, r.sums["notVerified"].size());
    EXPECT_EQ("HUGE.BIN", r.sums["notVerified"][0]["listPath"]);
    EXPECT_NE(std::string::npos, r.sums["notVerified"][0]["reason"].get<std::string>().find("4 GiB")) << r.sums.dump(1);
}

}  // namespace

namespace {

// A file whose checksum differs is drawn as such in the map and listed on
// the page with both digests, once, among the failures; the files that
// matched are counted there.
TEST(Verify, AMismatchShowsInTheMapAndOnThePage) {
    ListedTree d;
    Save(d.tree + "/SHA256SUMS", d.List(Format::Sha256Tag));
    Save(d.tree + "/a.txt", "abcdefghijkL");   // the same size, one byte other
    const std::string image = Make(d.t, d.tree, Disc::RockRidge);
    const ListRun r = RunOn(d.t, {image, "--map", "m.svg", "--html", "p.html", "/2"});
    EXPECT_EQ(100, r.result.code) << r.result.out;
    ASSERT_EQ(1u, r.sums["mismatched"].size());
    const std::string svg = ReadFile(d.t / "m.svg"), page = ReadFile(d.t / "p.html");
    EXPECT_NE(std::string::npos, svg.find("checksum mismatch: 1 sector, 1 file")) << svg;
    EXPECT_NE(std::string::npos, svg.find("D:\\A.TXT: checksum mismatch")) << svg;
    const std::string actual = r.sums["mismatched"][0]["actual"], expected = r.sums["mismatched"][0]["expected"];
    EXPECT_NE(std::string::npos, page.find("<tr><td>D:\\A.TXT</td><td></td><td>checksum-mismatch</td><td>checksums</td><td></td>"
                                           "<td>Checksum mismatch</td><td>sha256 " + actual + " read, " + expected +
                                           " listed (SHA256SUMS on D: line 1)</td></tr>"))
        << page;
    EXPECT_EQ(1u, Occurrences(page, expected)) << page;
    EXPECT_NE(std::string::npos, page.find("3 of 4 listed files verified")) << page;
}

// A list given as a pipe (a shell's <(command)) or a named FIFO is read to
// its end, however slowly it comes: here in pieces, one cut within a line,
// with pauses between them. Only the result is judged.
TEST(Verify, AListFromAPipeIsReadToItsEnd) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a named FIFO" : "a pipe");
        ListedTree d;
        const std::string list = d.List();
        int fds[2];
        std::string given;
        if (named) {
            given = d.t / "fifo";
            ASSERT_EQ(0, mkfifo(given.c_str(), 0600));
            // The writer has it open before the runner comes, as a shell's
            // writer would; read and write, so that its open does not wait.
            fds[1] = open(given.c_str(), O_RDWR | O_CLOEXEC);
            fds[0] = -1;
            ASSERT_GE(fds[1], 0);
        } else {
            // The runner is given the reading end, as /dev/fd/N; the writing
            // end is the test's alone.
            ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
            ASSERT_EQ(0, fcntl(fds[0], F_SETFD, 0));
            given = "/dev/fd/" + std::to_string(fds[0]);
        }
        std::thread writer([&] {
            const size_t cuts[] = {0, 9, list.size() / 2, list.size() - 3, list.size()};
            for (size_t k = 0; k + 1 < sizeof cuts / sizeof cuts[0]; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                EXPECT_EQ((ssize_t)(cuts[k + 1] - cuts[k]), write(fds[1], list.data() + cuts[k], cuts[k + 1] - cuts[k]));
            }
            close(fds[1]);
        });
        const ListRun r = RunOn(d.t, {d.tree, "/2", "--verify", given});
        writer.join();
        if (fds[0] >= 0) close(fds[0]);
        EXPECT_EQ(0, r.result.code) << r.result.out << r.result.err;
        EXPECT_EQ(4, r.sums["listed"]);
        EXPECT_EQ(4, r.sums["verified"]);
        EXPECT_EQ(0u, r.sums["unreadableLists"].size()) << r.sums.dump(1);
    }
}

// A list of 900 MB of lines, each naming a file of its own (within what a
// run reads of its lists), cannot be kept under a 512 MiB address-space
// limit: the allocation that fails ends the run with its report and the
// program's out-of-memory code, 203, never an abort.
TEST(Verify, MemoryThatRunsOutEndsTheRunWithItsReport) {
    if (kRunnerSanitized) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    ListedTree d;
    RunOptions limited;
    limited.addressSpace = 512ull << 20;
    // A run given the list through a pipe, with these arguments beside it.
    auto runOutOfMemory = [&](std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(0, pipe2(fds, O_CLOEXEC));
        EXPECT_EQ(0, fcntl(fds[0], F_SETFD, 0));
        std::thread writer([&] {
            // The runner ends before the list does: the write that finds the
            // pipe closed fails, and no SIGPIPE ends the test.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const std::string digest(32, 'a');
            std::string block;
            for (int i = 0; i < 900; ++i) {
                block.clear();
                for (int n = 0; block.size() < (1 << 20); ++n)
                    block += digest + "  f" + std::to_string(i) + "-" + std::to_string(n) + "\n";
                if (write(fds[1], block.data(), block.size()) <= 0) break;
            }
            close(fds[1]);
        });
        args.insert(args.begin(), {d.tree, "/2", "--no-show", "--log", "k.log", "--verify", "/dev/fd/" + std::to_string(fds[0])});
        const Result r = RunKormilan(args, d.t.path.string(), limited);
        close(fds[0]);
        writer.join();
        return r;
    };
    const Result r = runOutOfMemory({});
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(203, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Result:       out of memory: the runner ran out")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(exit status 203)")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("kormilan: the runner ran out of memory")) << r.err;
    // With the JSON report on stdout, no text report is mixed into it (the
    // lists are read before the report is begun: stdout stays empty).
    const Result json = runOutOfMemory({"--report", "-"});
    EXPECT_EQ(203, json.code) << json.err;
    EXPECT_EQ(std::string::npos, json.out.find("Result:")) << json.out.substr(0, 2000);
    EXPECT_NE(std::string::npos, json.err.find("kormilan: the runner ran out of memory")) << json.err;
    if (!json.out.empty()) EXPECT_EQ(203, nlohmann::json::parse(json.out)["exitCode"]);
    // Under the same limit a list of the tree is checked as ever: the limit
    // leaves a run room, the list alone does not fit.
    Save(d.t / "list", d.List());
    const Result good =
        RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--verify", d.t / "list"}, d.t.path.string(), limited);
    EXPECT_EQ(0, good.code) << good.out << good.err;
}

// The text report and the page list 1,000 findings of each kind and count
// the rest, saying where they all are; the JSON report holds them all.
TEST(Verify, TheTextAndThePageListAThousandOfEachKindTheReportAll) {
    ListedTree d;
    std::string list = d.List();
    for (int i = 0; i < 1003; ++i) list += "SHA256 (gone/" + std::to_string(i) + ".dat) = " + std::string(64, '0') + "\n";
    for (int i = 0; i < 1002; ++i) list += "no checksum " + std::to_string(i) + "\n";
    Save(d.t / "list", list);
    const ListRun r = RunOn(d.t, {d.tree, "/2", "--verify", d.t / "list", "--html", "p.html"});
    EXPECT_EQ(100, r.result.code) << r.result.err;
    const std::string& out = r.result.out;
    const std::string page = ReadFile(d.t / "p.html");
    EXPECT_EQ(1003u, r.report["failures"].size());
    EXPECT_EQ(1003u, r.sums["missing"].size());
    EXPECT_EQ(1002u, r.sums["badLines"].size());
    EXPECT_EQ(1002u, r.report["notTested"].size());
    EXPECT_EQ("gone/1002.dat", r.sums["missing"][1002]["listPath"]);
    EXPECT_EQ(4, r.sums["verified"]);
    // The failures, the untested entries and each kind of checksum finding.
    EXPECT_NE(std::string::npos, out.find("Failures:     1,003\n")) << out.substr(0, 300);
    EXPECT_EQ(1000u, Occurrences(out, "  Listed file missing   (disc: gone/"));
    EXPECT_NE(std::string::npos, out.find("  ... and 3 more listed-missing (all of them in --report)\n"));
    EXPECT_NE(std::string::npos, out.find("  ... and 2 more bad-list-line (all of them in --report)\n"));
    // The checksums' rows count them: each is named once, above.
    EXPECT_NE(std::string::npos, out.find("Not on disc:  1,003 (named above)\n"));
    EXPECT_NE(std::string::npos, out.find("Bad lines:    1,002 (named above)\n"));
    EXPECT_EQ(1u, Occurrences(out, "  ... and 3 more")) << "the failures alone";
    EXPECT_EQ(std::string::npos, out.find("gone/1000.dat")) << "the 1,001st is only counted";
    EXPECT_NE(std::string::npos, page.find("... and 3 more listed-missing (all of them in --report)"));
    EXPECT_NE(std::string::npos, page.find("... and 2 more bad-list-line (all of them in --report)"));
    EXPECT_EQ(1000u, Occurrences(page, "<td>listed-missing</td>"));
    EXPECT_EQ(0u, Occurrences(page, "<td>missing on the disc</td>")) << "named among the failures, not again";
    EXPECT_EQ(std::string::npos, page.find("gone/1000.dat"));
}

// A name longer than 200 characters is shown cut, with its length, in the
// text report and the page; the JSON report keeps it whole.
TEST(Verify, ALongNameIsShownCutWithItsLength) {
    ListedTree d;
    const std::string name = std::string(4990, 'n') + "0123456789";   // 5,000 characters
    Save(d.t / "list", d.List() + "SHA256 (" + name + ") = " + std::string(64, '0') + "\n");
    const ListRun r = RunOn(d.t, {d.tree, "/2", "--verify", d.t / "list", "--html", "p.html"});
    EXPECT_EQ(100, r.result.code);
    const std::string cut = std::string(200, 'n') + "... (5,000 characters)";
    const std::string page = ReadFile(d.t / "p.html");
    for (const std::string* out : {&r.result.out, &page}) {
        EXPECT_NE(std::string::npos, out->find(cut)) << out->substr(0, 2000);
        EXPECT_EQ(std::string::npos, out->find(std::string(201, 'n')));
        EXPECT_EQ(std::string::npos, out->find("0123456789"));
    }
    EXPECT_EQ(1u, Occurrences(r.result.out, cut)) << "the failure, its file not named again";
    ASSERT_EQ(1u, r.sums["missing"].size());
    EXPECT_EQ(name, r.sums["missing"][0]["listPath"]);
}

// The JSON report is written as it is made: a write that fails on the way
// (here past a limit on a file's size) is a write of the runner's that
// failed, status 102, named in the text report, which is still written.
TEST(Verify, AJsonReportThatCannotBeWrittenWholeIsAnOutputThatFailed) {
    ListedTree d;
    std::string list = d.List();
    for (int i = 0; i < 3000; ++i) list += "SHA256 (gone/" + std::to_string(i) + ".dat) = " + std::string(64, '0') + "\n";
    Save(d.t / "list", list);
    RunOptions limited;
    limited.fileSize = 1 << 20;
    const Result r = RunKormilan({d.tree, "/2", "--no-show", "--log", "k.log", "--verify", d.t / "list", "--report", "r.json"},
                                 d.t.path.string(), limited);
    EXPECT_EQ(102, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Not written:  --report r.json: File too large")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Not on disc:  3,000")) << r.out;
}

// On one processor, the reading thread and every worker taking turns on
// it, a run judges as on all of them: an image with a list of MD5 and one
// of SHA-256 on it (two digests of each file, which may be made on two
// workers), files of a byte to many blocks, one changed after the lists
// were made, its implanted MD5 (when isomd5sum is there) and --write-sums:
// the same checksums in the report, the same list written.
TEST(Verify, OnOneProcessorAsOnAll) {
    TempDir t;
    const std::string tree = t / "tree", iso = t / "disc.iso";
    const size_t kSizes[] = {1, 2048, 32768, 32769, 100000, 300001, 5, 65536};
    std::string md5s, sha256s;
    for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
        const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        WriteFile(tree + "/" + name, kSizes[i] + 3 * i);
        md5s += Digest("md5sum", tree + "/" + name) + "  " + name + "\n";
        sha256s += Digest("sha256sum", tree + "/" + name) + "  " + name + "\n";
    }
    Save(tree + "/MD5SUMS", md5s);
    Save(tree + "/SHA256SUMS", sha256s);
    Save(tree + "/d1/f4.bin", "changed" + ReadFile(tree + "/d1/f4.bin").substr(7));
    ASSERT_EQ(0, StatusOf("genisoimage -quiet -R -o " + Quoted(iso) + " " + Quoted(tree) + " >/dev/null 2>&1"));
    const bool implanted = HaveTool("implantisomd5");
    if (implanted) ASSERT_EQ(0, StatusOf("implantisomd5 " + Quoted(iso) + " >/dev/null"));
    nlohmann::json sums[2];
    std::string written[2];
    for (int one = 0; one < 2; ++one) {
        RunOptions o;
        o.oneProcessor = one == 1;
        const Result r = RunKormilan({iso, "/2", "--no-show", "--log", "k.log", "--report", "r.json", "--write-sums",
                                      "sums.txt"},
                                     t.path.string(), o);
        EXPECT_EQ(100, r.code) << r.out << r.err;
        sums[one] = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false)["checksums"];
        written[one] = ReadFile(t / "sums.txt");
    }
    ASSERT_TRUE(sums[0].is_object());
    EXPECT_EQ(sums[0], sums[1]) << sums[0].dump(1) << "\n" << sums[1].dump(1);
    EXPECT_EQ(written[0], written[1]);
    // What both judged: the changed file by both lists, the others verified.
    EXPECT_EQ(7, sums[0]["verified"]);
    ASSERT_EQ(1u, sums[0]["mismatched"].size());
    EXPECT_EQ(1u, sums[0]["mismatched"][0]["others"].size()) << sums[0].dump(1);
    EXPECT_EQ(10u, (size_t)std::count(written[0].begin(), written[0].end(), '\n')) << written[0];
    if (implanted) EXPECT_EQ("verified", sums[0]["implantedMd5"]["state"]) << sums[0].dump(1);
}

// Waits, within the hang limit, for the file name of the directory that
// inotify watches through fd to be closed after a reading.
bool ClosedAfterReading(int fd, const std::string& name) {
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    alignas(struct inotify_event) char events[8192];
    while (std::chrono::steady_clock::now() < hung) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = read(fd, events, sizeof events);
        for (ssize_t at = 0; n > 0 && at < n;) {
            const struct inotify_event* e = (const struct inotify_event*)(events + at);
            if ((e->mask & IN_CLOSE_NOWRITE) && e->len && name == e->name) return true;
            at += (ssize_t)(sizeof *e + e->len);
        }
    }
    return false;
}

// A run ended early, by Ctrl-C or SIGTERM, while a file is being read and
// hashed beside the reading: the report is made, and every file read whole
// before is verified, the one being read and those after not. The small
// files come first in the disc's order, and no read-speed test reads them;
// the signal comes as the last of them is closed, before the first of the
// large ones (sparse, 4 GiB less a byte each: their reading lasts far
// longer than the signal takes).
TEST(Verify, AnEarlyEndKeepsWhatWasHashed) {
    TempDir t;
    const std::string tree = t / "tree";
    std::string list;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "A" + std::to_string(i) + ".TXT";
        WriteFile(tree + "/" + name, 20000 * i + 1);
        list += Digest("sha256sum", tree + "/" + name) + "  " + name + "\n";
    }
    for (int i = 1; i <= 16; ++i) {
        const std::string name = "Z" + std::to_string(i) + ".BIN";
        WriteFile(tree + "/" + name, 0);
        fs::resize_file(tree + "/" + name, 4294967295ull);
        list += std::string(64, '0') + "  " + name + "\n";
    }
    Save(t / "list", list);
    for (const int sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sent));
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, tree.c_str(), IN_CLOSE_NOWRITE), 0);
        RunOptions o;
        bool signalled = false;
        o.whileRunning = [&](pid_t pid) {
            signalled = ClosedAfterReading(watch, "A6.TXT") && kill(pid, sent) == 0;
            if (!signalled) kill(pid, SIGKILL);
        };
        const Result r = RunKormilan({tree, "/2", "--no-show", "--log", "k.log", "--report", "r.json", "--verify",
                                      t / "list"},
                                     t.path.string(), o);
        close(watch);
        ASSERT_TRUE(signalled) << r.err;
        EXPECT_EQ(sent == SIGINT ? 255 : -1, r.code) << r.err;
        const nlohmann::json sums = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false)["checksums"];
        ASSERT_TRUE(sums.is_object()) << r.out;
        EXPECT_EQ(6, sums["verified"]) << sums.dump(1);
        EXPECT_EQ(0u, sums["mismatched"].size()) << sums.dump(1);
        ASSERT_EQ(16u, sums["notVerified"].size());
        EXPECT_EQ("Z1.BIN", sums["notVerified"][0]["listPath"]);
    }
}

}  // namespace
