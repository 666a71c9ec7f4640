// The directory scan on its own: counts, the walk's order, speed-test
// candidates, Esc, the table's limits and the volume label.
#include <string>

#include "platform/emu/emu_pc.h"
#include "run/directory_scan.h"
#include "run/run_state.h"
#include "services/format.h"
#include "tests/scenario_support.h"

namespace {

std::string Str(const Text& t) { return std::string(t.text, t.len); }

// The run state as the run sequence and the command line leave it for the
// scan, drive D: under test; then the scan.
int Scan(EmuPc& pc) {
    return EmuCall(pc, [] {
        ClearRunStorage();
        DirTable = HeapAllocate(DirTableBytes);
        DirCount = 1;
        SpeedFileCount = 1;
        VolumeName = MakeText("\0No Name");
        DriveRoot = MakeText("D:\\");
        DirEntry root;
        TextSet(root, DriveRoot);
        SetDirTableEntry(1, root);
        ScanDirectoryTree();
    });
}

std::vector<std::string> Table(EmuPc& pc) {
    std::vector<std::string> entries;
    EmuCall(pc, [&entries] {
        for (uint16_t n = 1; n <= DirCount; ++n) {
            const DirEntry e = DirTableEntry(n);
            entries.push_back(std::string(e.text, e.len));
        }
    });
    return entries;
}

// A root that yields nothing, whether empty or unreadable as a real CD-ROM
// drive answers it, or whose search breaks down: nothing is counted, but
// the status says the disc was not read as a good one.
TEST(DirectoryScan, RootThatYieldsNothingIsNeverAGoodDisc) {
    struct Case {
        const char* name;
        int fault;   // 0 none (empty disc), 1 unreadable root, 2 no disc, 3 search error
        const char* status;
    } cases[] = {
        {"empty", 0, "No entries found"},
        {"unreadable root", 1, "No entries found"},
        {"no disc", 2, "Incomplete"},
        {"search error", 3, "Incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuPc pc;
        MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom);
        if (c.fault) d.File("A.TXT", 10).Label("DISC");
        if (c.fault == 1) pc.InjectUnreadableDir('D', "D:\\");
        if (c.fault == 2) pc.InjectNoDisc('D');
        if (c.fault == 3) pc.InjectError('D', "D:\\", EmuFaultKind::Find, 5);
        ASSERT_EQ(kEmuReturned, Scan(pc));
        EXPECT_EQ(1, DirCount);
        EXPECT_EQ(0, RootDirCount);
        EXPECT_EQ(0, FileCount);
        EXPECT_EQ(0u, TotalSize);
        EXPECT_TRUE(IsBlank(SpeedFiles[0]));
        EXPECT_EQ(0, pc.FindOnRow(7, "No Name")) << "no refresh during the walk";
        EXPECT_EQ(c.status, Str(StatusText));
        // The label comes from the volume descriptor, which an unreadable
        // root extent does not hide.
        EXPECT_EQ(c.fault == 1 ? std::string("DISC") : std::string("\0No Name", 8), Str(VolumeName));
    }
}

TEST(DirectoryScan, WalksBreadthFirstAndCountsEveryFileDosReturns) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom)
        .Dir("B")
        .File("B\\IN.TXT", 5)
        .Dir("B\\DEEP", kAttrHidden)
        .File("B\\DEEP\\Z.BIN", 7, kAttrHidden | kAttrReadOnly)
        .Dir("A")
        .File("A\\EMPTY.TXT", 0)
        .File("A\\SYS.COM", 100, kAttrSystem)   // not returned with mask 13h
        .File("ROOT.TXT", 11);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ((std::vector<std::string>{"D:\\", "D:\\B\\", "D:\\A\\", "D:\\B\\DEEP\\"}), Table(pc));
    EXPECT_EQ(4, DirCount);
    EXPECT_EQ(2, RootDirCount);
    EXPECT_EQ(4, FileCount);
    EXPECT_EQ(23u, TotalSize);
    EXPECT_EQ("D:\\B\\DEEP\\Z.BIN", Str(ActivityLine));
    EXPECT_EQ(DirCount, DirIndex);
    EXPECT_FALSE(UserAbort);
}

