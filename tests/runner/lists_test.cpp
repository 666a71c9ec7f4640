// Checksum lists as distributions and their tools make them (b2sum, md5sum,
// sha*sum, hashdeep, gpg --clearsign), on the disc wherever they lie or
// given with --verify, and the runner's verdict against the tools' own
// (b2sum -c, md5sum -c, sha*sum -c, hashdeep -a) on the same tree: a disc
// the tool finds good is good, one it finds changed is damaged. Counts are
// of the disc's files; a list that names nothing, or none of the disc, is
// no pass; a name never leaves the disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/checksums/file_hashes.h"
#include "tests/runner/verify_support.h"

namespace fs = std::filesystem;

namespace {

// The files of the disc: a small one, one of many reads, one deep within.
const std::pair<const char*, size_t> kFiles[] = {
    {"a.txt", 12},
    {"big.bin", 150000},
    {"sub/c.txt", 5000},
    {"arch/x86_64/airootfs.sfs", 300000},
    {"arch/boot/x86_64/vmlinuz", 7000},
};

enum class Place { OnDisc, Given };
enum class Change { None, Byte, Missing };

struct ToolCase {
    const char* name;
    const char* tool;        // the test skips without it
    const char* dir;         // of the tree, where the list is made and judged
    const char* make;        // a shell command run there, the list on its stdout
    const char* listName;
    Place place;             // in dir on the disc, or given with --verify-dir dir
    const char* judge;       // the tool's verdict run there, LIST the list: 0 good
    const char* changed;     // the file a change changes (in dir)
    bool computable = true;  // whether the runner computes the list's algorithm
};

const char kAllFiles[] = "find . -type f | LC_ALL=C sort | tr '\\n' '\\0' | xargs -0 ";

std::vector<ToolCase> ToolCases() {
    std::string why;
    const bool b2_256 = SumAlgorithmComputable(Blake2bOfBits(256), &why);
    static const std::string all = kAllFiles;
    static const std::string b2 = all + "b2sum", b2tag = all + "b2sum --tag", b2short = all + "b2sum -l 256",
                             oneSpace = all + "md5sum | sed 's/  / /'", bom = "printf '\\357\\273\\277'; " + all + "sha256sum",
                             sha1 = all + "sha1sum", sha256 = all + "sha256sum";
    return {
        // Arch's b2sums.txt, b2sum's tags in a list whose name says nothing,
        // and b2sum's shorter digests.
        {"b2sum_b2sums_txt", "b2sum", "", b2.c_str(), "b2sums.txt", Place::OnDisc, "b2sum --strict -c LIST", "big.bin"},
        {"b2sum_tags_given", "b2sum", "", b2tag.c_str(), "CHECKSUMS", Place::Given, "b2sum --strict -c LIST",
         "a.txt"},
        {"b2sum_of_256_bits", "b2sum", "", b2short.c_str(), "B2SUMS", Place::OnDisc, "b2sum --strict -c LIST",
         "big.bin", b2_256},
        // md5 -r's one-space form; a byte-order mark (the judge reads the
        // list without it).
        {"one_space_md5sums", "md5sum", "", oneSpace.c_str(), "MD5SUMS", Place::OnDisc, "md5sum --strict -c LIST",
         "big.bin"},
        {"byte_order_mark", "sha256sum", "", bom.c_str(), "sha256sums.txt", Place::OnDisc,
         "tail -c +4 LIST | sha256sum --strict -c -", "a.txt"},
        // A list deep in the tree, its names relative to it: Arch's
        // airootfs.sha512 on the disc and given with --verify-dir.
        {"arch_airootfs_sha512_on_disc", "sha512sum", "arch/x86_64", "sha512sum airootfs.sfs", "airootfs.sha512",
         Place::OnDisc, "sha512sum --strict -c LIST", "airootfs.sfs"},
        {"arch_airootfs_sha512_given", "sha512sum", "arch/x86_64", "sha512sum airootfs.sfs", "airootfs.sha512",
         Place::Given, "sha512sum --strict -c LIST", "airootfs.sfs"},
        {"sub_sha256sums", "sha256sum", "sub", "sha256sum c.txt", "SHA256SUMS", Place::OnDisc,
         "sha256sum --strict -c LIST", "c.txt"},
        {"checksum_sha256", "sha256sum", "", sha256.c_str(), "CHECKSUM.SHA256", Place::OnDisc,
         "sha256sum --strict -c LIST", "big.bin"},
        {"sha1sum_txt", "sha1sum", "", sha1.c_str(), "sha1sum.txt", Place::OnDisc, "sha1sum --strict -c LIST",
         "big.bin"},
        {"hashdeep_on_disc", "hashdeep", "", "hashdeep -l -r .", "hashdeep.txt", Place::OnDisc,
         "hashdeep -a -k LIST -l -r . >/dev/null", "big.bin"},
    };
}

struct ToolRun {
    ToolCase c;
    bool image;
    Change change;
};

std::string RunName(const ::testing::TestParamInfo<ToolRun>& info) {
    return std::string(info.param.c.name) + (info.param.image ? "_image" : "_tree") +
           (info.param.change == Change::None ? "_good" : info.param.change == Change::Byte ? "_byte_changed"
                                                                                           : "_file_missing");
}

std::vector<ToolRun> Runs() {
    std::vector<ToolRun> runs;
    for (const ToolCase& c : ToolCases())
        for (bool image : {false, true})
            for (Change change : {Change::None, Change::Byte, Change::Missing})
                if (change != Change::Missing || std::string(c.name).find("arch") == 0 ||
                    std::string(c.name) == "b2sum_b2sums_txt")
                    runs.push_back(ToolRun{c, image, change});
    return runs;
}

// The case's strings live as long as the tests: ToolCases' statics.
class ToolListTest : public ::testing::TestWithParam<ToolRun> {};

void MakeTree(const std::string& tree) {
    for (const auto& f : kFiles) WriteFile(tree + "/" + f.first, f.second);
}

std::string Image(const TempDir& t, const std::string& tree) {
    const std::string iso = t / "disc.iso";
    EXPECT_EQ(0, StatusOf("genisoimage -quiet -R -o " + Quoted(iso) + " " + Quoted(tree) + " >/dev/null 2>&1"));
    return iso;
}

std::string With(std::string command, const std::string& list) {
    const size_t at = command.find("LIST");
    if (at != std::string::npos) command.replace(at, 4, Quoted(list));
    return command;
}

TEST_P(ToolListTest, TheRunnerAgreesWithTheTool) {
    const ToolRun& run = GetParam();
    const ToolCase& c = run.c;
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    TempDir t;
    const std::string tree = t / "tree";
    MakeTree(tree);
    const std::string dir = std::string(c.dir).empty() ? tree : tree + "/" + c.dir;
    const std::string made = t / "made";
    ASSERT_EQ(0, StatusOf("cd " + Quoted(dir) + " && { " + c.make + "; } > " + Quoted(made) + " 2>/dev/null"));
    const std::string changed = dir + "/" + c.changed;
    if (run.change == Change::Byte) {
        std::fstream f(changed, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5);
        f.put('!');
    }
    if (run.change == Change::Missing) fs::remove(changed);
    // The tool's verdict, on the tree before the list joins it.
    const int judged = StatusOf("cd " + Quoted(dir) + " && " + With(c.judge, made) + " >/dev/null 2>&1");
    EXPECT_EQ(run.change == Change::None, judged == 0) << c.judge;

    std::vector<std::string> args;
    std::string shown;
    if (c.place == Place::OnDisc) {
        fs::copy_file(made, dir + "/" + c.listName);
        shown = (std::string(c.dir).empty() ? "" : std::string(c.dir) + "/") + c.listName + " on D:";
    } else {
        fs::copy_file(made, t / c.listName);
        if (!std::string(c.dir).empty()) args.insert(args.end(), {"--verify-dir", c.dir});
        args.insert(args.end(), {"--verify", t / c.listName});
        shown = "--verify " + t / c.listName + (std::string(c.dir).empty() ? "" : " (names in " + std::string(c.dir) + ")");
    }
    const std::vector<std::string> disc{run.image ? Image(t, tree) : tree, "/2"};
    args.insert(args.begin(), disc.begin(), disc.end());
    const ListRun r = RunOn(t, args);
    ASSERT_TRUE(r.sums.is_object()) << r.result.out;
    EXPECT_EQ(std::vector<std::string>{shown}, r.sums["lists"].get<std::vector<std::string>>()) << r.result.out;
    EXPECT_EQ(0u, r.sums["badLines"].size()) << r.sums["badLines"].dump();
    const std::string list = ReadFile(made);
    const bool oneFile = std::count(list.begin(), list.end(), '\n') == 1;
    if (run.change == Change::None) {
        if (c.computable) {
            EXPECT_EQ(0, r.result.code) << r.result.out;
            EXPECT_EQ(r.sums["listed"], r.sums["verified"]);
            EXPECT_LT(0, r.sums["verified"].get<int>());
        } else {
            // A length of BLAKE2b this OpenSSL does not offer: not verified,
            // never a mismatch, and said why.
            EXPECT_EQ(101, r.result.code) << r.result.out;
            EXPECT_EQ(0, r.sums["verified"]);
            ASSERT_LT(0u, r.sums["notVerified"].size());
            EXPECT_NE(std::string::npos, r.sums["notVerified"][0]["reason"].get<std::string>().find("OpenSSL"));
        }
        EXPECT_EQ(0u, r.sums["mismatched"].size());
        return;
    }
    const std::string changedPath = (std::string(c.dir).empty() ? "" : std::string(c.dir) + "/") + c.changed;
    if (run.change == Change::Missing && oneFile) {
        // A list none of whose files the disc holds may be another disc's:
        // the run is incomplete, never good, and the list is named.
        EXPECT_EQ(101, r.result.code) << r.result.out;
        EXPECT_EQ(0u, r.sums["missing"].size());
        EXPECT_EQ(std::vector<std::string>{shown}, Kinds(r.sums, "listsOffTheDisc", "list"));
        return;
    }
    EXPECT_EQ(c.computable ? 100 : 101, r.result.code) << r.result.out;
    if (run.change == Change::Missing) {
        ASSERT_EQ(1u, r.sums["missing"].size()) << r.sums.dump(1);
        EXPECT_EQ(changedPath, r.sums["missing"][0]["listPath"]);
    } else if (c.computable) {
        ASSERT_EQ(1u, r.sums["mismatched"].size()) << r.sums.dump(1);
        const std::string listPath = r.sums["mismatched"][0]["listPath"];
        EXPECT_EQ(changedPath, listPath);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolListTest, ::testing::ValuesIn(Runs()), RunName);

// A disc of five files with two lists: five files verified, not ten lines;
// a changed file is one mismatch that names both lists.
TEST(Lists, CountsAreOfTheDiscsFiles) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a byte changed" : "good");
        TempDir t;
        const std::string tree = t / "tree";
        MakeTree(tree);
        Save(t / "md5", Output("cd " + Quoted(tree) + " && " + kAllFiles + "md5sum"));
        Save(t / "sha256", Output("cd " + Quoted(tree) + " && " + kAllFiles + "sha256sum --tag"));
        fs::copy_file(t / "md5", tree + "/MD5SUMS");
        fs::copy_file(t / "sha256", tree + "/SHA256SUMS");
        if (changed) {
            std::fstream f(tree + "/big.bin", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(100);
            f.put('!');
        }
        const ListRun r = RunOn(t, {tree, "/2"});
        EXPECT_EQ(5, r.sums["listed"]);
        EXPECT_EQ(changed ? 4 : 5, r.sums["verified"]);
        if (!changed) {
            EXPECT_EQ(0, r.result.code);
            EXPECT_NE(std::string::npos, r.result.out.find("Checksums:    all 5 listed files verified")) << r.result.out;
            continue;
        }
        EXPECT_EQ(100, r.result.code);
        ASSERT_EQ(1u, r.sums["mismatched"].size());
        const nlohmann::json& m = r.sums["mismatched"][0];
        EXPECT_EQ("MD5SUMS on D:", m["list"]);
        EXPECT_EQ("md5", m["algorithm"]);
        ASSERT_EQ(1u, m["others"].size());
        EXPECT_EQ("SHA256SUMS on D:", m["others"][0]["list"]);
        EXPECT_EQ("sha256", m["others"][0]["algorithm"]);
        EXPECT_EQ(std::vector<std::string>{"checksum-mismatch"}, Kinds(r.report, "failures", "kind"));
        EXPECT_NE(std::string::npos, r.result.out.find("Checksums:    4 files of 5 listed verified")) << r.result.out;
        // The one failure names both lists' digests.
        EXPECT_NE(std::string::npos, r.result.out.find("listed (SHA256SUMS on D: line ")) << r.result.out;
    }
}

// A list that names no file at all (coreutils: "no properly formatted
// checksum lines found") and one that names none of the disc's files are
// no pass: the run is incomplete, and says which list and why; the files of
// the second are not counted as missing one by one.
TEST(Lists, AListThatNamesNothingIsNoPass) {
    TempDir t;
    const std::string tree = t / "tree";
    MakeTree(tree);
    Save(t / "empty.md5", "# nothing but a comment\n");
    EXPECT_EQ(1, StatusOf("cd " + Quoted(tree) + " && md5sum -c " + Quoted(t / "empty.md5") + " 2>/dev/null"));
    ListRun r = RunOn(t, {tree, "/2", "--verify", t / "empty.md5"});
    EXPECT_EQ(101, r.result.code) << r.result.out;
    ASSERT_EQ(1u, r.sums["emptyLists"].size());
    EXPECT_NE(std::string::npos, r.sums["emptyLists"][0]["reason"].get<std::string>().find("names no file"));
    EXPECT_EQ(std::vector<std::string>{"list-names-no-file"}, Kinds(r.report, "notTested", "kind"));
    EXPECT_NE(std::string::npos, r.result.err.find("1 checksum list naming no file")) << r.result.err;

    // The files of another disc: all of them absent here.
    Save(tree + "/sub/SHA256SUMS", Output("cd " + Quoted(tree) + " && sha256sum a.txt big.bin"));
    r = RunOn(t, {tree, "/2"});
    EXPECT_EQ(101, r.result.code) << r.result.out;
    EXPECT_EQ(0u, r.sums["missing"].size());
    ASSERT_EQ(1u, r.sums["listsOffTheDisc"].size()) << r.sums.dump(1);
    EXPECT_EQ("sub/SHA256SUMS on D:", r.sums["listsOffTheDisc"][0]["list"]);
    EXPECT_NE(std::string::npos, r.result.out.find("Off the disc: 1")) << r.result.out;
    EXPECT_EQ(std::vector<std::string>{"list-off-the-disc"}, Kinds(r.report, "notTested", "kind"));
}

// Names are resolved as a file system resolves them, and never outside
// the disc: sha256sum -c finds ../outside.txt beside the tree, the runner
// never looks there.
TEST(Lists, NamesAreResolvedOnTheDiscAndNeverLeaveIt) {
    TempDir t;
    const std::string tree = t / "tree";
    MakeTree(tree);
    WriteFile(t / "outside.txt", 3);
    const std::string a = Output("cd " + Quoted(tree) + " && sha256sum a.txt").substr(0, 64);
    const std::string outside = Output("sha256sum " + Quoted(t / "outside.txt")).substr(0, 64);
    Save(t / "list.sha256",
         a + "  sub/../a.txt\n" + a + "  ./sub/./../a.txt\n" + a + "  nodir/../a.txt\n" + outside + "  ../outside.txt\n");
    const std::string judged = "cd " + Quoted(tree) + " && sha256sum -c " + Quoted(t / "list.sha256") + " 2>&1";
    const std::string verdict = Output(judged + " || true");
    EXPECT_NE(std::string::npos, verdict.find("sub/../a.txt: OK"));
    EXPECT_NE(std::string::npos, verdict.find("../outside.txt: OK")) << "the tool looks outside the tree";
    EXPECT_NE(std::string::npos, verdict.find("nodir/../a.txt: FAILED open or read"));
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "image" : "tree");
        const ListRun r = RunOn(t, {image ? Image(t, tree) : tree, "/2", "--verify", t / "list.sha256"});
        EXPECT_EQ(100, r.result.code) << r.result.out;
        EXPECT_EQ(1, r.sums["verified"]) << "a.txt, named twice, is one file";
        EXPECT_EQ(std::vector<std::string>{"nodir/../a.txt"}, Kinds(r.sums, "missing", "listPath"))
            << "resolves to a.txt only through a directory that is there";
        ASSERT_EQ(1u, r.sums["badLines"].size());
        EXPECT_EQ(4, r.sums["badLines"][0]["line"]);
        EXPECT_NE(std::string::npos, r.sums["badLines"][0]["reason"].get<std::string>().find("climbs above"));
    }
}

