// The node index that every disc source shares: lookups by directory and name
// find the first entry of a name, in any directory of a large tree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/source/memory_disc.h"

namespace {

// Names that differ only late, only in length or only in their directory,
// the lengths around the eight bytes the hash takes at a time among them.
std::vector<std::string> Names(int dir) {
    std::vector<std::string> names = {"A", "AB", "ABCDEFG", "ABCDEFGH", "ABCDEFGH.I",
                                      "ABCDEFGH.IJK", "ABCDEFGH.IJL", "ABCDEFGHIJKLMNOP",
                                      "ABCDEFGHIJKLMNOQ", ""};
    for (int k = 0; k < 30; ++k) names.push_back("F" + std::to_string(dir * 31 + k) + ".DAT");
    return names;
}

// A disc whose entries are added one by one, names again among them, as a
// kind's listing adds them.
struct EntryDisc : MemoryDisc {
    using DiscSource::AddNode;
};

TEST(DiscIndex, FindsTheFirstEntryOfEachNameInItsOwnDirectory) {
    EntryDisc disc;
    std::map<std::pair<int32_t, std::string>, int32_t> first;   // what a lookup must give
    std::vector<int32_t> dirs = {0};
    // 200 directories under the root and one level below, each holding the
    // same names, some of them twice: the table grows many times on the way.
    for (int d = 0; d < 200; ++d) {
        const int32_t parent = dirs[(size_t)d / 20];
        const std::string dirName = "D" + std::to_string(d);
        const int32_t id = disc.AddNode(parent, dirName, kAttrDirectory);
        first.emplace(std::make_pair(parent, dirName), id);
        dirs.push_back(id);
    }
    for (size_t d = 1; d < dirs.size(); ++d) {
        const std::vector<std::string> names = Names((int)d);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = pass; k < names.size(); k += 1 + pass) {   // every other one again
                const int32_t id = disc.AddNode(dirs[d], names[k], kAttrReadOnly);
                first.emplace(std::make_pair(dirs[d], names[k]), id);
            }
    }
    ASSERT_GT(disc.Nodes().size(), 10000u);
    for (const auto& e : first)
        ASSERT_EQ(e.second, disc.ChildNamed(e.first.first, e.first.second))
            << "directory " << e.first.first << " name '" << e.first.second << "'";

    // A name of another directory, or one that was never added, is not found.
    EXPECT_EQ(-1, disc.ChildNamed(dirs[5], "F" + std::to_string(6 * 31) + ".DAT"));
    EXPECT_EQ(-1, disc.ChildNamed(dirs[5], "ABCDEFGH.IJM"));
    EXPECT_EQ(-1, disc.ChildNamed(0, "A"));
    EXPECT_EQ(-1, disc.ChildNamed(dirs[7], "D7"));

    // Paths go through the same lookups; a second entry of a name keeps the
    // first one's place.
    const int32_t d21 = first.at(std::make_pair(dirs[1], std::string("D21")));
    EXPECT_EQ(d21, disc.Find("D0\\D21"));
    EXPECT_EQ(first.at(std::make_pair(d21, std::string("ABCDEFGH.IJK"))), disc.Find("D0\\D21\\ABCDEFGH.IJK"));
    EXPECT_EQ(-1, disc.Find("D21"));
    EXPECT_EQ(Names(22).size() + Names(22).size() / 2, disc.Nodes()[d21].children.size());
}

TEST(DiscIndex, TheBuildersFindWhatTheyAdded) {
    MemoryDisc disc;
    disc.Dir("SUB\\DEEP").File("SUB\\DEEP\\X.BIN", 10).File("sub\\y.txt", "bytes");
    disc.File("SUB\\DEEP\\X.BIN", 20);   // the same file again: its size changes, no new entry
    const int32_t sub = disc.Find("SUB");
    ASSERT_GE(sub, 0);
    EXPECT_EQ(2u, disc.Nodes()[sub].children.size());
    const int32_t x = disc.Find("sub\\deep\\x.bin");
    ASSERT_GE(x, 0);
    EXPECT_EQ(20u, disc.Nodes()[x].size);
    ASSERT_NE(nullptr, disc.Content(disc.Find("SUB\\Y.TXT")));
    EXPECT_EQ("bytes", *disc.Content(disc.Find("SUB\\Y.TXT")));
    EXPECT_EQ(-1, disc.Find("SUB\\X.BIN"));
}

}  // namespace
