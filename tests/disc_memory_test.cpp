// In-memory discs: their builders keep a tree, the pattern of files whose
// bytes are not given, and disc manifests.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/disc_manifest.h"
#include "platform/discs/source/memory_disc.h"

namespace {

// A disc's builders keep a tree: nothing below a file, and a name stays the
// kind of entry it was first made as.
TEST(MemoryDiscBuilders, NothingBelowAFileAndNoChangeOfKind) {
    MemoryDisc d;
    d.File("A.TXT", 5).Dir("SUB").File("SUB\\X.BIN", 7);
    const size_t nodes = d.Nodes().size();
    d.File("A.TXT\\B.TXT", 1).File("A.TXT\\DEEP\\C.TXT", "bytes").Dir("A.TXT\\NEW");
    d.Dir("SUB\\X.BIN").File("SUB", 3).File("SUB", "text");
    EXPECT_EQ(nodes, d.Nodes().size());
    EXPECT_FALSE(d.Nodes()[d.Find("A.TXT")].IsDir());
    EXPECT_EQ(5u, d.Nodes()[d.Find("A.TXT")].size);
    EXPECT_TRUE(d.Nodes()[d.Find("SUB")].IsDir());
    EXPECT_FALSE(d.Nodes()[d.Find("SUB\\X.BIN")].IsDir());
    EXPECT_EQ(-1, d.Find("A.TXT\\B.TXT"));
    // What may be made still is.
    d.File("SUB\\X.BIN", 9).Dir("SUB\\NEW\\DEEP");
    EXPECT_EQ(9u, d.Nodes()[d.Find("SUB\\X.BIN")].size);
    EXPECT_TRUE(d.Nodes()[d.Find("SUB\\NEW\\DEEP")].IsDir());
}

// The fast fill gives the pattern byte for byte: runs that start and end
// inside a 512-byte run, cross one or many, the 2^17 step and the wrap at 4 GiB.
TEST(DiscPattern, FillIsThePatternByteForByte) {
    struct Case { uint32_t offset, count; };
    const Case cases[] = {{0, 1},       {0, 512},         {1, 511},           {511, 2},
                          {300, 5000},  {131072 - 7, 20}, {0xFFFFFFFFu - 9, 10}, {0xFFFFFE00u, 512},
                          {12345, 32768}, {7, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.count + 1, 0xEE);
        DiscPatternFill(bytes.data(), c.offset, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(DiscPatternByte(c.offset + i), bytes[i]) << c.offset << "+" << i;
        EXPECT_EQ(0xEE, bytes[c.count]) << "nothing past the count";
    }
}

TEST(DiscManifest, LoadsADiscAndRejectsMalformedLines) {
    MemoryDisc d;
    std::string error;
    ASSERT_TRUE(LoadDiscManifest(d, "# a test disc\r\n"
                                    "L TEST DISC  \n"
                                    "D SUB\\DEEP h\n"
                                    "\n"
                                    "F SUB\\DATA.BIN 600000\n"
                                    "F big.bin 4294967295 rs\n"
                                    "T SUB/README.TXT two words\n",
                                    &error)) << error;
    EXPECT_EQ("TEST DISC", d.VolumeLabel());
    ASSERT_GE(d.Find("SUB\\DEEP"), 0);
    EXPECT_EQ(kAttrDirectory | kAttrHidden, d.Nodes()[d.Find("SUB\\DEEP")].attr);
    EXPECT_EQ(600000u, d.Nodes()[d.Find("SUB\\DATA.BIN")].size);
    EXPECT_EQ(kAttrReadOnly | kAttrSystem, d.Nodes()[d.Find("BIG.BIN")].attr);
    EXPECT_EQ(0xFFFFFFFFu, d.Nodes()[d.Find("BIG.BIN")].size);
    ASSERT_NE(nullptr, d.Content(d.Find("SUB\\README.TXT")));
    EXPECT_EQ("two words", *d.Content(d.Find("SUB\\README.TXT")));

    const char* bad[] = {"F A.BIN", "F A.BIN 12x", "F A.BIN 4294967296", "D SUB q", "X A", "L TOOLONGLABEL"};
    for (const char* line : bad) {
        std::string message;
        EXPECT_FALSE(LoadDiscManifest(d, line, &message)) << line;
        EXPECT_NE(std::string::npos, message.find("line 1")) << line;
    }
}

}  // namespace
