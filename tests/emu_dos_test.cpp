// The emulated PC's DOS: directory search with DOS's attribute rules, current
// directories per drive, paths, files at their end, error codes, injected
// faults, the heap and the violations that end a run.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"

namespace {

// Runs small lambdas as the emulated program through EmuCall and checks from outside what the DOS,
// BIOS and heap calls answered. The fixture gives each test a fresh PC whose D: is a CD-ROM with a
// fixed set of entries and whose current drive is C:. Inside a lambda the Dos and Heap functions
// take no PC argument, so they act on the PC that EmuCall was given. Results travel out through
// locals captured by reference and are compared once the call is over, together with what the PC
// itself records: open handles, fault hits, allocations, violations. Tables of cases that need
// their own faults or end in a violation build a new EmuPc for each row, so that nothing carries
// over from the row before.
struct EmuDosTest : ::testing::Test {
    EmuPc pc;
    void SetUp() override {
        // The order of these calls is the order in which searches list the entries, and the
        // expected strings below depend on it. Dir("SUB\\DEEP") creates SUB on the way, so SUB
        // comes first in the root. A file given a number instead of text has that size and
        // generated content.
        pc.Drive('D', EmuDriveKind::Cdrom)
            .Label("MYDISC")
            .Dir("SUB\\DEEP")
            .File("A.TXT", "hello")
            .File("B.BIN", 600000)
            .File("HID.DAT", 10, kAttrHidden)
            .File("SYS.DAT", 5, kAttrSystem)
            .File("RO.TXT", "r", kAttrReadOnly)
            .Dir("HDIR", kAttrHidden)
            .File("SUB\\X.BIN", 70000);
        pc.SetCurrent('C');
    }
    // ASSERT_EQ leaves only the function it stands in, so when a run ends in a violation the test
    // is marked as failed but its body goes on. Results are therefore preset to values such as 99
    // that no expected answer uses. An ASSERT inside the lambda likewise leaves just the lambda.
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }

    // Names a search gives, or the error that ended it first ("#3").
    std::string List(const std::string& pattern, uint16_t mask) {
        std::string out;
        // The record is a local of the lambda, so the DTA points to it only while this search
        // runs. A later call that searches has to set its own DTA first.
        Call([&] {
            FindRecord r;
            DosSetDta(&r);
            uint16_t e = DosFindFirst(pattern.c_str(), mask);
            // Only the error of the first call is shown. The error that ends a search with hits,
            // normally 18, just stops the loop, so "#18" in an expected string means that nothing
            // matched at all.
            if (e) out = "#" + std::to_string(e);
            while (!e) {
                out += (out.empty() ? "" : " ") + std::string(r.name);
                e = DosFindNext();
            }
        });
        return out;
    }
};

