// Host trees with damage of their own, as the emulated PC's DOS answers
// them: an entry whose stat fails stays in its directory as a failure of
// that entry alone, a listing that breaks off keeps what came before, and
// every other entry lists, opens and reads as before. On a directory that
// may be read but not searched (its entries cannot be examined), and on the
// scratched FUSE tree, which answers as a kernel mount of a scratched disc.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/discs/host_tree/host_disc.h"
#include "platform/emu/emu_pc.h"
#include "tests/scratched_mount.h"
#include "tests/test_support.h"

namespace {

std::string KindName(DiscNoteKind kind) {
    switch (kind) {
    case DiscNoteKind::List: return "list";
    case DiscNoteKind::ListCut: return "list-cut";
    case DiscNoteKind::Examine: return "examine";
    case DiscNoteKind::Open: return "open";
    case DiscNoteKind::Read: return "read";
    default: return "other " + std::to_string((int)kind);
    }
}

// The disc's notes as "kind DOS-path errno", sorted.
std::vector<std::string> NoteLines(const DiscSource& disc) {
    std::vector<std::string> lines;
    for (const DiscNote& n : disc.Notes())
        lines.push_back(KindName(n.kind) + " " + disc.PathOf(n.node) + " " +
                        std::to_string(n.error));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What a search of dir\*.* finds ("NAME attr size"), or "#error".
std::vector<std::string> Listing(EmuPc& pc, const std::string& dir) {
    std::vector<std::string> lines;
    EmuCall(pc, [&] {
        FindRecord r;
        DosSetDta(&r);
        uint16_t e = DosFindFirst((dir + "\\*.*").c_str(), kAttrDirectory | kAttrHidden);
        for (; !e; e = DosFindNext())
            lines.push_back(std::string(r.name) + " " + std::to_string(r.attr) + " " +
                            std::to_string(r.size));
        if (lines.empty()) lines.push_back("#" + std::to_string(e));
    });
    return lines;
}

uint16_t OpenError(EmuPc& pc, const std::string& path) {
    uint16_t error = 0;
    EmuCall(pc, [&] {
        uint16_t h = 0;
        error = DosOpen(path.c_str(), 0, &h);
        if (!error) DosClose(h);
    });
    return error;
}

// The log of a run of the program, its lines without CR LF.
std::vector<std::string> LogOf(EmuPc& pc) {
    std::vector<std::string> lines;
    const std::string log = pc.FileBytes("C:\\KORMILAN.LOG");
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    return lines;
}

struct SearchLockedTree : ::testing::Test {
    std::string root;
    void Put(const std::string& rel, const std::string& bytes) { PutHostFile(root + "/" + rel, bytes); }
    // LOCKED may be read, not searched: its names are known, nothing else.
    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-damage-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        ASSERT_EQ(0, chmod(root.c_str(), 0755));
        ASSERT_EQ(0, mkdir((root + "/locked").c_str(), 0755));
        ASSERT_EQ(0, mkdir((root + "/locked/sub").c_str(), 0755));
        Put("a.txt", "alpha");
        Put("z.txt", "zed");
        Put("locked/file.txt", "payload");
        Put("locked/sub/x.txt", "xx");
        ASSERT_EQ(0, mkfifo((root + "/locked/pipe").c_str(), 0644));
        ASSERT_EQ(0, symlink("file.txt", (root + "/locked/link").c_str()));
        ASSERT_EQ(0, chmod((root + "/locked").c_str(), 0444));
    }
    void TearDown() override {
        chmod((root + "/locked").c_str(), 0755);
        const std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }
};

TEST_F(SearchLockedTree, EachEntryThatCannotBeExaminedFailsAloneWhereTheProgramMeetsIt) {
    if (const std::string why = WhyNobodyCannotBeHad(); !why.empty()) GTEST_SKIP() << why;
    const std::vector<std::string> got = LinesAsNobody([&] {
        std::vector<std::string> lines;
        EmuPc pc;
        if (!pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(root, HostMedium::Cdrom)))
            return std::vector<std::string>{"no drive"};
        for (const std::string& dir : {"D:", "D:\\LOCKED", "D:\\LOCKED\\SUB"})
            for (const std::string& l : Listing(pc, dir)) lines.push_back(dir + " " + l);
        for (const std::string& file : {"D:\\A.TXT", "D:\\LOCKED\\FILE.TXT", "D:\\LOCKED\\LINK"})
            lines.push_back("open " + file + " " + std::to_string(OpenError(pc, file)));
        uint16_t chdir = 0;
        EmuCall(pc, [&] { chdir = DosChangeDirectory("D:\\LOCKED\\SUB"); });
        lines.push_back("chdir D:\\LOCKED\\SUB " + std::to_string(chdir));
        for (const std::string& n : NoteLines(*pc.Disc('D'))) lines.push_back("note " + n);

        // The whole program at level 1 on a fresh PC.
        EmuPc run;
        run.Drive('C', EmuDriveKind::Fixed);
        run.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(root, HostMedium::Cdrom));
        lines.push_back("exit " + std::to_string(EmuRun(run, " D: /1")));
        for (const std::string& l : LogOf(run)) lines.push_back("log " + l);
        return lines;
    });
    const std::string eacces = std::to_string(EACCES);
    // The FIFO is left out as ever; the link, unexamined, is a file like any.
    const std::vector<std::string> want = {
        "D: A.TXT 1 5",
        "D: LOCKED 16 0",
        "D: Z.TXT 1 3",
        "D:\\LOCKED . 16 0",
        "D:\\LOCKED .. 16 0",
        "D:\\LOCKED FILE.TXT 1 1",
        "D:\\LOCKED LINK 1 1",
        "D:\\LOCKED SUB 16 0",
        "D:\\LOCKED\\SUB #18",   // as an unreadable CD-ROM directory: not even "."
        "open D:\\A.TXT 0",
        "open D:\\LOCKED\\FILE.TXT 5",
        "open D:\\LOCKED\\LINK 5",
        "chdir D:\\LOCKED\\SUB 0",
        "note examine LOCKED\\FILE.TXT " + eacces,
        "note examine LOCKED\\LINK " + eacces,
        "note examine LOCKED\\SUB " + eacces,
        "exit 0",
        "log Open error : D:\\LOCKED\\FILE.TXT",
        "log Open error : D:\\LOCKED\\LINK",
        "log Directory read error : D:\\LOCKED\\SUB\\",
    };
    EXPECT_EQ(want, got);
}