// sha512sum's list given under a name that says nothing: 128 digits are
// SHA-512's and BLAKE2b's alike, and the runner says it cannot tell rather
// than call a good disc damaged; named for its algorithm it is read.
TEST(Lists, OneHundredAndTwentyEightDigitsAreToldByTheListsName) {
    TempDir t;
    const std::string tree = t / "tree";
    MakeTree(tree);
    const std::string list = Output("cd " + Quoted(tree) + " && sha512sum a.txt big.bin");
    Save(t / "sums", list);
    Save(t / "sums.sha512", list);
    ListRun r = RunOn(t, {tree, "/2", "--verify", t / "sums"});
    EXPECT_EQ(101, r.result.code) << r.result.out;
    EXPECT_EQ(0u, r.sums["mismatched"].size());
    ASSERT_EQ(2u, r.sums["badLines"].size());
    EXPECT_NE(std::string::npos, r.sums["badLines"][0]["reason"].get<std::string>().find("tells neither"));
    r = RunOn(t, {tree, "/2", "--verify", t / "sums.sha512"});
    EXPECT_EQ(0, r.result.code) << r.result.out;
    EXPECT_EQ(2, r.sums["verified"]);
}

// Fedora's CHECKSUM: sha256sum's tags, clear-signed with gpg (a key made
// for the test, in its own directory). Its files are checked, the armour
// and signature skipped, and every report says the signature was not
// checked; sha256sum -c finds the same files good.
TEST(Lists, AClearSignedListIsCheckedItsSignatureNot) {
    if (!HaveTool("gpg")) GTEST_SKIP() << "gpg is not installed";
    TempDir t;
    const std::string tree = t / "tree", home = t / "gnupg";
    MakeTree(tree);
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    const std::string gpg = "gpg --homedir " + Quoted(home) + " --batch --quiet --pinentry-mode loopback --passphrase ''";
    // The agent gpg starts for the key ends with the test, before its directory goes.
    struct AgentEnd {
        std::string home;
        ~AgentEnd() { StatusOf("gpgconf --homedir " + Quoted(home) + " --kill all >/dev/null 2>&1"); }
    } agentEnd{home};
    ASSERT_EQ(0, StatusOf(gpg + " --quick-gen-key 'Test <test@example.invalid>' ed25519 sign never 2>/dev/null"));
    Save(t / "plain", "# Fedora-Workstation-Live.iso: 1 bytes\n" +
                          Output("cd " + Quoted(tree) + " && sha256sum --tag a.txt big.bin sub/c.txt"));
    ASSERT_EQ(0, StatusOf(gpg + " --clearsign -o " + Quoted(tree + "/CHECKSUM") + " " + Quoted(t / "plain") + " 2>/dev/null"));
    const std::string signedList = ReadFile(tree + "/CHECKSUM");
    ASSERT_EQ(0u, signedList.find("-----BEGIN PGP SIGNED MESSAGE-----"));
    EXPECT_EQ(0, StatusOf("cd " + Quoted(tree) + " && sha256sum -c CHECKSUM >/dev/null 2>&1"));
    EXPECT_EQ(0, StatusOf(gpg + " --verify " + Quoted(tree + "/CHECKSUM") + " 2>/dev/null"));
    const ListRun r = RunOn(t, {Image(t, tree), "/2", "--html", "p.html"});
    EXPECT_EQ(0, r.result.code) << r.result.out;
    EXPECT_EQ(3, r.sums["verified"]);
    EXPECT_EQ(0u, r.sums["badLines"].size()) << r.sums["badLines"].dump();
    ASSERT_EQ(1u, r.sums["signaturesNotChecked"].size());
    EXPECT_EQ("CHECKSUM on D:", r.sums["signaturesNotChecked"][0]["list"]);
    EXPECT_NE(std::string::npos, r.result.out.find("signature was not checked")) << r.result.out;
    EXPECT_NE(std::string::npos, ReadFile(t / "p.html").find("signature not checked"));
}

}  // namespace