TEST_F(EmuDosTest, FindAppliesTheAttributeMaskAsDosDoes) {
    // The mask adds hidden (02h), system (04h) and directory (10h) entries to the ordinary files.
    // RO.TXT turns up even with mask 0, as the read-only bit (01h) does not filter. When nothing
    // is found, a pattern with wildcards gives 18, a plain name gives 2, and a missing directory
    // or drive gives 3.
    struct Case { const char* pattern; uint16_t mask; const char* want; };
    const Case cases[] = {
        {"D:\\*.*", 0x00, "A.TXT B.BIN RO.TXT"},
        {"D:\\*.*", 0x13, "SUB A.TXT B.BIN HID.DAT RO.TXT HDIR"},
        {"D:\\*.*", 0x04, "A.TXT B.BIN SYS.DAT RO.TXT"},
        {"D:\\*.*", 0x08, "MYDISC"},   // exactly 08h: the label alone
        {"D:\\*.*", 0x3F, "MYDISC SUB A.TXT B.BIN HID.DAT SYS.DAT RO.TXT HDIR"},
        {"D:\\SUB\\*.*", 0x13, ". .. DEEP X.BIN"},
        {"D:\\SUB\\*.*", 0x00, "X.BIN"},
        {"D:\\SUB\\*.*", 0x08, "#18"},  // the label lives in the root only
        {"D:\\?.*", 0x13, "A.TXT B.BIN"},
        {"D:\\*.BIN", 0x00, "B.BIN"},
        {"D:\\S*", 0x10, "SUB"},
        {"D:\\sub\\deep\\*.*", 0x00, "#18"},
        {"D:\\SUB\\DEEP\\*.*", 0x10, ". .."},
        {"D:\\NOPE\\*.*", 0x13, "#3"},
        {"D:\\NOPE.TXT", 0x13, "#2"},
        {"Q:\\*.*", 0x13, "#3"},
        {"D:\\A.TXT\\*.*", 0x13, "#3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, List(c.pattern, c.mask)) << c.pattern << " " << c.mask;
}

TEST_F(EmuDosTest, FindFillsTheRecordAndKeepsItsStateInTheDta) {
    // The position of a search is kept in its record, not in the PC, so both records must outlive
    // the switching back and forth below.
    FindRecord a, b;
    std::vector<std::string> seen;
    Call([&] {
        DosSetDta(&a);
        ASSERT_EQ(0, DosFindFirst("D:\\*.*", 0x00));
        EXPECT_EQ(5u, a.size);
        EXPECT_EQ(0, a.attr);
        // From here on searches write to b. The search begun in a stands after A.TXT and waits
        // there.
        DosSetDta(&b);
        ASSERT_EQ(0, DosFindFirst("D:\\SUB\\*.*", 0x00));
        seen.push_back(b.name);
        // Two searches in two DTAs go on independently.
        DosSetDta(&a);
        // Continues a's search with B.BIN although a search of another directory was started in
        // between.
        ASSERT_EQ(0, DosFindNext());
        seen.push_back(a.name);
        EXPECT_EQ(600000u, a.size);
        DosSetDta(&b);
        // With mask 0 the directory DEEP is passed over, so X.BIN was the only hit in SUB and b's
        // search is already at its end.
        EXPECT_EQ(18, DosFindNext());
        DosSetDta(&a);
        ASSERT_EQ(0, DosFindNext());
        seen.push_back(a.name);
        EXPECT_EQ(kAttrReadOnly, a.attr);
        // A finished search stays finished: asking again gives 18 again and does not start over.
        EXPECT_EQ(18, DosFindNext());
        EXPECT_EQ(18, DosFindNext());
    });
    EXPECT_EQ((std::vector<std::string>{"X.BIN", "B.BIN", "RO.TXT"}), seen);
}

TEST_F(EmuDosTest, CurrentDirectoryIsKeptPerDrive) {
    // dirOfD is D:'s directory after the call, as DOS reports it: no drive letter, no leading
    // backslash, empty for the root. On an error it must still be the SUB set beforehand.
    struct Case { char drive; const char* path; uint16_t err; const char* dirOfD; char current; };
    const Case cases[] = {
        {'C', "D:\\SUB", 0, "SUB", 'C'},        // another drive's directory; C: stays current
        {'C', "D:\\SUB\\DEEP\\", 0, "SUB\\DEEP", 'C'},
        {'D', "DEEP", 0, "SUB\\DEEP", 'D'},     // relative to D:'s own directory
        {'D', "..", 0, "", 'D'},
        {'D', "D:..\\SUB\\.\\DEEP", 0, "SUB\\DEEP", 'D'},
        {'C', "d:\\sub", 0, "SUB", 'C'},
        {'D', "D:\\NOPE", 3, "SUB", 'D'},
        {'D', "D:\\A.TXT", 3, "SUB", 'D'},
        {'D', "\\..", 3, "SUB", 'D'},
        {'D', "Q:\\", 3, "SUB", 'D'},
        {'D', "", 3, "SUB", 'D'},
    };
    for (const Case& c : cases) {
        // Both calls are needed on each row. The first puts D: back to SUB whatever the last row
        // did, and the second, coming last, decides which drive is current.
        pc.SetCurrent('D', "SUB");
        pc.SetCurrent(c.drive, c.drive == 'D' ? "SUB" : "");
        uint16_t err = 99;
        // The question mark tells an unfilled buffer from the root, whose path is an empty string.
        char path[64] = "?";
        uint16_t getErr = 99;
        Call([&] {
            // The directory is read back within the same run, right after the change. Drive 4 is
            // D:, as this call counts from 1 for A:.
            err = DosChangeDirectory(c.path);
            getErr = DosGetCurrentDirectory(4, path);
        });
        EXPECT_EQ(c.err, err) << c.path;
        EXPECT_EQ(0, getErr);
        EXPECT_STREQ(c.dirOfD, path) << c.path;
        EXPECT_EQ(c.current, pc.CurrentDriveLetter()) << c.path;
    }
}

TEST_F(EmuDosTest, DrivesAnswerByTheirKind) {
    pc.Drive('E', EmuDriveKind::Remote);
    pc.Drive('F', EmuDriveKind::Absent);
    uint16_t free[4], ioctl[3], getDir[2];
    uint8_t after[2];
    // Two ways of numbering drives meet here. Free space, IOCTL and current directory count A: as
    // 1 and take 0 as the current drive, so 3, 5 and 6 are C:, E: and F:. DosSelectDisk and
    // DosCurrentDrive count A: as 0, so there 5 is F: and 3 is D:.
    Call([&] {
        free[0] = DosDiskFreeSpace(3);
        free[1] = DosDiskFreeSpace(5);
        free[2] = DosDiskFreeSpace(6);
        free[3] = DosDiskFreeSpace(0);
        ioctl[0] = DosIoctlRemote(3);
        ioctl[1] = DosIoctlRemote(5);
        char p[64];
        getDir[0] = DosGetCurrentDirectory(6, p);
        // 27 is one past Z:, a number that no letter stands for. It gets the same error 15 as the
        // absent F:.
        getDir[1] = DosGetCurrentDirectory(27, p);
        DosSelectDisk(5);   // F: is absent: C: stays current
        after[0] = DosCurrentDrive();
        DosSelectDisk(3);
        after[1] = DosCurrentDrive();
    });
    // FFFFh is the failure answer of the free space call, so for the drives that exist it is
    // enough that the value differs from it.
    EXPECT_NE(0xFFFF, free[0]);
    EXPECT_NE(0xFFFF, free[1]);
    EXPECT_EQ(0xFFFF, free[2]);
    // Drive 0 was asked while C: was current, so its answer must equal that for drive 3.
    EXPECT_EQ(free[0], free[3]);
    EXPECT_EQ(0, ioctl[0] & 0x0800);
    EXPECT_NE(0, ioctl[1] & 0x0800);
    EXPECT_EQ(15, getDir[0]);
    EXPECT_EQ(15, getDir[1]);
    // Number 2 is C: in the counting from 0: selecting the absent drive changed nothing.
    EXPECT_EQ(2, after[0]);
    EXPECT_EQ(3, after[1]);
}

TEST_F(EmuDosTest, PathsLongerThanDosAllowsAreNotFound) {
    // Seven directories of eight characters: 7 * 9 - 1 = 62 characters.
    std::string dir;
    // The parts are DIRNAME0 to DIRNAME6, eight characters each, joined by six backslashes.
    for (int i = 0; i < 7; ++i) dir += (i ? "\\" : "") + std::string("DIRNAME") + (char)('0' + i);
    // AB brings the directory path to 62 + 1 + 2 = 65 characters. It does exist on the disc, so
    // error 3 for it can come only from its length.
    pc.Drive('C').Dir(dir + "\\AB").File(dir + "\\F.TXT", "x");
    uint16_t ok62 = 9, bad65 = 9, open = 9, find = 9;
    Call([&] {
        ok62 = DosChangeDirectory(("C:\\" + dir).c_str());
        bad65 = DosChangeDirectory(("C:\\" + dir + "\\AB").c_str());
        uint16_t h;
        // The whole path without the drive has 62 + 1 + 5 = 68 characters, but its directory part
        // has 62 and is accepted.
        open = DosOpen(("C:\\" + dir + "\\F.TXT").c_str(), 0, &h);   // the file name may pass 63
        FindRecord r;
        DosSetDta(&r);
        // In a search the part before the pattern counts as the directory, here 65 characters, so
        // the search fails before any entry is looked at.
        find = DosFindFirst(("C:\\" + dir + "\\AB\\*.*").c_str(), 0x10);
    });
    EXPECT_EQ(0, ok62);
    EXPECT_EQ(3, bad65);
    EXPECT_EQ(0, open);
    EXPECT_EQ(3, find);
}

// Names are cut to 8.3 as DOS cuts them, and a path may wander far deeper
// than DOS allows as long as ".." brings it back.
TEST_F(EmuDosTest, PathsResolveTheirPartsAndShortNames) {
    // down names 40 directories, 40 * 9 = 360 characters, and up holds as many "..". None of the
    // DIRNAME directories exists on D:, so the rows that succeed show that ".." cancels the part
    // before it without looking for that part on the disc.
    std::string down, up;
    for (int i = 0; i < 40; ++i) {
        down += "DIRNAME" + std::to_string(i % 10) + "\\";
        up += "..\\";
    }
    // Added to the disc that SetUp built. Its name fills all eight characters, so
    // "longnamefile.txt" is cut to it, while "longname.t" keeps the extension T and does not
    // match.
    pc.InMemory('D')->File("LONGNAME.TXT", "x");
    struct Case { std::string path; uint16_t err; };
    const Case cases[] = {
        {"D:\\sub\\x.binary", 0},
        {"d:\\longnamefile.txt", 0},
        {"D:\\longname.t", 2},
        {"D:\\SUBDIRECTORY\\X.BIN", 3},              // SUBDIREC does not exist
        {"D:/SUB/./X.BIN", 0},
        {"D:\\SUB\\DEEP\\..\\X.BIN", 0},
        {"D:\\SUB\\\\\\X.BIN", 0},
        {"D:\\..\\A.TXT", 3},
        {"D:\\" + down + up + "A.TXT", 0},            // 360 characters down and back
        {"D:\\" + down + up + "..\\A.TXT", 3},        // one ".." too many
        {"D:\\" + down + up.substr(3) + "A.TXT", 3},  // still one part too deep
        {"D:\\" + down + "..\\" + up + "A.TXT", 3},
    };
    for (const Case& c : cases) {
        uint16_t err = 99, h = 0;
        Call([&] {
            err = DosOpen(c.path.c_str(), 0, &h);
            // Handles stay open from one call to the next on the same PC, so each row gives its
            // handle back before the next one opens.
            if (err == 0) DosClose(h);
        });
        EXPECT_EQ(c.err, err) << c.path;
    }
    // A current directory deeper than a path may be: a name in it is not
    // found, the way back up through it is.
    pc.SetCurrent('D', down + down);
    uint16_t inIt = 99, back = 99, h = 0;
    Call([&] {
        inIt = DosOpen("D:A.TXT", 0, &h);
        // Twice 40 ".." cancel the 80 parts exactly and end in the root, where A.TXT is.
        back = DosOpen(("D:" + up + up + "A.TXT").c_str(), 0, &h);
    });
    EXPECT_EQ(3, inIt);
    EXPECT_EQ(0, back);
}

TEST_F(EmuDosTest, ReadAndSeekAtTheEndOfAFile) {
    std::string read;
    std::vector<uint16_t> gots;
    uint32_t posEnd = 0, posBack = 0, posBeyond = 0, posWrap = 0;
    std::string tail;
    Call([&] {
        uint16_t h;
        ASSERT_EQ(0, DosOpen("D:\\A.TXT", 0, &h));
        FarBlock b = HeapAllocate(64);
        // The file has 5 bytes, so the three reads get 3, then the 2 that are left, then 0. A
        // short read and a read at the end are both successes; only the count tells them apart.
        for (uint16_t want : {3, 10, 10}) {
            uint16_t got = 99;
            EXPECT_EQ(0, DosRead(h, b, want, &got));
            gots.push_back(got);
            char buf[64];
            // The block is reached through its handle, so the bytes are copied to a local buffer
            // first. Only got bytes are taken, since the rest of the block still holds what
            // earlier reads left.
            FarRead(b, 0, buf, got);
            read.append(buf, got);
        }
        EXPECT_EQ(0, DosSeek(h, kSeekEnd, 0, &posEnd));
        // From the end at 5, two back is 3, and the next read gets the last two bytes, "lo".
        EXPECT_EQ(0, DosSeek(h, kSeekCurrent, -2, &posBack));
        uint16_t got = 0;
        EXPECT_EQ(0, DosRead(h, b, 10, &got));
        char buf[8];
        FarRead(b, 0, buf, got);
        tail.assign(buf, got);
        // Seeking past the end is no error and gives the position asked for. The read from there
        // succeeds with 0 bytes.
        EXPECT_EQ(0, DosSeek(h, kSeekStart, 100, &posBeyond));
        EXPECT_EQ(0, DosRead(h, b, 10, &got));
        EXPECT_EQ(0, got);
        EXPECT_EQ(0, DosSeek(h, kSeekStart, -1, &posWrap));   // positions are unsigned
        // Method 3 does not exist and gives error 1. The failed call leaves posWrap alone, which
        // is why the check below still finds FFFFFFFFh from the seek before.
        EXPECT_EQ(1, DosSeek(h, 3, 0, &posWrap));
        EXPECT_EQ(0, DosClose(h));
        HeapRelease(b);
    });
    EXPECT_EQ("hello", read);
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 0}), gots);
    EXPECT_EQ(5u, posEnd);
    EXPECT_EQ(3u, posBack);
    EXPECT_EQ("lo", tail);
    EXPECT_EQ(100u, posBeyond);
    EXPECT_EQ(0xFFFFFFFFu, posWrap);
    EXPECT_EQ(0u, pc.OpenHandles());
}