TEST(DirectoryScan, SpeedCandidatesAreAbove500000TakenUnsigned) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom)
        .File("EXACT.BIN", 500000)
        .File("ABOVE.BIN", 500001)
        .File("TWOGIG.BIN", 0x80000000u)
        .File("MAX.BIN", 0xFFFFFFFFu);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ("D:\\ABOVE.BIN", Str(SpeedFiles[0]));
    EXPECT_EQ("D:\\TWOGIG.BIN", Str(SpeedFiles[1]));
    EXPECT_EQ("D:\\MAX.BIN", Str(SpeedFiles[2]));
    EXPECT_TRUE(IsBlank(SpeedFiles[3]));
    EXPECT_EQ(4, SpeedFileCount);
    // 500000 + 500001 + 2^31 + (2^32 - 1) passes 4 GiB: the total stays at
    // the largest 32-bit value instead of wrapping round.
    EXPECT_EQ(0xFFFFFFFFu, TotalSize);
    EXPECT_EQ(4, FileCount);
}

TEST(DirectoryScan, TwelveCandidatesLeaveTheTwelfthInSlotTen) {
    EmuPc pc;
    MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom);
    for (int i = 1; i <= 12; ++i) d.File("BIG" + std::to_string(i) + ".BIN", 600000);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ("D:\\BIG" + std::to_string(i) + ".BIN", Str(SpeedFiles[i - 1]));
    EXPECT_EQ("D:\\BIG12.BIN", Str(SpeedFiles[9]));
    EXPECT_EQ(10, SpeedFileCount);
}

struct EscCase {
    const char* name;
    const char* keys;
    bool seen;
};
PRINT_CASE_AS(EscCase, name)

class ScanKeys : public ::testing::TestWithParam<EscCase> {};

TEST_P(ScanKeys, EscAnywhereInTheBufferStopsTheWalkAfterItsEntry) {
    const EscCase& c = GetParam();
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("ONE.TXT", 1).Dir("SUB").File("SUB\\TWO.TXT", 2);
    pc.TypeKeys(c.keys);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ(c.seen, UserAbort);
    if (c.seen) {
        // ONE.TXT, the first entry, is counted in full; SUB is never listed.
        EXPECT_EQ("Terminated", Str(StatusText));
        EXPECT_EQ(1, FileCount);
        EXPECT_EQ(1, DirCount);
        EXPECT_EQ(DirCount, DirIndex);
        EXPECT_NE(0, pc.FindOnRow(12, "Terminated"));
    } else {
        EXPECT_EQ(2, FileCount);
        EXPECT_EQ(2, DirCount);
    }
    EXPECT_EQ(std::string(c.keys).size(), pc.WaitingKeys().size()) << "keys stay waiting";
}

INSTANTIATE_TEST_SUITE_P(Keys, ScanKeys,
                         ::testing::Values(EscCase{"Esc", "\x1b", true},
                                           EscCase{"OtherKeyBeforeEsc", "a\x1b", true},
                                           EscCase{"NoKey", "", false}),
                         [](const ::testing::TestParamInfo<EscCase>& i) {
                             return std::string(i.param.name);
                         });

// 13 directories in the root, 72 below each, and `extra` more below the
// last: 949 + extra sub-directories.
void ManyDirs(MemoryDisc& d, int extra) {
    for (int a = 0; a < 13; ++a)
        for (int b = 0; b < 72 + (a == 12 ? extra : 0); ++b) {
            char name[16];
            snprintf(name, sizeof name, "D%02d\\S%02d", a, b);
            d.Dir(name);
        }
}

