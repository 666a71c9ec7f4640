// GNU ddrescue mapfiles: the blocks read as ddrescue writes them, what is
// unreadable, a malformed mapfile named by its line, and only a regular file
// within bounds read at all.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/mapfile.h"
#include "tests/scratch_dir.h"

namespace {

TEST(MapfileFormat, BlocksNotFinishedAndEverythingOutsideAreUnreadable) {
    Mapfile m;
    std::string error;
    ASSERT_TRUE(ParseMapfile("# Mapfile. Created by GNU ddrescue\n"
                                "# current_pos  current_status  current_pass\n"
                                "0x00120000     ?               1\n"
                                "#      pos        size  status\n"
                                "0x00001000  0x00001000  +\n"
                                "0x00002000  0x00000200  -   # a comment after a blank\n"
                                "8704        0x00000E00  +\n"   // decimal 2200h
                                "030000      0x00001000  *\n"   // octal 3000h
                                "0x00004000  0x00002000  +\n",
                                &m, &error))
        << error;
    const std::vector<std::pair<uint64_t, uint64_t>> bad = {
        {0, 0x1000}, {0x2000, 0x2200}, {0x3000, 0x4000}, {0x6000, ~(uint64_t)0}};
    EXPECT_EQ(bad, m.bad);
    EXPECT_TRUE(m.AnyBad(0xFFF, 0x1000));
    EXPECT_FALSE(m.AnyBad(0x1000, 0x2000));
    EXPECT_TRUE(m.AnyBad(0x1FFF, 0x2001));
    EXPECT_FALSE(m.AnyBad(0x2200, 0x3000));
    EXPECT_TRUE(m.AnyBad(0x2FFF, 0x3001));
    EXPECT_FALSE(m.AnyBad(0x4000, 0x6000));
    EXPECT_TRUE(m.AnyBad(0x5800, 0x6800));

    // A status line of ddrescue before 1.20 has no pass; no block at all
    // leaves nothing readable.
    ASSERT_TRUE(ParseMapfile("0 +\n", &m, &error)) << error;
    EXPECT_TRUE(m.AnyBad(0, 1));
}

TEST(MapfileFormat, AMalformedOneNamesItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "line 1: no status line"},
        {"0 + 1\n0 0x800 +\n0x1000 0x800 +\n", "line 3: a gap before the block"},
        {"0 + 1\n\n0 0x1000 +\n0x800 0x800 -\n", "line 4: the block overlaps the one before"},
        {"0 Q 1\n", "line 1: unknown status 'Q' (one of ?*/-FG+)"},
        {"0 + 1\n0 0x800 F\n", "line 2: unknown block status 'F' (one of ?*/-+)"},
        {"0 + 1\n0 0x800\n", "line 2: expected a block \"pos size status\""},
        {"0 + 1\n0 0x8g0 +\n", "line 2: expected a block \"pos size status\""},
        {"0 + 01\n", "line 1: the pass '01' is not a positive decimal number"},
    };
    for (const auto& c : cases) {
        Mapfile m;
        std::string error;
        EXPECT_FALSE(ParseMapfile(c.first, &m, &error)) << c.first;
        EXPECT_EQ(c.second, error) << c.first;
    }
}

// What is not a mapfile is refused at once, before a byte of it is parsed,
// named for what it is: a device that never ends, a FIFO that would block,
// a directory; then a line or a file past the bounds.
TEST(MapfileFormat, OnlyARegularFileWithinBoundsIsRead) {
    const ScratchDir scratch("kormilan-map");
    ASSERT_FALSE(scratch.path.empty());
    const std::string dir = scratch.path;
    ASSERT_EQ(0, mkfifo((dir + "/fifo.map").c_str(), 0600));
    FILE* f = fopen((dir + "/long.map").c_str(), "w");
    fprintf(f, "0 +\n0 %s +\n", std::string(5000, '1').c_str());
    fclose(f);
    f = fopen((dir + "/good.map").c_str(), "w");
    fprintf(f, "# rescued\n0x0 + 1\n0 0x1000 +\n0x1000 0x800 -");   // no line end at the end
    fclose(f);
    f = fopen((dir + "/huge.map").c_str(), "w");
    fclose(f);
    ASSERT_EQ(0, truncate((dir + "/huge.map").c_str(), (off_t)kMapfileMaxBytes + 1));
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero is a character device"},
        {dir + "/fifo.map", dir + "/fifo.map is a FIFO"},
        {dir, dir + " is a directory"},
        {dir + "/long.map", dir + "/long.map: line 2: longer than 4096 characters"},
        {dir + "/huge.map", dir + "/huge.map: larger than 1024 MiB: not a mapfile"},
        {dir + "/none.map", "cannot read " + dir + "/none.map: No such file or directory"},
    };
    for (const auto& c : cases) {
        Mapfile m;
        std::string error;
        EXPECT_FALSE(LoadMapfile(c.first, &m, &error)) << c.first;
        EXPECT_EQ(c.second, error);
    }
    Mapfile m;
    std::string error;
    ASSERT_TRUE(LoadMapfile(dir + "/good.map", &m, &error)) << error;
    EXPECT_FALSE(m.AnyBad(0, 0x1000));
    EXPECT_TRUE(m.AnyBad(0x1000, 0x1001));
}

}  // namespace