// A host that watches sees each open, read, failed read and close of a file
// the program opened, with the bytes read; a file the program created is not
// shown to it.
TEST_F(EmuDosTest, WatchersSeeWhatIsDoneWithOpenedFiles) {
    // Byte 40000 lies in the second 32 KB of the file, so the read from 32768 to 65535 runs over
    // it.
    pc.InjectBadSector('D', "D:\\SUB\\X.BIN", 40000);
    std::vector<std::string> seen;
    pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
        // Indexed by the numeric value of the event's kind, so the order of these words must
        // follow the order of the enumerators.
        static const char* const kKind[] = {"open", "read", "fail", "close"};
        std::string line = std::string(kKind[(int)e.kind]) + " " + e.drive + " " + pc.Disc(e.drive)->PathOf(e.node) +
                           " @" + std::to_string(e.pos) + " " + std::to_string(e.count);
        // The data has no terminating zero, so its length must come from count. Only read events
        // have their bytes looked at.
        if (e.kind == EmuFileEvent::Kind::Read) line += " " + std::string((const char*)e.data, e.count);
        if (e.kind == EmuFileEvent::Kind::Failed) line += " #" + std::to_string(e.dosError);
        seen.push_back(line);
    });
    Call([&] {
        uint16_t h, got;
        FarBlock b = HeapAllocate(32768);
        ASSERT_EQ(0, DosOpen("D:\\A.TXT", 0, &h));
        EXPECT_EQ(0, DosRead(h, b, 3, &got));
        EXPECT_EQ(0, DosRead(h, b, 10, &got));
        EXPECT_EQ(0, DosRead(h, b, 10, &got));
        EXPECT_EQ(0, DosClose(h));
        ASSERT_EQ(0, DosOpen("D:\\SUB\\X.BIN", 0, &h));
        uint32_t pos;
        // A seek is not reported itself; it shows in the position of the event that follows.
        EXPECT_EQ(0, DosSeek(h, kSeekStart, 32768, &pos));
        EXPECT_EQ(21, DosRead(h, b, 32768, &got));
        EXPECT_EQ(0, DosClose(h));
        ASSERT_EQ(0, DosCreate("C:\\NEW.TXT", 0, &h));
        EXPECT_EQ(0, DosClose(h));
        HeapRelease(b);
    });
    // Each position is the one before the operation. For a read the count is what it got, so
    // asking for 10 at position 3 shows 2. For the failed read it is what was asked, and the close
    // after it is still at 32768.
    EXPECT_EQ((std::vector<std::string>{"open D A.TXT @0 0", "read D A.TXT @0 3 hel", "read D A.TXT @3 2 lo",
                                        "read D A.TXT @5 0 ", "close D A.TXT @5 0", "open D SUB\\X.BIN @0 0",
                                        "fail D SUB\\X.BIN @32768 32768 #21", "close D SUB\\X.BIN @32768 0"}),
              seen);
}

