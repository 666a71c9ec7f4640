// Checksum lists as their text gives them: each line of each format, and
// what makes a line one the list cannot be checked by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/sum_lists.h"

namespace {

const std::string kMd5(32, 'a'), kSha1(40, 'b'), kSha224(56, 'c'), kSha256(64, 'd'), kSha384(96, 'e'),
    kSha512(128, 'f');

struct LineCase {
    const char* name;
    std::string listName;   // the list's file name
    std::string line;
    // A line read: its path, algorithm and digest; else the bad line's reason (a part of it).
    std::string path;
    SumAlgorithm algorithm;
    std::string hex;
    std::string why;
};

class SumLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SumLineTest, OneLine) {
    const LineCase& c = GetParam();
    const SumList list = ParseSumList("\n" + c.line + "\n", c.listName);
    if (c.why.empty()) {
        ASSERT_EQ(0u, list.BadLines()) << list.Bad(0).why;
        ASSERT_EQ(1u, list.Entries());
        EXPECT_EQ(c.path, list.Path(0));
        EXPECT_EQ(2, list.Line(0));
        ASSERT_EQ(1u, list.Digests(0).size());
        EXPECT_EQ((int)c.algorithm, (int)list.Digests(0)[0].algorithm);
        EXPECT_EQ(c.hex, list.Digests(0)[0].hex);
    } else {
        EXPECT_EQ(0u, list.Entries());
        ASSERT_EQ(1u, list.BadLines());
        EXPECT_EQ(2, list.Bad(0).line);
        EXPECT_NE(std::string::npos, list.Bad(0).why.find(c.why)) << list.Bad(0).why;
    }
}

