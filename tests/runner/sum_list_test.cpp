// Checksum lists as their text gives them: every form of line coreutils'
// checkers read and those they refuse, judged by the checkers themselves
// (md5sum -c, sha*sum -c, b2sum -c, cksum -c --strict on files made for the
// names the reader read), hashdeep's files, the names of lists, how a
// list's name names a file of the disc, and a list read in pieces.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/checksums/sum_lists.h"
#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {

// The digests of an empty file: the checkers find each listed file good.
const std::string kMd5 = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kSha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const std::string kSha224 = "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f";
const std::string kSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kSha384 =
    "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b";
const std::string kSha512 =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a8"
    "1a538327af927da3e";
const std::string kB2 =
    "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b7"
    "55d56f701afe9be2ce";
const std::string kB2_256 = "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8";
const std::string kB2_384 =
    "b32811423377f52d7862286ee1a72ee540524380fda1724a6f25d7978c6fd3244a6caf0498812673c5e05ef583825100";

const SumAlgorithm kB2_512 = kBlake2b512, kB2_256a = Blake2bOfBits(256), kB2_8 = Blake2bOfBits(8),
                   kB2_384a = Blake2bOfBits(384);

struct Named {
    std::string path;
    SumAlgorithm algorithm;
};

// Whether coreutils' checker reads the list as the reader does: the same
// files (each found good) and as many lines refused; else why the runner
// reads it otherwise, and coreutils must indeed differ.
struct Judge {
    const char* tool;     // "md5sum", "b2sum", "cksum" ...
    const char* differs;  // nullptr: coreutils agrees
};

struct FormCase {
    const char* name;
    std::string listName;     // the list's file name (what it says of the algorithm)
    std::string text;
    std::vector<Named> read;  // the files read, in order
    std::vector<int> bad;     // the lines refused
    Judge judge;
};

const Judge kAgrees(const char* tool) { return Judge{tool, nullptr}; }