TEST_F(EmuDosTest, LargeFilesReadAsTheirPattern) {
    // The size is past what a signed 32-bit number holds, so a position treated as signed anywhere
    // on the way would show up here.
    pc.Drive('E', EmuDriveKind::Cdrom).File("HUGE.BIN", 0xC0000000u);   // 3 GiB, no memory
    uint32_t end = 0;
    uint16_t got = 0;
    std::vector<uint8_t> bytes(4);
    Call([&] {
        uint16_t h;
        ASSERT_EQ(0, DosOpen("E:\\HUGE.BIN", 0, &h));
        EXPECT_EQ(0, DosSeek(h, kSeekEnd, 0, &end));
        uint32_t pos;
        EXPECT_EQ(0, DosSeek(h, kSeekEnd, -4, &pos));
        FarBlock b = HeapAllocate(32768);
        // Asks for a full block with four bytes left before the end, so got must be 4.
        EXPECT_EQ(0, DosRead(h, b, 32768, &got));
        FarRead(b, 0, bytes.data(), 4);
        DosClose(h);
        HeapRelease(b);
    });
    EXPECT_EQ(0xC0000000u, end);
    EXPECT_EQ(4, got);
    // The content follows from the position in the file, so the last four bytes can be computed
    // here instead of being stored.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(DiscPatternByte(0xC0000000u - 4 + i), bytes[i]);
}

