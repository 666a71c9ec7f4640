// The MD5 implantisomd5 writes into an image (as Fedora's install media
// carry it), checked by the runner at level 2 and judged against
// checkisomd5 on the same image: a byte changed anywhere it covers is a
// failure, one in the sectors it skips is not; a sector that cannot be read
// leaves it not verified, never a mismatch; a disc without one says
// nothing of it. Beyond the program's own reads, the runner reads only the
// sectors that hold no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/runner/verify_support.h"

namespace fs = std::filesystem;

namespace {

enum class Damage {
    None,
    FileByte,
    SystemAreaByte,
    SkippedSectorByte,
    NoImplant,
    UnrescuedPadding,
    Truncated,
    SystemAreaByteAndTruncated
};

struct ImplantCase {
    const char* name;
    Damage damage;
    int level;
    int status;
    const char* state;        // the report's implantedMd5 state; nullptr: none
    const char* checkisomd5;  // its verdict on the image: PASS, FAIL, NA
    bool emptyFiles = false;  // a disc whose files are all empty: the program opens none
};

const ImplantCase kCases[] = {
    {"good", Damage::None, 2, 0, "verified", "PASS"},
    {"a_byte_of_a_file", Damage::FileByte, 2, 100, "differs", "FAIL"},
    {"a_byte_of_the_system_area", Damage::SystemAreaByte, 2, 100, "differs", "FAIL"},
    {"a_byte_of_a_skipped_sector", Damage::SkippedSectorByte, 2, 0, "verified", "PASS"},
    {"no_implanted_sum", Damage::NoImplant, 2, 0, nullptr, "NA"},
    {"level_1", Damage::None, 1, 0, "not checked", "PASS"},
    {"level_1_a_byte_of_a_file", Damage::FileByte, 1, 0, "not checked", "FAIL"},
    // Sectors that hold no file but the sum covers, unreadable: the
    // program reads nothing there, the sum cannot be made.
    {"unrescued_padding", Damage::UnrescuedPadding, 2, 101, "not verified", nullptr},
    {"truncated_in_the_padding", Damage::Truncated, 2, 101, "not verified", "FAIL"},
    // The sum differs from its first part on: a sector that cannot be read
    // after it leaves it differing, however far the reading went before
    // the difference was known.
    {"a_byte_of_the_system_area_and_truncated", Damage::SystemAreaByteAndTruncated, 2, 100, "differs", "FAIL"},
    // With no file to open, the sum is read whole at the end all the same.
    {"empty_files", Damage::None, 2, 0, "verified", "PASS", true},
    {"empty_files_a_byte_of_the_system_area", Damage::SystemAreaByte, 2, 100, "differs", "FAIL", true},
};

// The first bytes of a.bin, which no other file holds.
const char kMark[] = "the first bytes of a.bin";

class ImplantedMd5Test : public ::testing::TestWithParam<ImplantCase> {};

void Poke(const std::string& path, uint64_t at) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg((std::streamoff)at);
    const char c = (char)f.get();
    f.seekp((std::streamoff)at);
    f.put((char)(c ^ 0x5A));
}