const LineCase kLines[] = {
    // GNU md5sum and sha*sum: text and binary markers, the algorithm by the
    // list's name or by the digest's length.
    {"gnu_text", "MD5SUMS", kMd5 + "  ./pool/a.deb", "./pool/a.deb", SumAlgorithm::Md5, kMd5, ""},
    {"gnu_binary", "SHA1SUMS", kSha1 + " *install/vmlinuz", "install/vmlinuz", SumAlgorithm::Sha1, kSha1, ""},
    {"gnu_upper_case_digest", "sha256sum.txt", std::string(64, 'D') + "  x", "x", SumAlgorithm::Sha256, kSha256, ""},
    {"gnu_name_with_blanks", "SHA512SUMS", kSha512 + "  a  b ", "a  b ", SumAlgorithm::Sha512, kSha512, ""},
    {"gnu_by_length_224", "list", kSha224 + "  x", "x", SumAlgorithm::Sha224, kSha224, ""},
    {"gnu_by_length_384", "list", kSha384 + "  x", "x", SumAlgorithm::Sha384, kSha384, ""},
    {"gnu_by_length_sha256", "checksums.txt", kSha256 + "  x", "x", SumAlgorithm::Sha256, kSha256, ""},
    {"gnu_escaped", "SHA256SUMS", "\\" + kSha256 + "  a\\\\b\\nc", "a\\b\nc", SumAlgorithm::Sha256, kSha256, ""},
    {"gnu_crlf", "MD5SUMS", kMd5 + "  dos.txt\r", "dos.txt", SumAlgorithm::Md5, kMd5, ""},
    // A GNU name that looks like a BSD tag's parts is still a GNU line.
    {"gnu_name_like_a_tag", "list", kMd5 + "  a (1) = b", "a (1) = b", SumAlgorithm::Md5, kMd5, ""},
    // BSD tags, the algorithm by the tag, in any case.
    {"bsd_sha256", "list", "SHA256 (sub/x.bin) = " + kSha256, "sub/x.bin", SumAlgorithm::Sha256, kSha256, ""},
    {"bsd_md5", "SHA256SUMS", "MD5 (x) = " + kMd5, "x", SumAlgorithm::Md5, kMd5, ""},
    {"bsd_name_with_parentheses", "list", "SHA1 (a (copy)) = " + kSha1, "a (copy)", SumAlgorithm::Sha1, kSha1, ""},
    {"bsd_escaped", "list", "\\SHA512 (a\\nb) = " + kSha512, "a\nb", SumAlgorithm::Sha512, kSha512, ""},
    {"bsd_dashed_tag", "list", "SHA-384 (x) = " + kSha384, "x", SumAlgorithm::Sha384, kSha384, ""},
    // Lines that cannot be checked by.
    {"one_blank", "MD5SUMS", kMd5 + " x", "", SumAlgorithm::Md5, "", "neither"},
    {"no_name", "MD5SUMS", kMd5 + "  ", "", SumAlgorithm::Md5, "", "no file name"},
    {"not_hex", "MD5SUMS", std::string(31, 'a') + "g  x", "", SumAlgorithm::Md5, "", "not hexadecimal"},
    {"length_against_the_list_name", "MD5SUMS", kSha256 + "  x", "", SumAlgorithm::Md5, "", "64 hex digits in a list of md5"},
    {"length_of_no_algorithm", "list", std::string(30, 'a') + "  x", "", SumAlgorithm::Md5, "", "fits no known"},
    {"bsd_unknown_algorithm", "list", "BLAKE2b (x) = " + kSha512, "", SumAlgorithm::Md5, "", "unknown algorithm BLAKE2b"},
    {"bsd_wrong_length", "list", "SHA1 (x) = " + kMd5, "", SumAlgorithm::Md5, "", "32 hex digits in a list of sha1"},
    {"bsd_no_name", "list", "MD5 () = " + kMd5, "", SumAlgorithm::Md5, "", "no file name"},
    {"bsd_escaped_no_name", "SHA1SUMS", "\\SHA1 () = " + kSha1, "", SumAlgorithm::Md5, "", "no file name"},
    {"bad_escape", "list", "\\" + kMd5 + "  a\\tb", "", SumAlgorithm::Md5, "", "bad escape"},
    {"words", "list", "this is no list", "", SumAlgorithm::Md5, "", "neither"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SumLineTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(SumList, BlankAndCommentLinesAreNoEntriesAndLinesKeepTheirNumbers) {
    const SumList l = ParseSumList("# made by hand\n\n   \n" + kMd5 + "  a\ngarbage\n" + kMd5 + "  b", "MD5SUMS");
    ASSERT_EQ(2u, l.Entries());
    EXPECT_EQ(4, l.Line(0));
    EXPECT_EQ("b", l.Path(1));   // the last line needs no line end
    EXPECT_EQ(6, l.Line(1));
    ASSERT_EQ(1u, l.BadLines());
    EXPECT_EQ(5, l.Bad(0).line);
}

TEST(SumList, Hashdeep) {
    const std::string text = "%%%% HASHDEEP-1.0\n"
                             "%%%% size,md5,sha256,filename\n"
                             "## Invoked from: /home/user\n"
                             "## $ hashdeep -r -l .\n"
                             "##\n"
                             "12," + kMd5 + "," + kSha256 + ",./a,b.txt\n"
                             "x," + kMd5 + "," + kSha256 + ",./c\n"
                             "12," + kMd5 + ",./d\n"
                             "12," + kMd5 + "," + kSha1 + ",./e\n";
    const SumList l = ParseSumList(text, "hashes.txt");
    ASSERT_EQ(1u, l.Entries());
    EXPECT_EQ("./a,b.txt", l.Path(0));   // a file name may hold commas
    EXPECT_EQ(6, l.Line(0));
    ASSERT_EQ(2u, l.Digests(0).size());
    EXPECT_EQ((int)SumAlgorithm::Md5, (int)l.Digests(0)[0].algorithm);
    EXPECT_EQ((int)SumAlgorithm::Sha256, (int)l.Digests(0)[1].algorithm);
    ASSERT_EQ(3u, l.BadLines());
    EXPECT_EQ(7, l.Bad(0).line);
    EXPECT_EQ("the size is not a number", l.Bad(0).why);
    EXPECT_EQ(8, l.Bad(1).line);   // a field short: "./d" taken as the sha256
    EXPECT_EQ(9, l.Bad(2).line);
}

TEST(SumList, HashdeepColumnsTellTheAlgorithms) {
    // Columns of algorithms the runner does not hash are kept apart, not checked.
    const SumList l = ParseSumList("%%%% HASHDEEP-1.0\n%%%% size,sha1,tiger,filename\n3," + kSha1 + ",xyz,f\n",
                                   "h");
    ASSERT_EQ(1u, l.Entries());
    ASSERT_EQ(1u, l.Digests(0).size());
    EXPECT_EQ((int)SumAlgorithm::Sha1, (int)l.Digests(0)[0].algorithm);
    // No column line, or one without a known algorithm: every file line is bad.
    const SumList none = ParseSumList("%%%% HASHDEEP-1.0\n3," + kSha1 + ",f\n", "h");
    EXPECT_EQ(0u, none.Entries());
    ASSERT_EQ(1u, none.BadLines());
    EXPECT_EQ(2, none.Bad(0).line);
    const SumList unknown = ParseSumList("%%%% HASHDEEP-1.0\n%%%% size,tiger,filename\n3,abc,f\n", "h");
    EXPECT_EQ(0u, unknown.Entries());
    EXPECT_EQ(2u, unknown.BadLines());
}

TEST(SumList, ListNames) {
    struct Name {
        const char* name;
        bool known;
        SumAlgorithm algorithm;
        bool onDisc;
    };
    const Name names[] = {
        {"md5sum.txt", true, SumAlgorithm::Md5, true},      {"MD5SUMS", true, SumAlgorithm::Md5, true},
        {"SHA1SUMS", true, SumAlgorithm::Sha1, true},       {"Sha256Sums", true, SumAlgorithm::Sha256, true},
        {"SHA512SUMS", true, SumAlgorithm::Sha512, true},   {"SHA256SUM.TXT", true, SumAlgorithm::Sha256, true},
        {"/x/y/sha384sums", true, SumAlgorithm::Sha384, false}, {"SHA224SUMS", true, SumAlgorithm::Sha224, false},
        {"sums.txt", false, SumAlgorithm::Md5, false},      {"md5sums.bak", false, SumAlgorithm::Md5, false},
        {"xmd5sums", false, SumAlgorithm::Md5, false},
    };
    for (const Name& n : names) {
        SumAlgorithm a = SumAlgorithm::Md5;
        EXPECT_EQ(n.known, SumAlgorithmOfListName(n.name, &a)) << n.name;
        if (n.known) EXPECT_EQ((int)n.algorithm, (int)a) << n.name;
        EXPECT_EQ(n.onDisc, IsDiscSumListName(n.name)) << n.name;
    }
}

TEST(SumList, NormalPaths) {
    const std::pair<const char*, const char*> paths[] = {
        {"./a/b", "a/b"}, {"a//b", "a/b"}, {"/a/b", "a/b"}, {"././a", "a"}, {"a/./b/", "a/b"},
        {".", ""},        {"", ""},        {"a/../b", "a/../b"}, {".hidden", ".hidden"},
    };
    for (const auto& p : paths) EXPECT_EQ(p.second, NormalSumPath(p.first)) << p.first;
}


// What a list names, as a comparable text: each entry and each bad line.
std::string Named(const SumList& l) {
    std::string out;
    for (size_t i = 0; i < l.Entries(); ++i) {
        out += std::to_string(l.Line(i)) + " [" + std::string(l.Path(i)) + "]";
        for (const SumDigest& d : l.Digests(i)) out += std::string(" ") + SumAlgorithmName(d.algorithm) + ":" + d.hex;
        out += "\n";
    }
    for (size_t i = 0; i < l.BadLines(); ++i) out += std::to_string(l.Bad(i).line) + " bad: " + l.Bad(i).why + "\n";
    return out;
}

// A list that comes in pieces (a pipe, a slow writer) names what the whole
// text names, wherever the pieces end: within a line, a line end, a CR LF,
// an escape.
TEST(SumList, PiecesOfAnySizeReadAsTheWhole) {
    const std::string texts[][2] = {
        {"MD5SUMS", "# comment\r\n" + kMd5 + "  a b\r\n\\" + kMd5 + "  c\\\\d\\ne\n\ngarbage\r\nMD5 (f (1)) = " +
                        kMd5 + "\nSHA1 (g) = " + kMd5 + "\n" + kMd5 + " *last"},
        {"hashes.txt", "%%%% HASHDEEP-1.0\n%%%% size,md5,sha256,filename\n## x\n12," + kMd5 + "," + kSha256 +
                           ",./a,b\nx," + kMd5 + "," + kSha256 + ",./c\n3," + kMd5 + "," + kSha256 + ",d\n"},
    };
    for (const auto& t : texts) {
        const std::string whole = Named(ParseSumList(t[1], t[0]));
        ASSERT_NE(std::string::npos, whole.find(" bad: ")) << whole;
        for (size_t piece = 1; piece <= t[1].size(); ++piece) {
            SumListReader reader(t[0]);
            for (size_t at = 0; at < t[1].size(); at += piece)
                ASSERT_TRUE(reader.Add(t[1].data() + at, std::min(piece, t[1].size() - at)));
            ASSERT_EQ(whole, Named(reader.Finish())) << t[0] << " in pieces of " << piece;
        }
    }
}

// A line of a megabyte, over many pieces, is one line; the bytes a reader
// may take end where it is told, and a piece beyond them is not taken.
TEST(SumList, ALongLineAndTheEndOfWhatIsTaken) {
    const std::string name(1 << 20, 'n');
    const std::string text = kSha256 + "  " + name + "\n" + kSha256 + "  short\n";
    SumListReader reader("list", text.size() + 3);
    for (size_t at = 0; at < text.size(); at += 4096)
        ASSERT_TRUE(reader.Add(text.data() + at, std::min<size_t>(4096, text.size() - at)));
    EXPECT_EQ(text.size(), reader.BytesRead());
    EXPECT_TRUE(reader.Add("# x", 3));
    EXPECT_FALSE(reader.Add("\n", 1));
    const SumList l = reader.Finish();
    ASSERT_EQ(2u, l.Entries());
    EXPECT_EQ(name, l.Path(0));
    EXPECT_EQ("short", l.Path(1));
    EXPECT_EQ(2, l.Line(1));
    EXPECT_TRUE(l.Uses(SumAlgorithm::Sha256));
    EXPECT_FALSE(l.Uses(SumAlgorithm::Md5));
}

}  // namespace