// An unreadable directory counts a hit only for a call it makes fail:
// changing into it works and reading a file so marked works too.
TEST_F(EmuDosTest, UnreadableDirectoryHitsOnlyWhereACallFails) {
    pc.InjectUnreadableDir('D', "D:\\SUB");
    pc.InjectUnreadableDir('D', "D:\\A.TXT");
    // Taken after both faults are in place. The references see the hits counted later, so the same
    // names serve for the checks before and after the searches.
    const EmuFault& sub = pc.faults[0];
    const EmuFault& file = pc.faults[1];
    Call([&] {
        EXPECT_EQ(0, DosChangeDirectory("D:\\SUB"));
        uint16_t h = 0, got = 0;
        ASSERT_EQ(0, DosOpen("D:\\A.TXT", 0, &h));
        FarBlock b = HeapAllocate(16);
        EXPECT_EQ(0, DosRead(h, b, 16, &got));
        EXPECT_EQ(5, got);
        DosClose(h);
        HeapRelease(b);
    });
    // Neither the change into SUB nor the read of A.TXT failed, so neither fault has counted
    // anything yet.
    EXPECT_EQ(0u, sub.hits);
    EXPECT_EQ(0u, file.hits);
    // Listing the unreadable directory itself looks like an empty search, 18. For DEEP the path
    // leads through SUB, which cannot be read, so it is not found, 3. Each of the two calls counts
    // one hit on SUB.
    EXPECT_EQ("#18", List("D:\\SUB\\*.*", kAttrDirectory));
    EXPECT_EQ("#3", List("D:\\SUB\\DEEP\\*.*", kAttrDirectory));
    EXPECT_EQ(2u, sub.hits);
    EXPECT_EQ(0u, file.hits);
}