TEST_P(ImplantedMd5Test, AsCheckisomd5ChecksIt) {
    const ImplantCase& c = GetParam();
    if (!HaveTool("implantisomd5") || !HaveTool("checkisomd5")) GTEST_SKIP() << "isomd5sum is not installed";
    TempDir t;
    const std::string tree = t / "tree", iso = t / "disc.iso";
    // Files of a few megabytes, in directories: isomd5sum's fragment sums
    // need some 21 pieces of 32 KiB.
    const uint64_t fileBytes = c.emptyFiles ? 0 : 1500000 + 400000 + 3000 + 10;
    if (c.emptyFiles) {
        // Enough of them that the image is as large as checkisomd5 checks
        // (of a disc of a few sectors it says FAIL, sound as it is).
        for (int d = 0; d < 40; ++d)
            for (int f = 0; f < 100; ++f) Save(tree + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt", "");
    } else {
        WriteFile(tree + "/a.bin", 1500000);
        Save(tree + "/a.bin", kMark + ReadFile(tree + "/a.bin").substr(sizeof kMark - 1));
        WriteFile(tree + "/sub/b.bin", 400000);
        WriteFile(tree + "/sub/deep/c.txt", 3000);
        WriteFile(tree + "/d.txt", 10);
    }
    ASSERT_EQ(0, StatusOf("genisoimage -quiet -R -o " + Quoted(iso) + " " + Quoted(tree) + " >/dev/null 2>&1"));
    if (c.damage != Damage::NoImplant) ASSERT_EQ(0, StatusOf("implantisomd5 " + Quoted(iso) + " >/dev/null"));
    const uint64_t size = fs::file_size(iso), sectors = size / 2048;
    std::vector<std::string> args{iso, "/" + std::to_string(c.level)};
    switch (c.damage) {
    case Damage::FileByte: {
        // A byte in the middle of a.bin, found on the image by its first bytes.
        const size_t at = ReadFile(iso).find(kMark);
        ASSERT_NE(std::string::npos, at);
        Poke(iso, at + 1000000);
        break;
    }
    case Damage::SystemAreaByte: Poke(iso, 5 * 2048 + 7); break;
    case Damage::SkippedSectorByte: Poke(iso, size - 3 * 2048); break;
    case Damage::UnrescuedPadding: {
        const uint64_t at = (sectors - 40) * 2048;
        Save(t / "disc.map", "0 +\n0 " + std::to_string(at) + " +\n" + std::to_string(at) + " 2048 -\n" +
                                 std::to_string(at + 2048) + " " + std::to_string(size - at - 2048) + " +\n");
        args.insert(args.begin() + 1, {"--mapfile", t / "disc.map"});
        break;
    }
    case Damage::Truncated: fs::resize_file(iso, size - 40 * 2048); break;
    case Damage::SystemAreaByteAndTruncated:
        Poke(iso, 5 * 2048 + 7);
        fs::resize_file(iso, size - 40 * 2048);
        break;
    case Damage::None:
    case Damage::NoImplant: break;
    }
    if (c.checkisomd5) {
        const std::string verdict = Output("checkisomd5 --verbose " + Quoted(iso) + " 2>&1 || true");
        EXPECT_NE(std::string::npos, verdict.find(std::string("the result is: ") + c.checkisomd5)) << verdict;
    }
    const ListRun r = RunOn(t, args);
    EXPECT_EQ(c.status, r.result.code) << r.result.out;
    if (!c.state) {
        EXPECT_TRUE(r.sums.is_null()) << r.sums.dump(1);
        EXPECT_EQ(std::string::npos, r.result.out.find("Implanted MD5")) << r.result.out;
        return;
    }
    ASSERT_TRUE(r.sums.is_object()) << r.result.out;
    const nlohmann::json& m = r.sums["implantedMd5"];
    ASSERT_TRUE(m.is_object()) << r.sums.dump(1);
    EXPECT_EQ(c.state, m["state"]) << m.dump(1);
    EXPECT_EQ(32u, m["implanted"].get<std::string>().size());
    EXPECT_NE(std::string::npos, r.result.out.find(std::string("Implanted MD5: ") + c.state)) << r.result.out;
    const std::string state = c.state;
    if (state == "verified") {
        EXPECT_EQ(m["implanted"], m["read"]);
        // What the program did not read: the system area, descriptors,
        // path tables and directories, the end of each file's last sector,
        // the padding; never a file's bytes again.
        const uint64_t fileSectors = fileBytes / 2048;
        EXPECT_LE(m["sectorsReadBeyondTheProgram"].get<uint64_t>(), sectors - fileSectors + 8) << m.dump(1);
    }
    if (state == "differs") {
        EXPECT_EQ(std::vector<std::string>{"implanted-md5-mismatch"}, Kinds(r.report, "failures", "kind"));
        EXPECT_EQ(std::vector<std::string>{"D:"}, Kinds(r.report, "failures", "dosPath"));   // the disc tested
        EXPECT_NE(std::string::npos, r.result.out.find("Implanted MD5 mismatch : D:")) << r.result.out;
    }
    if (state == "not verified") {
        EXPECT_EQ(std::vector<std::string>{"implanted-md5-not-verified"}, Kinds(r.report, "notTested", "kind"));
        EXPECT_NE(std::string::npos, m["reason"].get<std::string>().find("cannot be read")) << m.dump(1);
        EXPECT_NE(std::string::npos, r.result.err.find("the implanted MD5 not verified")) << r.result.err;
        if (c.damage == Damage::UnrescuedPadding)
            EXPECT_EQ(1, m["sectorsReadBeyondTheProgram"]) << "the mapfile tells it before anything is read";
    }
    if (state == "not checked") EXPECT_NE(std::string::npos, m["reason"].get<std::string>().find("level 1"));
}

INSTANTIATE_TEST_SUITE_P(Images, ImplantedMd5Test, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ImplantCase>& info) { return std::string(info.param.name); });

// The first of 21 parts that differs tells the sum differs: nothing after
// it is read for the sum, and the report says where.
TEST(ImplantedMd5, AFragmentThatDiffersEndsTheReading) {
    if (!HaveTool("implantisomd5")) GTEST_SKIP() << "isomd5sum is not installed";
    TempDir t;
    const std::string tree = t / "tree", iso = t / "disc.iso";
    WriteFile(tree + "/a.bin", 3000000);
    ASSERT_EQ(0, StatusOf("genisoimage -quiet -R -o " + Quoted(iso) + " " + Quoted(tree) + " >/dev/null 2>&1"));
    ASSERT_EQ(0, StatusOf("implantisomd5 " + Quoted(iso) + " >/dev/null"));
    // A byte of the system area: the first fragment's sum differs.
    Poke(iso, 100);
    const ListRun r = RunOn(t, {iso, "/2", "--html", "p.html"});
    EXPECT_EQ(100, r.result.code);
    const nlohmann::json& m = r.sums["implantedMd5"];
    EXPECT_EQ("differs", m["state"]);
    EXPECT_NE(std::string::npos, m["reason"].get<std::string>().find("part 1 of 21")) << m.dump(1);
    EXPECT_TRUE(m["read"].is_null()) << "the whole sum was never made";
    // The system area, the descriptors, the path tables and the root: what
    // lies after the first part (the end of a.bin's last sector, the
    // padding) is not read, however far the reading went before the
    // difference was known.
    EXPECT_LT(m["sectorsReadBeyondTheProgram"].get<uint64_t>(), 40u) << m.dump(1);
    EXPECT_NE(std::string::npos, ReadFile(t / "p.html").find("implanted MD5: differs"));
}

}  // namespace