TEST(DirectoryScan, NineHundredFiftyDirectoriesFitTheTable) {
    EmuPc pc;
    ManyDirs(pc.Drive('D', EmuDriveKind::Cdrom), 0);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ(950, DirCount);
    EXPECT_EQ("D:\\D12\\S71\\", Table(pc).back());
    EXPECT_EQ("", Str(StatusText));
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

TEST(DirectoryScan, DirectoriesPastTheTableAreLeftOutAndReported) {
    EmuPc pc;
    MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom);
    ManyDirs(d, 3);
    d.File("D12\\S72\\LOST.TXT", 5);          // in a directory the table cannot hold
    d.File("D12\\S71\\LAST.TXT", 4);          // in the 950th
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ(950, DirCount);
    EXPECT_EQ(13, RootDirCount);
    EXPECT_EQ(1, FileCount);
    EXPECT_EQ(4u, TotalSize);
    EXPECT_EQ("Incomplete", Str(StatusText));
    EXPECT_EQ(950, DirIndex) << "the walk goes on over what the table holds";
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
}

// Six levels of eight-character names make a 57-character entry.
const std::string kSix = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";

TEST(DirectoryScan, PathOf67CharactersFitsOneOf68IsSkipped) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom)
        .Dir(kSix + "\\ABCDEFG.H")                 // D:\...\ABCDEFG.H\ is 67
        .File(kSix + "\\ABCDEFG.H\\IN.TXT", 1)
        .Dir(kSix + "\\ABCDEFG.HI")                // 68: no entry can hold it
        .File(kSix + "\\ABCDEFG.HI\\OUT.TXT", 1)
        .File(kSix + "\\ABCDEFG.TXT", 1);          // a file of the parent
    ASSERT_EQ(kEmuReturned, Scan(pc));
    const std::vector<std::string> table = Table(pc);
    ASSERT_EQ(8u, table.size());
    EXPECT_EQ("D:\\" + kSix + "\\ABCDEFG.H\\", table.back());
    EXPECT_EQ(67u, table.back().size());
    EXPECT_EQ(2, FileCount) << "IN.TXT and the parent's ABCDEFG.TXT, each once";
    EXPECT_EQ("Incomplete", Str(StatusText));
}

TEST(DirectoryScan, EscAfterAnIncompleteTreeStillSaysTerminated) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).Dir(kSix + "\\ABCDEFG.HI").File(kSix + "\\LAST.TXT", 1);
    pc.KeysWhenText("Incomplete", "\x1b");
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_TRUE(UserAbort);
    EXPECT_EQ("Terminated", Str(StatusText));
    EXPECT_NE(0, pc.FindOnRow(12, "Terminated")) << pc.RowText(12);
}

struct LabelCase {
    const char* name;
    const char* label;     // nullptr: none
    std::string shown;     // VolumeName afterwards
};
PRINT_CASE_AS(LabelCase, name)

class VolumeLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(VolumeLabel, ComesFromTheRootsLabelEntry) {
    const LabelCase& c = GetParam();
    EmuPc pc;
    MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom);
    d.File("A.TXT", 3).Dir("SUB").File("SUB\\B.TXT", 4);
    if (c.label) d.Label(c.label);
    ASSERT_EQ(kEmuReturned, Scan(pc));
    EXPECT_EQ(c.shown, Str(VolumeName));
    // The walk's own search is untouched by the label search.
    EXPECT_EQ(2, FileCount);
    EXPECT_EQ(2, DirCount);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, VolumeLabel,
    ::testing::Values(LabelCase{"ElevenCharactersLoseTheDot", "SAMPLEDISC", "SAMPLEDISC"},
                      LabelCase{"FullEleven", "KORMILAN_CD", "KORMILAN_CD"},
                      LabelCase{"Short", "CD1", "CD1"},
                      LabelCase{"ExactlyEight", "EIGHTCHR", "EIGHTCHR"},
                      LabelCase{"None", nullptr, std::string("\0No Name", 8)}),
    [](const ::testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

}  // namespace
