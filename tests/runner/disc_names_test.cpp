// The runner naming a disc's files at level 2 on every tree of
// name_discs.h as genisoimage and xorriso make it: the image read as an
// image, as a cue sheet over it, as a raw BIN under its cue and under a
// mapfile gives the same verdict (whatever else the disc shows: a path
// table out of order, a directory DOS cannot reach) and the same
// --write-sums list; that list passes sha256sum -c in the tree extracted
// from the image (Rock Ridge's names, else Joliet's, else the ISO 9660
// ones, as the runner prefers them), and sha256sum's list of the extracted
// tree passes --verify, every file verified, none missing, none unlisted.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/name_discs.h"
#include "tests/raw_sector_maker.h"
#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {

struct Form {
    const char* name;
    std::vector<std::string> args;   // the disc, as the runner is given it
};

// The image at t/disc.iso in each form.
std::vector<Form> Forms(const TempDir& t) {
    const std::string iso = ReadFile(t / "disc.iso");
    Save(t / "cooked.cue", "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    Save(t / "raw.bin", RawImageOf(iso, RawMode::Mode1));
    Save(t / "raw.cue", "FILE \"raw.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    Save(t / "disc.map", "0 +\n0 " + std::to_string(iso.size()) + " +\n");
    Save(t / "raw.toc", "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"raw.bin\"\n");
    fs::create_directories(t / "alone");
    fs::copy_file(t / "raw.bin", t / "alone/disc.bin", fs::copy_options::overwrite_existing);
    return {{"image", {t / "disc.iso"}},
            {"cue sheet over the image", {t / "cooked.cue"}},
            {"raw BIN and its cue", {t / "raw.cue"}},
            {"raw BIN and a toc", {t / "raw.toc"}},
            {"raw BIN alone", {t / "alone/disc.bin"}},
            {"image under a mapfile", {t / "disc.iso", "--mapfile", t / "disc.map"}}};
}

struct Verdict {
    int status = -1;
    std::string sums;   // what --write-sums wrote
    nlohmann::json checksums;
};

class DiscNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DiscNamesTest, WrittenSumsPassInTheExtractedTreeAndItsListPassesInEveryForm) {
    const NameCase& c = GetParam();
    TempDir t;
    std::string why;
    if (!MakeNameDisc(t.path.string(), c, &why)) GTEST_SKIP() << why;
    // The tree as it is extracted, and sha256sum's list of it.
    if (!ExtractNameDisc(t.path.string(), *c.maker, &why)) GTEST_SKIP() << why;
    const std::string extracted = t / "extracted";
    ASSERT_EQ(0, system(("cd " + Quoted(extracted) + " && find . -type f -print0 | sort -z | xargs -0 -r sha256sum > " +
                         Quoted(t / "extracted.sha256"))
                            .c_str()));
    const std::string list = ReadFile(t / "extracted.sha256");
    const size_t files = (size_t)std::count(list.begin(), list.end(), '\n');
    ASSERT_LT(0u, files);

    std::vector<Verdict> verdicts;
    for (const Form& f : Forms(t)) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args = f.args;
        const std::string sums = t / ("sums " + std::to_string(verdicts.size()));
        for (const std::string a : {std::string("/2"), std::string("--no-show"), std::string("--log"), t / "k.log",
                                    std::string("--report"), t / "r.json", std::string("--write-sums"), sums,
                                    std::string("--verify"), t / "extracted.sha256"})
            args.push_back(a);
        const Result r = RunKormilan(args, t.path.string());
        Verdict v;
        v.status = r.code;
        v.sums = ReadFile(sums);
        const nlohmann::json report = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false);
        ASSERT_TRUE(report.is_object()) << r.out << r.err;
        v.checksums = report["checksums"];
        v.checksums.erase("sumsWritten");   // names the file, one a form
        EXPECT_EQ(files, v.checksums.value("listed", 0u)) << r.out;
        EXPECT_EQ(files, v.checksums.value("verified", 0u)) << v.checksums.dump(1);
        for (const char* none : {"missing", "notVerified", "unlisted", "mismatched"})
            EXPECT_EQ(0u, v.checksums[none].size()) << none << ": " << v.checksums.dump(1);
        // What --write-sums wrote, checked by sha256sum where the files are.
        EXPECT_EQ(0, system(("cd " + Quoted(extracted) + " && sha256sum --quiet --strict -c " + Quoted(sums)).c_str()))
            << v.sums;
        EXPECT_EQ(files, (size_t)std::count(v.sums.begin(), v.sums.end(), '\n')) << v.sums;
        verdicts.push_back(v);
    }
    for (size_t i = 1; i < verdicts.size(); ++i) {
        EXPECT_EQ(verdicts[0].status, verdicts[i].status) << i;
        EXPECT_EQ(verdicts[0].sums, verdicts[i].sums) << i;
        EXPECT_EQ(verdicts[0].checksums.dump(), verdicts[i].checksums.dump()) << i;
    }
}

std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Discs, DiscNamesTest, ::testing::ValuesIn(NameCases()), CaseName);

// A Rock Ridge disc's own md5sum.txt, naming its files by their long
// names: every form of the disc finds the list in its root and verifies
// every file by it.
TEST(DiscNames, ADiscsOwnListByRockRidgeNamesPassesInEveryForm) {
    TempDir t;
    const NameCase* rr = nullptr;
    static const std::vector<NameCase> cases = NameCases();
    for (const NameCase& c : cases)
        if (c.name == "long_names_genisoimage_R_J") rr = &c;
    ASSERT_TRUE(rr);
    std::string why;
    ASSERT_EQ(0, system(("mkdir -p " + Quoted(t / "tree")).c_str()));
    // The list first, then the image of the tree with it.
    if (!MakeNameDisc(t.path.string(), *rr, &why)) GTEST_SKIP() << why;
    ASSERT_EQ(0, system(("cd " + Quoted(t / "tree") + " && find . -type f -print0 | xargs -0 md5sum > ../md5sum.txt && mv "
                         "../md5sum.txt . && rm " + Quoted(t / "disc.iso"))
                            .c_str()));
    if (!MakeNameDisc(t.path.string(), *rr, &why)) GTEST_SKIP() << why;
    const std::string list = ReadFile(t / "tree/md5sum.txt");
    const size_t listed = (size_t)std::count(list.begin(), list.end(), '\n');
    ASSERT_EQ(RegularFiles(*rr->tree), listed);
    for (const Form& f : Forms(t)) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args = f.args;
        for (const std::string a : {std::string("/2"), std::string("--no-show"), std::string("--log"), t / "k.log",
                                    std::string("--report"), t / "r.json"})
            args.push_back(a);
        const Result r = RunKormilan(args, t.path.string());
        EXPECT_EQ(0, r.code) << r.out << r.err;
        const nlohmann::json report = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false);
        ASSERT_TRUE(report.is_object()) << r.out << r.err;
        EXPECT_EQ(std::vector<std::string>{"md5sum.txt on D:"}, report["checksums"]["lists"].get<std::vector<std::string>>());
        EXPECT_EQ(listed, report["checksums"].value("verified", 0u)) << report["checksums"].dump(1);
        EXPECT_EQ(0u, report["checksums"]["unlisted"].size()) << report["checksums"].dump(1);
    }
}

}  // namespace