// On a kernel-style mount of a scratched disc (tests/scratched_fs lists what
// it serves).
TEST(ScratchedTree, DosAnswersForEachDamagedEntryAndOnlyForIt) {
    ScratchedMount mount(KORMILAN_SCRATCHED_FS);
    if (!mount.Mounted()) GTEST_SKIP() << mount.WhyNot();
    EmuPc pc;
    ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(mount.Root(), HostMedium::Cdrom)));
    struct Dir { const char* path; std::vector<std::string> want; };
    const Dir dirs[] = {
        {"D:", {"DATA 16 0", "GAMES 16 0", "MUSIC 16 0", "README.TXT 1 1500", "SETUP.EXE 1 600000"}},
        // LEVELS is listed with an unknown type: a file; MAPS as a directory.
        {"D:\\GAMES", {". 16 0", ".. 16 0", "INTRO.DAT 1 4096", "LEVELS 1 1", "MAPS 16 0",
                       "PLAY.EXE 1 5000", "SAVE 16 0"}},
        {"D:\\GAMES\\MAPS", {"#18"}},
        {"D:\\GAMES\\SAVE", {". 16 0", ".. 16 0", "SLOT1.DAT 1 700", "SLOT2.DAT 1 0"}},
        {"D:\\DATA", {". 16 0", ".. 16 0", "BADSTAT.BIN 1 1", "BROKEN 16 0", "GOOD.DAT 1 3000",
                      "LOCKED.BIN 1 2500", "TORN.BIN 1 20000"}},
        {"D:\\DATA\\BROKEN", {"#18"}},
        // Cut after TRACK05, TRACK01 and TRACK03: those, in listing order.
        {"D:\\MUSIC", {". 16 0", ".. 16 0", "TRACK01.WAV 1 9001", "TRACK03.WAV 1 9002",
                       "TRACK05.WAV 1 9000"}},
    };
    for (const Dir& d : dirs) EXPECT_EQ(d.want, Listing(pc, d.path)) << d.path;

    struct Open { const char* path; uint16_t error; };
    const Open opens[] = {
        {"D:\\GAMES\\LEVELS", 5}, {"D:\\DATA\\BADSTAT.BIN", 5}, {"D:\\DATA\\LOCKED.BIN", 5},
        {"D:\\DATA\\GOOD.DAT", 0}, {"D:\\MUSIC\\TRACK03.WAV", 0}, {"D:\\MUSIC\\TRACK02.WAV", 2},
    };
    for (const Open& o : opens) EXPECT_EQ(o.error, OpenError(pc, o.path)) << o.path;

    // The torn file: its first block reads, a read past it fails as a bad
    // sector of a CD-ROM drive does.
    std::vector<uint16_t> reads;
    EmuCall(pc, [&] {
        uint16_t h = 0, got = 0;
        ASSERT_EQ(0, DosOpen("D:\\DATA\\TORN.BIN", 0, &h));
        FarBlock b = HeapAllocate(32768);
        reads.push_back(DosRead(h, b, 1024, &got));
        reads.push_back(got);
        reads.push_back(DosRead(h, b, 32768, &got));
        DosClose(h);
        HeapRelease(b);
    });
    EXPECT_EQ((std::vector<uint16_t>{0, 1024, 21}), reads);

    const std::string eio = std::to_string(EIO);
    EXPECT_EQ((std::vector<std::string>{
                  "examine DATA\\BADSTAT.BIN " + eio, "examine GAMES\\LEVELS " + eio,
                  "examine GAMES\\MAPS " + eio, "list DATA\\BROKEN " + eio,
                  "list-cut MUSIC " + eio, "open DATA\\LOCKED.BIN " + eio,
                  "read DATA\\TORN.BIN " + eio}),
              NoteLines(*pc.Disc('D')));
    // What could not be examined is not asked for again: the opens above
    // were answered without the host.
    const std::vector<std::string> accesses = mount.Accesses();
    for (const char* path : {"/GAMES/LEVELS", "/DATA/BADSTAT.BIN"})
        EXPECT_EQ(1, std::count(accesses.begin(), accesses.end(), std::string("getattr ") + path))
            << path;
}

}  // namespace