TEST_F(EmuDosTest, OpenAndCreateGiveDosErrors) {
    // mode is used for opening only. A missing file gives 2, a missing directory or drive 3, and a
    // directory opened as a file or a write to the CD-ROM 5.
    struct Case { bool create; const char* path; uint8_t mode; uint16_t err; };
    const Case cases[] = {
        {false, "D:\\A.TXT", 0, 0},
        {false, "d:\\sub\\x.bin", 0, 0},
        {false, "D:\\NOPE.TXT", 0, 2},
        {false, "D:\\NOPE\\A.TXT", 0, 3},
        {false, "D:\\SUB", 0, 5},
        {false, "D:\\A.TXT", 2, 5},       // a CD-ROM is read-only
        {false, "Q:\\A.TXT", 0, 3},
        {true, "D:\\NEW.LOG", 0, 5},
        {true, "C:\\NOPE\\NEW.LOG", 0, 3},
        {true, "C:\\NEW.LOG", 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t err = 99;
        Call([&] {
            uint16_t h = 0;
            err = c.create ? DosCreate(c.path, 0, &h) : DosOpen(c.path, c.mode, &h);
            if (!err) {
                // Handles 0 to 4 are the standard ones DOS opens for a program, so a file gets 5
                // at the lowest.
                EXPECT_GE(h, 5);
                DosClose(h);
            }
        });
        EXPECT_EQ(c.err, err) << c.path;
    }
}

TEST_F(EmuDosTest, HandlesRunOutPastTheLimit) {
    std::vector<uint16_t> errs;
    Call([&] {
        uint16_t h = 0, first = 0;
        // A program has 20 handles by default, 5 of them taken by the standard ones. So 15 opens
        // succeed and the sixteenth gives 4.
        for (int i = 0; i < 16; ++i) {
            errs.push_back(DosOpen("D:\\A.TXT", 0, &h));
            if (i == 0) first = h;
        }
        // One freed handle is enough for one more open, and that open gets the freed number back.
        DosClose(first);
        errs.push_back(DosOpen("D:\\A.TXT", 0, &h));
        EXPECT_EQ(first, h);
    });
    std::vector<uint16_t> want(15, 0);
    want.push_back(4);
    want.push_back(0);
    EXPECT_EQ(want, errs);
}

TEST_F(EmuDosTest, CreatedFilesStayInspectable) {
    Call([] {
        uint16_t h, n;
        ASSERT_EQ(0, DosCreate("C:\\Kormilan.log", 0, &h));
        // The count is given apart from the text: 17 characters and CR LF make 19.
        DosWrite(h, "Open error : D:\\X\r\n", 19, &n);
        EXPECT_EQ(19, n);
        DosClose(h);
        ASSERT_EQ(0, DosCreate("C:\\OTHER.TXT", 0, &h));
        DosWrite(h, "old", 3, &n);
        DosClose(h);
        // Creating over an existing file empties it. Without that, writing "n" over "old" would
        // leave "nld".
        ASSERT_EQ(0, DosCreate("C:\\OTHER.TXT", 0, &h));   // truncated anew
        DosWrite(h, "n", 1, &n);
        DosClose(h);
        ASSERT_EQ(0, DosOpen("C:\\OTHER.TXT", 0, &h));
        EXPECT_EQ(5, DosWrite(h, "x", 1, &n));              // opened for reading only
        DosClose(h);
    });
    // Files are found by their DOS names whatever the case, both those the program created and
    // those asked for here.
    EXPECT_EQ("Open error : D:\\X\r\n", pc.FileBytes("C:\\KORMILAN.LOG"));
    EXPECT_EQ("n", pc.FileBytes("c:\\other.txt"));
    EXPECT_TRUE(pc.FileExists("C:\\OTHER.TXT"));
    EXPECT_FALSE(pc.FileExists("C:\\NONE.TXT"));
}

TEST_F(EmuDosTest, InjectedFaultsFailTheirCall) {
    // The seven numbers are the expected results of the calls, with 99 for one that is not made
    // because the open failed. A critical fault comes back as 150 plus its code, so not ready (2)
    // gives 152; a fault with false before its code returns that code as it is. A last argument of
    // 2 strikes the second read only.
    struct Case {
        const char* name;
        EmuFault fault;
        uint16_t open, read1, read2, chdir, find, create, close;
    };
    const Case cases[] = {
        {"no fault", MakeFault('Q', "", EmuFaultKind::Any, true, 0), 0, 0, 0, 0, 0, 0, 0},
        {"drive not ready", MakeFault('C', "", EmuFaultKind::Any, true, kCritNotReady), 152, 99, 99, 152, 152, 152, 99},
        {"damaged directory", MakeFault('C', "C:\\DIR", EmuFaultKind::Any, true, kCritSectorNotFound), 158, 99, 99, 158, 158, 158, 99},
        {"damaged neighbour", MakeFault('C', "C:\\DI", EmuFaultKind::Any, true, kCritSectorNotFound), 0, 0, 0, 0, 0, 0, 0},
        {"open on a path", MakeFault('C', "c:\\dir\\f.bin", EmuFaultKind::Open, false, 5), 5, 99, 99, 0, 0, 0, 99},
        {"second read", MakeFault('C', "C:\\DIR\\F.BIN", EmuFaultKind::Read, true, kCritReadFault, 2), 0, 0, 161, 0, 0, 0, 0},
        {"every read", MakeFault('C', "C:\\DIR\\F.BIN", EmuFaultKind::Read, true, kCritSectorNotFound), 0, 158, 158, 0, 0, 0, 0},
        {"change dir", MakeFault('C', "C:\\DIR\\", EmuFaultKind::ChangeDir, true, kCritSeek), 0, 0, 0, 156, 0, 0, 0},
        {"listing", MakeFault('C', "C:\\DIR", EmuFaultKind::Find, false, 3), 0, 0, 0, 0, 3, 0, 0},
        {"create", MakeFault('C', "C:\\DIR\\NEW.LOG", EmuFaultKind::Create, true, kCritWriteProtect), 0, 0, 0, 0, 0, 150, 0},
        {"close", MakeFault('C', "C:\\DIR\\F.BIN", EmuFaultKind::Close, true, kCritGeneral), 0, 0, 0, 0, 0, 0, 162},
    };
    for (const Case& c : cases) {
        EmuPc m;
        m.Drive('C').File("DIR\\F.BIN", 100000);
        m.Inject(c.fault);
        uint16_t open = 99, read1 = 99, read2 = 99, chdir = 99, find = 99, create = 99, close = 99;
        uint32_t posAfter = 0;
        ASSERT_EQ(kEmuReturned, EmuCall(m, [&] {
            uint16_t h, got;
            FarBlock b = HeapAllocate(1024);
            open = DosOpen("C:\\DIR\\F.BIN", 0, &h);
            // Without a handle there is nothing to read or close, so these results keep their 99.
            if (!open) {
                read1 = DosRead(h, b, 1024, &got);
                read2 = DosRead(h, b, 1024, &got);
                // Moving by 0 from the current place only asks for the position. With the second
                // read failing it is 1024 + 0 = 1024; with both failing it is 0.
                DosSeek(h, kSeekCurrent, 0, &posAfter);
                close = DosClose(h);
            }
            chdir = DosChangeDirectory("C:\\DIR");
            FindRecord r;
            DosSetDta(&r);
            find = DosFindFirst("C:\\DIR\\*.*", 0x13);
            create = DosCreate("C:\\DIR\\NEW.LOG", 0, &h);
            if (!create) DosClose(h);
            HeapRelease(b);
        }));
        EXPECT_EQ(c.open, open) << c.name;
        EXPECT_EQ(c.read1, read1) << c.name;
        EXPECT_EQ(c.read2, read2) << c.name;
        EXPECT_EQ(c.chdir, chdir) << c.name;
        EXPECT_EQ(c.find, find) << c.name;
        EXPECT_EQ(c.create, create) << c.name;
        EXPECT_EQ(c.close, close) << c.name;
        // A failed read leaves the position where it was.
        if (!open) EXPECT_EQ((read1 ? 0u : 1024u) + (read2 ? 0u : 1024u), posAfter) << c.name;
        // Holds for the row with the failing close too: the handle is given up even when closing
        // it reports an error.
        EXPECT_EQ(0u, m.OpenHandles()) << c.name;
    }
}

// A write fault strikes the chosen write call on a handle of the file (or
// every one) and leaves the file as it was.
TEST_F(EmuDosTest, WriteFaultFailsItsWriteCall) {
    // block picks the write call that fails, counted from 1; 0 means every one. With 2 the "a"
    // gets through and the "b" is lost.
    struct Case { uint32_t block; uint16_t first, second; const char* bytes; };
    const Case cases[] = {
        {0, 157, 157, ""},
        {2, 0, 157, "a"},
    };
    for (const Case& c : cases) {
        EmuPc m;
        // Set before the file exists, since the fault goes by path. As its kind is Write, the
        // create that follows is not struck.
        m.InjectCritical('C', "C:\\NEW.LOG", EmuFaultKind::Write, kCritUnknownMedia, c.block);
        uint16_t first = 99, second = 99, written1 = 99, written2 = 99;
        ASSERT_EQ(kEmuReturned, EmuCall(m, [&] {
            uint16_t h;
            ASSERT_EQ(0, DosCreate("C:\\NEW.LOG", 0, &h));
            first = DosWrite(h, "a", 1, &written1);
            second = DosWrite(h, "b", 1, &written2);
            DosClose(h);
        }));
        EXPECT_EQ(c.first, first) << c.block;
        EXPECT_EQ(c.second, second) << c.block;
        // A failed write must also report 0 bytes written, not leave the preset 99.
        EXPECT_EQ(c.first ? 0 : 1, written1) << c.block;
        EXPECT_EQ(0, written2) << c.block;
        EXPECT_EQ(c.bytes, m.FileBytes("C:\\NEW.LOG")) << c.block;
    }
}

TEST_F(EmuDosTest, CriticalErrorsBelowFunction39hGiveFFFFh) {
    // The empty path makes the fault hold for all of D:.
    pc.InjectCritical('D', "", EmuFaultKind::Any, kCritNotReady);
    uint16_t free = 0;
    // The free space call is function 36h, which has no error code to return, so a critical error
    // can only show as its failure value.
    Call([&] { free = DosDiskFreeSpace(4); });
    EXPECT_EQ(0xFFFF, free);
    EXPECT_EQ(1u, pc.faults[0].hits);
}

TEST_F(EmuDosTest, HeapGivesWhatIsLeftAndRecordsEveryBlock) {
    // Set before the first allocation, so the whole run counts against it.
    pc.heapLimit = 100000;
    FarBlock a = 0, b = 0, c = 0;
    uint32_t largest = 0;
    Call([&] {
        // Blocks take whole units of 16 bytes: 64600 is rounded up to 4038 * 16 = 64608, which
        // leaves 35392.
        a = HeapAllocate(64600);
        b = HeapAllocate(64800);   // more than is left
        largest = HeapLargestFree();
        // 35392 fits into 16 bits, so the cast loses nothing. The block takes exactly what is
        // left, which shows that the size reported as free can really be had.
        c = HeapAllocate((uint16_t)largest);
        HeapRelease(a);
        HeapRelease(c);
    });
    EXPECT_NE(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(100000u - 64608u, largest);
    EXPECT_NE(0, c);
    // The refused request for 64800 bytes is not among the allocations.
    EXPECT_EQ(2u, pc.allocations.size());
    EXPECT_EQ(2u, pc.releases.size());
    EXPECT_EQ(0u, pc.HeapBlocksHeld());
}

// A disc's read goes straight into the block, and the host kernel copies
// into a buffer that starts a page at full speed: every block starts one,
// whatever size the blocks before it had.
TEST_F(EmuDosTest, FarBlocksStartOnAPage) {
    // The sizes lie around the edges of a 16-byte unit and of a 4096-byte page, and end with the
    // largest a 16-bit size can ask for.
    const uint16_t sizes[] = {1, 15, 16, 4095, 4097, 32768, 1000, 65535};
    std::vector<FarBlock> held;
    Call([&] {
        // No block is released, so all are held at once and each must find a page of its own. The
        // lookup in heapBlocks below also needs them to be held.
        for (const uint16_t size : sizes) held.push_back(HeapAllocate(size));
    });
    for (const FarBlock b : held) {
        ASSERT_NE(0, b);
        const FarBytes& bytes = pc.heapBlocks.at(b);
        EXPECT_EQ(0u, (uintptr_t)bytes.data() % 4096) << bytes.size() << " bytes";
    }
}

TEST_F(EmuDosTest, ImpossibleRequestsEndTheRunAsViolations) {
    // A plain function pointer is enough, as none of the lambdas captures anything. The far write
    // case starts at 4 and writes 5 bytes, reaching 9 in a block of 8.
    struct Case { const char* name; void (*fn)(); };
    const Case cases[] = {
        {"close of a handle never opened", [] { DosClose(7); }},
        {"read on a closed handle", [] {
             uint16_t h, got;
             DosOpen("D:\\A.TXT", 0, &h);
             DosClose(h);
             DosRead(h, HeapAllocate(16), 16, &got);
         }},
        {"read into a block never allocated", [] {
             uint16_t h, got;
             DosOpen("D:\\A.TXT", 0, &h);
             DosRead(h, 0x4321, 16, &got);
         }},
        {"read past the block's end", [] {
             // The file has only 3 bytes, which would fit. The violation comes from the 17 bytes
             // asked for, not from the number the file could give.
             uint16_t h, got;
             DosOpen("D:\\A.TXT", 0, &h);
             DosRead(h, HeapAllocate(16), 17, &got);
         }},
        {"far write past the end", [] { FarWrite(HeapAllocate(8), 4, "12345", 5); }},
        {"release twice", [] {
             FarBlock b = HeapAllocate(8);
             HeapRelease(b);
             HeapRelease(b);
         }},
        {"find first without a DTA", [] { DosFindFirst("D:\\*.*", 0x13); }},
        {"BIOS read key on an empty buffer", [] { BiosReadKey(); }},
        {"DOS read character on an empty buffer", [] { DosReadCharNoEcho(); }},
    };
    for (const Case& c : cases) {
        // A new PC for each case, so that the single violation counted below can only be its own.
        EmuPc m;
        m.Drive('D', EmuDriveKind::Cdrom).File("A.TXT", "abc");
        EXPECT_EQ(kEmuViolation, EmuCall(m, c.fn)) << c.name;
        // Exactly one is recorded, since the first ends the run and nothing after it in the lambda
        // is carried out.
        EXPECT_EQ(1u, m.violations.size()) << c.name;
    }
}

TEST_F(EmuDosTest, ExitUnwindsWithItsCode) {
    // The exit code becomes the result of EmuCall. The calls after it show that the same PC can
    // run again after an exit.
    EXPECT_EQ(203, EmuCall(pc, [] { ProgramExit(203); }));
    EXPECT_EQ(kEmuReturned, EmuCall(pc, [] {}));
    // Ctrl-C read by DOS ends the program as DOS's Ctrl-C handling does.
    pc.TypeKeys("a\x03");
    uint8_t first = 0;
    EXPECT_EQ(255, EmuCall(pc, [&] {
        // Takes the "a" and returns as usual. The second read meets the Ctrl-C and does not come
        // back, so the run ends with 255.
        first = DosReadCharNoEcho();
        DosReadCharNoEcho();
    }));
    EXPECT_EQ('a', first);
}

// Has to stand outside the functions to keep its value between calls. RUN_STORAGE puts it among
// the variables that ClearRunStorage sets to zero.
uint16_t RUN_STORAGE storedByTheProgram;

TEST_F(EmuDosTest, EachRunStartsFromClearedStorage) {
    // EmuCall by itself does not clear the storage, which the next call relies on. Only the
    // explicit ClearRunStorage brings the value back to 0.
    Call([] { storedByTheProgram = 1234; });
    Call([] { EXPECT_EQ(1234, storedByTheProgram); });   // a call keeps it
    Call([] { ClearRunStorage(); });
    EXPECT_EQ(0, storedByTheProgram);
}

}  // namespace