using A = SumAlgorithm;
const FormCase kForms[] = {
    // GNU's lines: text and binary markers, CR LF, blanks before, a tab for
    // the blank, upper-case digits, names with blanks kept whole.
    {"gnu_text", "MD5SUMS", kMd5 + "  f\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_binary", "SHA1SUMS", kSha1 + " *f\n", {{"f", A::Sha1}}, {}, kAgrees("sha1sum")},
    {"gnu_windows_line_end", "MD5SUMS", kMd5 + "  f\r\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_upper_case_digest", "sha256sum.txt", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855  f\n",
     {{"f", A::Sha256}}, {}, kAgrees("sha256sum")},
    {"gnu_blanks_before", "MD5SUMS", " \t" + kMd5 + "  f\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_tab_then_marker", "MD5SUMS", kMd5 + "\t f\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_name_with_blanks", "SHA512SUMS", kSha512 + "  a  b \n", {{"a  b ", A::Sha512}}, {}, kAgrees("sha512sum")},
    {"gnu_name_with_a_leading_blank", "MD5SUMS", kMd5 + "   f\n", {{" f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_name_like_a_tag", "MD5SUMS", kMd5 + "  a (1) = b\n", {{"a (1) = b", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_in_a_directory", "MD5SUMS", kMd5 + "  sub/f\n", {{"sub/f", A::Md5}}, {}, kAgrees("md5sum")},
    {"gnu_escaped", "SHA256SUMS", "\\" + kSha256 + "  a\\\\b\\nc\\rd\n", {{"a\\b\nc\rd", A::Sha256}}, {},
     kAgrees("sha256sum")},
    {"gnu_escaped_with_nothing_to_escape", "MD5SUMS", " \\" + kMd5 + "  f\n", {{"f", A::Md5}}, {},
     kAgrees("md5sum")},
    // The algorithm by the list's name, else by the digest's length.
    {"gnu_by_length_224", "list", kSha224 + "  f\n", {{"f", A::Sha224}}, {}, kAgrees("sha224sum")},
    {"gnu_by_length_384", "list", kSha384 + "  f\n", {{"f", A::Sha384}}, {}, kAgrees("sha384sum")},
    {"gnu_by_length_in_a_list_named_checksums", "CHECKSUMS", kSha256 + "  f\n", {{"f", A::Sha256}}, {},
     kAgrees("sha256sum")},
    {"gnu_of_another_length_than_the_name_says", "SHA256SUMS", kMd5 + "  f\n", {}, {1}, kAgrees("sha256sum")},
    {"gnu_a_digit_too_many", "MD5SUMS", kMd5 + "0  f\n", {}, {1}, kAgrees("md5sum")},
    {"gnu_not_hex", "MD5SUMS", "x" + kMd5 + "  f\n", {}, {1}, kAgrees("md5sum")},
    {"gnu_nul_among_the_digits", "MD5SUMS", std::string(32, '\0') + "  h\n", {}, {1}, kAgrees("md5sum")},
    {"gnu_digest_alone", "MD5SUMS", kMd5 + "\n" + kMd5 + " \n", {}, {1, 2}, kAgrees("md5sum")},
    {"gnu_bad_escape", "MD5SUMS", "\\" + kMd5 + "  a\\tb\n\\" + kMd5 + "  a\\\n", {}, {1, 2}, kAgrees("md5sum")},
    {"sha512_length_in_a_list_that_names_no_algorithm", "list", kSha512 + "  f\n", {}, {1},
     Judge{"sha512sum", "128 digits are SHA-512's and BLAKE2b's alike: the runner does not guess"}},
    // The one-space form: a list holds one form, as its first plain line
    // says (coreutils' md5sum-bsd.sh, with its names that begin with a blank
    // or an asterisk).
    {"one_space_form", "MD5SUMS",
     kMd5 + " a\n" + kMd5 + "  b\n" + kMd5 + " *c\n" + kMd5 + " dd\n" + kMd5 + "  \n",
     {{"a", A::Md5}, {" b", A::Md5}, {"*c", A::Md5}, {"dd", A::Md5}, {" ", A::Md5}}, {}, kAgrees("md5sum")},
    {"two_space_form_of_the_same_names", "MD5SUMS",
     kMd5 + "  a\n" + kMd5 + "   b\n" + kMd5 + "  *c\n" + kMd5 + "  dd\n" + kMd5 + "   \n",
     {{"a", A::Md5}, {" b", A::Md5}, {"*c", A::Md5}, {"dd", A::Md5}, {" ", A::Md5}}, {}, kAgrees("md5sum")},
    {"one_space_form_with_a_tab", "MD5SUMS", kMd5 + "\tf\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"one_space_after_two", "MD5SUMS", kMd5 + "  f\n" + kMd5 + " g\n", {{"f", A::Md5}}, {2}, kAgrees("md5sum")},
    {"one_space_form_after_a_line_not_understood", "MD5SUMS",
     "____not_all_hex_so_no_match_____ blah\n" + kMd5 + " f\n", {{"f", A::Md5}}, {1}, kAgrees("md5sum")},
    // BSD tags as --tag writes them, OpenSSL's, blanks around "=", names
    // up to the last ")".
    {"tag", "MD5SUMS", "MD5 (f) = " + kMd5 + "\n", {{"f", A::Md5}}, {}, kAgrees("md5sum")},
    {"tag_openssl", "list", "MD5(f)= " + kMd5 + "\nSHA1(g)= " + kSha1 + "\n", {{"f", A::Md5}, {"g", A::Sha1}}, {},
     kAgrees("cksum")},
    {"tag_blanks_around_the_equals", "list",
     "MD5 (f)=" + kMd5 + "\nMD5 (g)\t=\t" + kMd5 + "\nMD5 (h)  =  " + kMd5 + "\n",
     {{"f", A::Md5}, {"g", A::Md5}, {"h", A::Md5}}, {}, kAgrees("md5sum")},
    {"tag_blanks_before", "list", " \tSHA256 (f) = " + kSha256 + "\n", {{"f", A::Sha256}}, {},
     kAgrees("sha256sum")},
    {"tag_names_of_md5sum_bsd", "list",
     "MD5 (a) = " + kMd5 + "\nMD5 ( b) = " + kMd5 + "\nMD5 (*c) = " + kMd5 + "\nMD5 (dd) = " + kMd5 +
         "\nMD5 ( ) = " + kMd5 + "\n",
     {{"a", A::Md5}, {" b", A::Md5}, {"*c", A::Md5}, {"dd", A::Md5}, {" ", A::Md5}}, {}, kAgrees("md5sum")},
    {"tag_name_with_parentheses", "list", "SHA1 (a (copy)) = " + kSha1 + "\nMD5 (a) b) = " + kMd5 + "\n",
     {{"a (copy)", A::Sha1}, {"a) b", A::Md5}}, {}, kAgrees("cksum")},
    {"tag_escaped", "list", " \\MD5 (a\\nb\\\\c) = " + kMd5 + "\n", {{"a\nb\\c", A::Md5}}, {}, kAgrees("md5sum")},
    {"tag_of_another_algorithm_than_the_name_says", "MD5SUMS", "SHA1 (f) = " + kSha1 + "\n", {{"f", A::Sha1}}, {},
     kAgrees("cksum")},
    {"tags_of_every_algorithm", "CHECKSUMS",
     "SHA224 (a) = " + kSha224 + "\nSHA384 (b) = " + kSha384 + "\nSHA512 (c) = " + kSha512 + "\nBLAKE2b (d) = " +
         kB2 + "\nBLAKE2b-384 (e) = " + kB2_384 + "\n",
     {{"a", A::Sha224}, {"b", A::Sha384}, {"c", A::Sha512}, {"d", kB2_512}, {"e", kB2_384a}}, {},
     kAgrees("cksum")},
    {"tag_lower_case", "list", "md5 (f) = " + kMd5 + "\n", {}, {1}, kAgrees("cksum")},
    {"tag_with_a_dash", "list", "SHA-256 (f) = " + kSha256 + "\n", {}, {1}, kAgrees("cksum")},
    {"tag_two_blanks_or_a_tab_before_the_name", "list", "MD5  (f) = " + kMd5 + "\nMD5\t(g) = " + kMd5 + "\n", {},
     {1, 2}, kAgrees("md5sum")},
    {"tag_a_blank_after_the_digest", "list", "MD5 (f) = " + kMd5 + " \n", {}, {1}, kAgrees("md5sum")},
    {"tag_without_equals_or_digest", "list", "MD5 (f) " + kMd5 + "\nMD5 (f) = \nMD5 (\n", {}, {1, 2, 3},
     kAgrees("md5sum")},
    {"tag_of_the_wrong_length", "list", "SHA1 (f) = " + kMd5 + "\n", {}, {1}, kAgrees("cksum")},
    {"tag_naming_no_file", "list", "MD5 () = " + kMd5 + "\n", {}, {1},
     Judge{"md5sum", "a line naming no file is one not understood; coreutils looks for a file without a name"}},
    // BLAKE2b: b2sum's lines, its lengths by the tag or each digest.
    {"b2_gnu", "b2sums.txt", kB2 + "  f\n", {{"f", kB2_512}}, {}, kAgrees("b2sum")},
    {"b2_gnu_of_256_bits", "B2SUMS", kB2_256 + "  f\n", {{"f", kB2_256a}}, {}, kAgrees("b2sum")},
    {"b2_gnu_of_8_bits", "B2SUMS", "2e  f\n", {{"f", kB2_8}}, {}, kAgrees("b2sum")},
    {"b2_tag", "list", "BLAKE2b (f) = " + kB2 + "\nBLAKE2b-512 (g) = " + kB2 + "\n", {{"f", kB2_512}, {"g", kB2_512}},
     {}, kAgrees("b2sum")},
    {"b2_tag_of_256_bits", "list", "BLAKE2b-256 (f) = " + kB2_256 + "\nBLAKE2b-256(g)= " + kB2_256 + "\n",
     {{"f", kB2_256a}, {"g", kB2_256a}}, {}, kAgrees("b2sum")},
    {"b2_tag_lengths_b2sum_refuses", "list",
     "BLAKE2b-12 (f) = 2e0\nBLAKE2b-0 (f) = " + kB2 + "\nBLAKE2b-520 (f) = " + kB2 + "\nBLAKE2b-256 (f) = " + kB2 +
         "\nBLAKE2B (f) = " + kB2 + "\n",
     {}, {1, 2, 3, 4, 5}, kAgrees("b2sum")},
    {"b2_lines_that_crashed_b2sum", "B2SUMS", "BLAKE2\nBLAKE2b\nBLAKE2-\nBLAKE2(\nBLAKE2 (\n0A0BA0\n", {},
     {1, 2, 3, 4, 5, 6}, kAgrees("b2sum")},
    {"b2_gnu_of_an_odd_length", "B2SUMS", kB2.substr(0, 3) + "  f\n", {}, {1}, kAgrees("b2sum")},
    // Comments, empty lines and lines of blanks; what is around the lines.
    {"comment_and_empty_lines", "MD5SUMS", "# made by hand\n\n" + kMd5 + "  f\n\n", {{"f", A::Md5}}, {},
     kAgrees("md5sum")},
    {"a_line_of_blanks", "MD5SUMS", "   \n" + kMd5 + "  f\n", {{"f", A::Md5}}, {1}, kAgrees("md5sum")},
    {"a_comment_not_at_the_start", "MD5SUMS", " # no comment\n" + kMd5 + "  f\n", {{"f", A::Md5}}, {1},
     kAgrees("md5sum")},
    {"a_line_not_understood_first", "MD5SUMS", "ERR\n" + kMd5 + "  f\n", {{"f", A::Md5}}, {1}, kAgrees("md5sum")},
    {"unknown_algorithm", "list", "SM3 (f) = " + kSha256 + "\n", {}, {1}, kAgrees("sha256sum")},
    {"byte_order_mark", "MD5SUMS", "\xEF\xBB\xBF" + kMd5 + "  f\n", {{"f", A::Md5}}, {},
     Judge{"md5sum", "a byte-order mark is skipped, as an editor on another system writes one"}},
    {"pgp_clear_signed", "CHECKSUM",
     "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n# Fedora-40.iso: 2048 bytes\nSHA256 (f) = " + kSha256 +
         "\n- # a comment, dash-escaped\n-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCAAdFiEE\nSHA384+BCAAdFiEEjFu\n"
         "BLAKE2b/00001EuON62\n=AWU7\n-----END PGP SIGNATURE-----\n",
     {{"f", A::Sha256}}, {},
     Judge{"cksum", "the armour and the signature are skipped; coreutils takes their lines for ones not understood"}},
    // A name is of the disc: one that climbs above it is no line of it.
    {"a_name_that_climbs_out", "MD5SUMS", kMd5 + "  ../f\n" + kMd5 + "  a/../../f\n", {}, {1, 2},
     Judge{"md5sum", "a name above the disc's root is never looked up outside the disc"}},
};

class SumFormTest : public ::testing::TestWithParam<FormCase> {};

std::string Shown(const SumList& l) {
    std::string out;
    for (size_t i = 0; i < l.Entries(); ++i) {
        out += std::to_string(l.Line(i)) + " [" + std::string(l.Path(i)) + "]";
        for (const SumDigest& d : l.Digests(i)) out += std::string(" ") + SumAlgorithmName(d.algorithm) + ":" + d.hex;
        out += "\n";
    }
    for (size_t i = 0; i < l.BadLines(); ++i) out += std::to_string(l.Bad(i).line) + " bad: " + l.Bad(i).why + "\n";
    return out;
}

TEST_P(SumFormTest, ReadAsCoreutilsReadsIt) {
    const FormCase& c = GetParam();
    const SumList list = ParseSumList(c.text, c.listName);
    ASSERT_EQ(c.read.size(), list.Entries()) << Shown(list);
    for (size_t i = 0; i < c.read.size(); ++i) {
        EXPECT_EQ(c.read[i].path, list.Path(i));
        ASSERT_EQ(1u, list.Digests(i).size());
        EXPECT_EQ(SumAlgorithmName(c.read[i].algorithm), std::string(SumAlgorithmName(list.Digests(i)[0].algorithm)));
    }
    std::vector<int> bad;
    for (size_t i = 0; i < list.BadLines(); ++i) {
        bad.push_back(list.Bad(i).line);
        EXPECT_FALSE(list.Bad(i).why.empty());
    }
    EXPECT_EQ(c.bad, bad) << Shown(list);
    EXPECT_EQ(c.name == std::string("pgp_clear_signed"), list.Signed());

    // The checker itself, on empty files of the names read.
    if (!HaveTool(c.judge.tool)) GTEST_SKIP() << c.judge.tool << " is not installed";
    TempDir t;
    fs::create_directories(t / "disc");
    for (const Named& n : c.read) {
        fs::create_directories(fs::path(t / ("disc/" + n.path)).parent_path());
        std::ofstream(t / ("disc/" + n.path), std::ios::binary);
    }
    std::ofstream(t / "list", std::ios::binary) << c.text;
    int status = -1;
    const std::string out =
        Output("cd " + Quoted(t / "disc") + " && " + c.judge.tool + " --strict -c ../list 2>&1", &status);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t good = 0;
    for (size_t at = out.find(": OK\n"); at != std::string::npos; at = out.find(": OK\n", at + 1)) ++good;
    const bool agrees = good == c.read.size() && code == (c.bad.empty() && !c.read.empty() ? 0 : 1) &&
                        out.find("FAILED") == std::string::npos;
    if (!c.judge.differs) EXPECT_TRUE(agrees) << c.judge.tool << " exits " << code << ":\n" << out;
    else EXPECT_FALSE(agrees) << c.judge.tool << " reads it as the runner does, though: " << c.judge.differs;
}

INSTANTIATE_TEST_SUITE_P(Forms, SumFormTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Why a line is refused, in words a user can act on.
TEST(SumList, ARefusedLineSaysWhy) {
    const std::pair<std::string, std::string> lines[] = {
        {kSha512 + "  f", "SHA-512's or BLAKE2b's"},
        {kSha256 + "  f", ""},   // read: by its length
        {std::string(30, 'a') + "  f", "fits no algorithm"},
        {"SM3 (f) = " + kSha256, "unknown algorithm SM3"},
        {"BLAKE2b-12 (f) = 2e0", "8 to 512 bits"},
        {kMd5 + "  ../f", "climbs above the disc's root"},
        {kMd5 + "  a/..", "names no file"},
        {"MD5 () = " + kMd5, "no file name"},
        {"\\" + kMd5 + "  a\\tb", "bad escape"},
        {"   ", "nothing but blanks"},
        {"this is no list", "neither"},
    };
    for (const auto& l : lines) {
        const SumList list = ParseSumList(l.first + "\n", "list");
        if (l.second.empty()) {
            EXPECT_EQ(1u, list.Entries()) << l.first;
            continue;
        }
        ASSERT_EQ(1u, list.BadLines()) << l.first;
        EXPECT_NE(std::string::npos, list.Bad(0).why.find(l.second)) << list.Bad(0).why;
    }
    // A digest the length tells is marked so; a name's or a tag's is not.
    EXPECT_TRUE(ParseSumList(kSha256 + "  f\n", "list").Digests(0)[0].byLength);
    EXPECT_FALSE(ParseSumList(kSha256 + "  f\n", "SHA256SUMS").Digests(0)[0].byLength);
    EXPECT_FALSE(ParseSumList("SHA256 (f) = " + kSha256 + "\n", "list").Digests(0)[0].byLength);
}

// A line longer than any tool writes (a file that is no list under a list's
// name) is one bad line however it comes, in one piece or many, at the end
// or not; the lines around it read, and its bytes are not kept.
TEST(SumList, ALineLongerThanAnyToolWritesIsOneBadLine) {
    const std::string longLine(5 << 20, 'x');
    for (const bool last : {false, true}) {
        const std::string text = kMd5 + "  a\n" + longLine + (last ? "" : "\n" + kMd5 + "  b\n");
        for (const size_t piece : {text.size(), (size_t)7000, (size_t)3}) {
            SCOPED_TRACE(std::to_string(piece) + (last ? ", the last line" : ""));
            SumListReader reader("MD5SUMS");
            for (size_t at = 0; at < text.size(); at += piece) reader.Add(text.data() + at, std::min(piece, text.size() - at));
            const SumList list = reader.Finish();
            ASSERT_EQ(last ? 1u : 2u, list.Entries());
            EXPECT_EQ("a", list.Path(0));
            ASSERT_EQ(1u, list.BadLines());
            EXPECT_EQ(2, list.Bad(0).line);
            EXPECT_NE(std::string::npos, list.Bad(0).why.find("which no checksum tool writes")) << list.Bad(0).why;
        }
    }
}

// A list's names are relative to its directory: one may climb to the
// disc's root, never above it.
TEST(SumList, NamesClimbNoHigherThanTheRoot) {
    const SumList list = ParseSumList(kMd5 + "  ../../f\n" + kMd5 + "  ../../../f\n", "MD5SUMS", "a/b");
    ASSERT_EQ(1u, list.Entries());
    EXPECT_EQ(2, list.Bad(0).line);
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
    // A header after a byte-order mark is still hashdeep's.
    EXPECT_EQ(1u, ParseSumList("\xEF\xBB\xBF%%%% HASHDEEP-1.0\n%%%% md5,filename\n" + kMd5 + ",f\n", "h").Entries());
}

// The names of lists and what each says of the algorithm of its lines.
TEST(SumList, ListNames) {
    struct Name {
        const char* name;
        bool list;
        int algorithm;   // -1: none named
        bool blake2b;
    };
    const Name names[] = {
        {"md5sum.txt", true, (int)A::Md5, false},       {"MD5SUMS", true, (int)A::Md5, false},
        {"SHA1SUMS", true, (int)A::Sha1, false},        {"sha1sum.txt", true, (int)A::Sha1, false},
        {"Sha256Sums", true, (int)A::Sha256, false},    {"SHA256SUM.TXT", true, (int)A::Sha256, false},
        {"sha256sums.txt", true, (int)A::Sha256, false}, {"sha512sums.txt", true, (int)A::Sha512, false},
        {"SHA512SUMS", true, (int)A::Sha512, false},    {"/x/y/sha384sums", true, (int)A::Sha384, false},
        {"SHA224SUMS", true, (int)A::Sha224, false},    {"B2SUMS", true, -1, true},
        {"b2sums.txt", true, -1, true},                 {"x.iso.b2", true, -1, true},
        {"CHECKSUM.SHA256", true, (int)A::Sha256, false}, {"airootfs.sha512", true, (int)A::Sha512, false},
        {"x.iso.md5", true, (int)A::Md5, false},        {"X.ISO.SHA256SUM", true, (int)A::Sha256, false},
        {"CHECKSUM", true, -1, false},                  {"CHECKSUMS", true, -1, false},
        {"Fedora-40-x86_64-CHECKSUM", true, -1, false}, {"hashdeep.txt", true, -1, false},
        {"disc.hashdeep", true, -1, false},             {"sums.txt", false, -1, false},
        {"md5sums.bak", false, -1, false},              {"xmd5sums", false, -1, false},
        {"SHA256SUMS.gpg", false, -1, false},           {"md5", false, -1, false},
    };
    for (const Name& n : names) {
        const SumListName got = SumListNameOf(n.name);
        EXPECT_EQ(n.list, got.list) << n.name;
        EXPECT_EQ(n.algorithm, got.algorithm) << n.name;
        EXPECT_EQ(n.blake2b, got.blake2b) << n.name;
    }
}

// A list's name as it names a file of the disc.
TEST(SumList, PathsResolvedAsAFileSystemResolvesThem) {
    struct Path {
        const char* dir;
        const char* name;
        SumDiscPath::Kind kind;
        const char* path;
        std::vector<std::string> leftDirs;
    };
    const Path paths[] = {
        {"", "./a/b", SumDiscPath::File, "a/b", {}},
        {"", "a//b", SumDiscPath::File, "a/b", {}},
        {"", "/a/b", SumDiscPath::File, "a/b", {}},
        {"x/y", "/a/b", SumDiscPath::File, "a/b", {}},   // "/" is the disc's root
        {"", "a/./b/", SumDiscPath::File, "a/b", {}},
        {"", "sub/../f", SumDiscPath::File, "f", {"sub"}},
        {"arch/x86_64", "airootfs.sfs", SumDiscPath::File, "arch/x86_64/airootfs.sfs", {}},
        {"arch/x86_64", "../boot/x", SumDiscPath::File, "arch/boot/x", {"arch/x86_64"}},
        {"a", "b/c/../../d", SumDiscPath::File, "a/d", {"a/b/c", "a/b"}},
        {"", ".hidden", SumDiscPath::File, ".hidden", {}},
        {"", "../f", SumDiscPath::Climbs, "", {}},
        {"a", "../../f", SumDiscPath::Climbs, "", {}},
        {"", "a/..", SumDiscPath::None, "", {"a"}},
        {"", ".", SumDiscPath::None, "", {}},
    };
    for (const Path& p : paths) {
        const SumDiscPath got = ResolveSumPath(p.dir, p.name);
        EXPECT_EQ((int)p.kind, (int)got.kind) << p.dir << " " << p.name;
        EXPECT_EQ(p.path, got.path) << p.dir << " " << p.name;
        if (p.kind != SumDiscPath::Climbs) EXPECT_EQ(p.leftDirs, got.leftDirs) << p.dir << " " << p.name;
    }
}

// A list that comes in pieces (a pipe, a slow writer) names what the whole
// text names, wherever the pieces end: within a line, a line end, a CR LF,
// an escape, a byte-order mark, the armour of a signed list.
TEST(SumList, PiecesOfAnySizeReadAsTheWhole) {
    const std::string texts[][2] = {
        {"MD5SUMS", "\xEF\xBB\xBF# comment\r\n" + kMd5 + "  a b\r\n\\" + kMd5 + "  c\\\\d\\ne\n\ngarbage\r\nMD5 (f (1)) = " +
                        kMd5 + "\nSHA1 (g) = " + kMd5 + "\n" + kMd5 + " *last"},
        {"list", kMd5 + " one\n" + kMd5 + "  two\n" + kSha1 + " three\nBLAKE2b-256 (x)=" + kB2_256 + "\nnope"},
        {"CHECKSUM", "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nSHA256 (f) = " + kSha256 +
                         "\n- - x\n-----BEGIN PGP SIGNATURE-----\n\nabc\n-----END PGP SIGNATURE-----\n"},
        {"hashes.txt", "%%%% HASHDEEP-1.0\n%%%% size,md5,sha256,filename\n## x\n12," + kMd5 + "," + kSha256 +
                           ",./a,b\nx," + kMd5 + "," + kSha256 + ",./c\n3," + kMd5 + "," + kSha256 + ",d\n"},
    };
    for (const auto& t : texts) {
        const std::string whole = Shown(ParseSumList(t[1], t[0]));
        ASSERT_NE(std::string::npos, whole.find(" bad: ")) << whole;
        for (size_t piece = 1; piece <= t[1].size(); ++piece) {
            SumListReader reader(t[0]);
            for (size_t at = 0; at < t[1].size(); at += piece)
                ASSERT_TRUE(reader.Add(t[1].data() + at, std::min(piece, t[1].size() - at)));
            ASSERT_EQ(whole, Shown(reader.Finish())) << t[0] << " in pieces of " << piece;
        }
    }
}

// A line of a megabyte, over many pieces, is one line; the bytes a reader
// may take end where it is told, and a piece beyond them is not taken.
TEST(SumList, ALongLineAndTheEndOfWhatIsTaken) {
    const std::string name(1 << 20, 'n');
    const std::string text = kSha256 + "  " + name + "\n" + kSha256 + "  short\n";
    SumListReader reader("list", "", text.size() + 3);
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
