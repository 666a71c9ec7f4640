// Host directories read ahead of the walk: a disc read ahead lists exactly
// what a disc read on demand lists, whatever order the walk takes, damage
// and all, and a reader that is ahead, or stopped midway, lets the disc go.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/discs/host_tree/host_disc.h"
#include "platform/discs/host_tree/host_reader.h"
#include "tests/scratched_mount.h"
#include "tests/test_support.h"

namespace {

struct TempTree {
    std::string root;
    TempTree() {
        char tmpl[] = "/tmp/kormilan-reader-XXXXXX";
        if (mkdtemp(tmpl)) root = tmpl;
    }
    ~TempTree() {
        const std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
    }
    void Dir(const std::string& rel) { ASSERT_EQ(0, mkdir((root + "/" + rel).c_str(), 0755)); }
    void File(const std::string& rel, size_t bytes) {
        FILE* f = fopen((root + "/" + rel).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        for (size_t i = 0; i < bytes; ++i) fputc('a' + (int)(i % 26), f);
        fclose(f);
    }
    void Link(const std::string& target, const std::string& rel) {
        ASSERT_EQ(0, symlink(target.c_str(), (root + "/" + rel).c_str()));
    }
};

// More directories than the reader may hold ahead, several levels deep, with
// what a listing must get right: long names that clash, hidden entries,
// links (to the root of the host, to the tree itself), a FIFO, empty
// directories.
void MakeTree(TempTree& t) {
    for (int d = 0; d < 90; ++d) {
        const std::string top = "Directory number " + std::to_string(d);
        t.Dir(top);
        t.File(top + "/a.txt", (size_t)d);
        if (d % 3 == 0) {
            t.Dir(top + "/deeper");
            t.Dir(top + "/deeper/empty");
            t.File(top + "/deeper/LongFileName.data", 5);
            t.File(top + "/deeper/longfilename.dat2", 6);
        }
    }
    t.File(".hidden", 1);
    t.Link("/", "to-root");
    t.Link(".", "loop");
    ASSERT_EQ(0, mkfifo((t.root + "/pipe").c_str(), 0644));
}

using Order = std::function<int32_t(std::deque<int32_t>&)>;
int32_t Oldest(std::deque<int32_t>& q) {
    int32_t n = q.front();
    q.pop_front();
    return n;
}
int32_t Newest(std::deque<int32_t>& q) {
    int32_t n = q.back();
    q.pop_back();
    return n;
}

// Every node the walk lists, as a line, in the order the walk lists them.
std::vector<std::string> Walk(HostDisc& disc, const Order& next) {
    std::vector<std::string> lines;
    std::deque<int32_t> todo = {0};
    while (!todo.empty()) {
        const int32_t dir = next(todo);
        const std::vector<int32_t> children = disc.Children(dir);
        lines.push_back(disc.PathOf(dir) + "\\ error " +
                        std::to_string(disc.Nodes()[dir].listError));
        for (int32_t c : children) {
            const DiscNode& n = disc.Nodes()[c];
            lines.push_back(n.name + " " + std::to_string(n.attr) + " " + std::to_string(n.size) +
                            " " + std::to_string(n.time) + " " + std::to_string(n.date) + " " +
                            disc.HostPath(c).substr(disc.HostPath(0).size()) + " unexamined " +
                            std::to_string(disc.ExamineError(c)));
            if (n.IsDir()) todo.push_back(c);
        }
    }
    for (const DiscNote& n : disc.Notes())
        lines.push_back("note " + std::to_string((int)n.kind) + " " + std::to_string(n.node) + " " +
                        std::to_string(n.error));
    return lines;
}

std::vector<std::string> WalkDrive(const std::string& root, bool readAhead, const Order& next) {
    std::unique_ptr<HostDisc> disc = OpenHostDisc(root, HostMedium::Cdrom, readAhead);
    if (!disc) {
        ADD_FAILURE() << root << " is no directory";
        return {};
    }
    EXPECT_EQ(readAhead, disc->ReadsAhead());
    return Walk(*disc, next);
}

TEST(HostReader, ReadingAheadListsWhatReadingOnDemandLists) {
    TempTree t;
    MakeTree(t);
    const std::vector<std::string> onDemand = WalkDrive(t.root, false, Oldest);
    ASSERT_GT(onDemand.size(), 300u);
    EXPECT_EQ(onDemand, WalkDrive(t.root, true, Oldest));   // breadth first, as the program
    // Depth first: the reader is mostly not where the walk is, and the walk
    // reads for itself.
    EXPECT_EQ(WalkDrive(t.root, false, Newest), WalkDrive(t.root, true, Newest));
}

// A tree whose entries cannot be examined, and whose listings break off or
// fail, as a kernel mount of a scratched disc gives them (tests/scratched_fs).
TEST(HostReader, ReadingAheadListsWhatReadingOnDemandListsOnAScratchedDisc) {
    ScratchedMount mount(KORMILAN_SCRATCHED_FS);
    if (!mount.Mounted()) GTEST_SKIP() << mount.WhyNot();
    const std::vector<std::string> onDemand = WalkDrive(mount.Root(), false, Oldest);
    // Every kind of damage is in it: the comparison is not of clean trees.
    for (DiscNoteKind kind : {DiscNoteKind::Examine, DiscNoteKind::List, DiscNoteKind::ListCut}) {
        const std::string note = "note " + std::to_string((int)kind) + " ";
        EXPECT_TRUE(std::any_of(onDemand.begin(), onDemand.end(),
                                [&](const std::string& l) { return l.compare(0, note.size(), note) == 0; }))
            << note;
    }
    EXPECT_EQ(onDemand, WalkDrive(mount.Root(), true, Oldest));
    EXPECT_EQ(WalkDrive(mount.Root(), false, Newest), WalkDrive(mount.Root(), true, Newest));
}

// A directory that may be read but not searched: its entries cannot be
// examined (as the unprivileged user; the superuser may search anything).
TEST(HostReader, ReadingAheadListsWhatReadingOnDemandListsWhereEntriesCannotBeExamined) {
    if (const std::string why = WhyNobodyCannotBeHad(); !why.empty()) GTEST_SKIP() << why;
    TempTree t;
    MakeTree(t);
    ASSERT_EQ(0, chmod(t.root.c_str(), 0755));
    t.Dir("locked");
    t.Dir("locked/sub");
    t.File("locked/sub/x.txt", 3);
    t.File("locked/y.txt", 4);
    ASSERT_EQ(0, chmod((t.root + "/locked").c_str(), 0444));
    const std::vector<std::string> lines = LinesAsNobody([&] {
        std::vector<std::string> both = WalkDrive(t.root, false, Oldest);
        both.push_back("-- read ahead --");
        for (const std::string& l : WalkDrive(t.root, true, Oldest)) both.push_back(l);
        return both;
    });
    ASSERT_EQ(0, chmod((t.root + "/locked").c_str(), 0755));
    const auto middle = std::find(lines.begin(), lines.end(), "-- read ahead --");
    ASSERT_NE(lines.end(), middle) << lines.front();
    const std::vector<std::string> onDemand(lines.begin(), middle), readAhead(middle + 1, lines.end());
    EXPECT_EQ(onDemand, readAhead);
    const std::string examined = "note " + std::to_string((int)DiscNoteKind::Examine) + " ";
    EXPECT_EQ(2, std::count_if(onDemand.begin(), onDemand.end(), [&](const std::string& l) {
                  return l.compare(0, examined.size(), examined) == 0;
              }));
}

TEST(HostReader, ADiscReadAheadGoesAtAnyPoint) {
    TempTree t;
    MakeTree(t);
    for (int listings : {0, 1, 2, 40}) {
        SCOPED_TRACE(listings);
        std::unique_ptr<HostDisc> disc = OpenHostDisc(t.root, HostMedium::Cdrom, true);
        ASSERT_NE(nullptr, disc);
        ASSERT_TRUE(disc->ReadsAhead());
        std::deque<int32_t> todo = {0};
        for (int i = 0; i < listings && !todo.empty(); ++i)
            for (int32_t c : disc->Children(Oldest(todo)))
                if (disc->Nodes()[c].IsDir()) todo.push_back(c);
        // The reader is ahead, waiting for room, or still reading: the
        // disc goes (and the test ends) all the same.
        disc.reset();
    }
}

TEST(HostReader, ReadsOnlyWhatIsBelowTheRootAndNeverALink) {
    TempTree t;
    MakeTree(t);
    const HostListing root = ReadHostDirectory(t.root);
    ASSERT_EQ(0, root.error);
    std::vector<std::string> names;
    for (const HostEntry& e : root.entries)
        if (!e.isDir) names.push_back(e.host + (e.isLink ? " link" : "") + " " + std::to_string(e.size));
    EXPECT_EQ((std::vector<std::string>{".hidden 1", "loop link 0", "to-root link 0"}), names);
    EXPECT_EQ(ENOENT, ReadHostDirectory(t.root + "/absent").error);
    // "loop" leads to the tree itself: followed, it would list.
    const int loop = ReadHostDirectory(t.root + "/loop").error;
    EXPECT_TRUE(loop == ELOOP || loop == ENOTDIR) << loop;
    EXPECT_EQ(ENOTDIR, ReadHostDirectory(t.root + "/.hidden").error);
}

}  // namespace
