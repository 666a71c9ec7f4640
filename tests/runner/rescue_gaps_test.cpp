// What a rescue missed of an entry, from its extents and the mapfile's
// unrescued sectors: the sectors, the entry's bytes in them (its last
// sector holds only the rest of it), runs in the entry's order across its
// extents; and the words the reports and the map share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/facts/rescue_gaps.h"

namespace {

struct GapCase {
    const char* name;
    std::vector<DiscExtent> extents;
    SectorRuns unrescued;
    SectorRuns runs;
    uint64_t sectors, ofSectors, bytes;
};

TEST(RescueGaps, AnEntryLosesTheSectorsOfItsExtentsTheMapfileMarks) {
    const GapCase cases[] = {
        // 5,000 bytes from sector 100: sectors 100 to 102, the last of 904 bytes
        {"a middle sector", {{100, 5000}}, {{101, 102}}, {{101, 102}}, 1, 3, 2048},
        {"the last sector, and past it", {{100, 5000}}, {{102, 200}}, {{102, 103}}, 1, 3, 904},
        {"an area from before the entry into it", {{100, 5000}}, {{50, 101}}, {{100, 101}}, 1, 3, 2048},
        {"the whole entry", {{100, 5000}}, {{0, 1000}}, {{100, 103}}, 3, 3, 5000},
        {"areas beside it, none in it", {{100, 5000}}, {{90, 100}, {103, 110}}, {}, 0, 3, 0},
        {"two areas in it", {{100, 5000}}, {{100, 101}, {102, 103}}, {{100, 101}, {102, 103}}, 2, 3, 2048 + 904},
        // a multi-extent file: each extent's last sector holds its rest
        {"an area over two extents far apart",
         {{100, 4096}, {300, 3000}},
         {{101, 301}},
         {{101, 102}, {300, 301}},
         2, 4, 2048 + 2048},
        {"extents that follow each other on the disc, one run",
         {{100, 4096}, {102, 2048}},
         {{101, 103}},
         {{101, 103}},
         2, 3, 4096},
        {"a file of one byte", {{40, 1}}, {{40, 41}}, {{40, 41}}, 1, 1, 1},
        {"an empty file has no sector to lose", {}, {{0, 1000}}, {}, 0, 0, 0},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RescueGap gap = RescueGapOf(c.extents, c.unrescued);
        EXPECT_EQ(c.runs, gap.runs);
        EXPECT_EQ(c.sectors, gap.sectors);
        EXPECT_EQ(c.ofSectors, gap.ofSectors);
        EXPECT_EQ(c.bytes, gap.bytes);
        EXPECT_EQ(c.sectors > 0, gap.Any());
        EXPECT_EQ(gap.sectors, SectorsIn(gap.runs));
    }
}

// The words name a sector by its number, as the disc's notes do, the first
// three runs and how many more; the counts with their thousands marked.
TEST(RescueGaps, TheWordsNameTheRunsAndTheCounts) {
    const struct {
        SectorRuns runs;
        const char* words;
    } cases[] = {
        {{{7, 8}}, "sector 7"},
        {{{1024, 1074}}, "sectors 1024-1073"},
        {{{1, 2}, {4, 6}}, "sectors 1 and 4-5"},
        {{{1, 2}, {3, 4}, {5, 6}}, "sectors 1, 3 and 5"},
        {{{1, 2}, {3, 4}, {5, 6}, {7, 9}, {10, 11}}, "sectors 1, 3, 5 and 2 more runs"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.words, SectorRunsWords(c.runs));
    const RescueGap gap = RescueGapOf({{1000, 1400000}}, {{1024, 1074}});
    EXPECT_EQ("the mapfile marks sectors 1024-1073 unrescued: 50 of its 684 sectors, 102,400 bytes of it",
              RescueGapWords(gap));
}

}  // namespace
