// Host directories as drives of the emulated PC: 8.3 names, sizes, reading,
// files the host will not give, writing on a writable drive, faults by path.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "platform/discs/host_tree/host_disc.h"
#include "platform/emu/emu_pc.h"

namespace {

struct EmuHostTest : ::testing::Test {
    EmuPc pc;
    std::string root;
    std::string big;

    void Put(const std::string& rel, const std::string& bytes) { PutHostFile(root + "/" + rel, bytes); }
    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-host-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0755));
        for (uint32_t i = 0; i < 100000; ++i) big += (char)(i * 13 + (i >> 8));
        Put("sub/x.bin", big);
        Put("readme.txt", "hi");
        Put("LongFileName.data", "abc");
        Put("longfilename.dat2", "abcd");
        Put(".hidden", "");
        Put("UPPER.TXT", "1");
        Put("upper.txt", "22");
        Put("locked.bin", "secret");
        chmod((root + "/locked.bin").c_str(), 0);
        ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(root, HostMedium::Cdrom)));
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }
};

TEST_F(EmuHostTest, HostNamesBecomeUniqueShortNamesInNameOrder) {
    struct Entry { std::string name; uint8_t attr; uint32_t size; };
    std::vector<Entry> got;
    Call([&] {
        FindRecord r;
        DosSetDta(&r);
        for (uint16_t e = DosFindFirst("D:\\*.*", 0x13); !e; e = DosFindNext())
            got.push_back({r.name, r.attr, r.size});
    });
    const Entry want[] = {
        {"HIDDEN~1", kAttrHidden | kAttrReadOnly, 0},
        {"LOCKED.BIN", kAttrReadOnly, 6},
        {"LONGFI~1.DAT", kAttrReadOnly, 4},   // longfilename.dat2
        {"LONGFI~2.DAT", kAttrReadOnly, 3},   // LongFileName.data
        {"README.TXT", kAttrReadOnly, 2},
        {"SUB", kAttrDirectory, 0},
        {"UPPER.TXT", kAttrReadOnly, 1},
        {"UPPER~1.TXT", kAttrReadOnly, 2},
    };
    ASSERT_EQ(sizeof want / sizeof want[0], got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(want[i].name, got[i].name) << i;
        EXPECT_EQ(want[i].attr, got[i].attr) << want[i].name;
        EXPECT_EQ(want[i].size, got[i].size) << want[i].name;
    }
}

TEST_F(EmuHostTest, ReadsTheHostBytesAndRefusesWhatTheHostWillNotGive) {
    std::string read;
    uint16_t locked = 0;
    Call([&] {
        uint16_t h, got;
        ASSERT_EQ(0, DosOpen("D:\\SUB\\X.BIN", 0, &h));
        FarBlock b = HeapAllocate(32768);
        std::vector<char> buf(32768);
        do {
            ASSERT_EQ(0, DosRead(h, b, 32768, &got));
            FarRead(b, 0, buf.data(), got);
            read.append(buf.data(), got);
        } while (got);
        DosClose(h);
        HeapRelease(b);
        locked = DosOpen("D:\\LOCKED.BIN", 0, &h);
        if (!locked) DosClose(h);
    });
    EXPECT_TRUE(read == big);
    if (geteuid() != 0) EXPECT_EQ(5, locked);   // the superuser reads everything
}

TEST_F(EmuHostTest, FaultsApplyByDosPath) {
    pc.InjectCritical('D', "D:\\SUB\\X.BIN", EmuFaultKind::Read, kCritReadFault, 2);
    pc.InjectError('D', "D:\\SUB", EmuFaultKind::ChangeDir, 3);
    std::vector<uint16_t> errs;
    Call([&] {
        uint16_t h, got;
        DosOpen("D:\\SUB\\X.BIN", 0, &h);
        FarBlock b = HeapAllocate(1024);
        for (int i = 0; i < 3; ++i) errs.push_back(DosRead(h, b, 1024, &got));
        errs.push_back(DosChangeDirectory("D:\\SUB"));
    });
    EXPECT_EQ((std::vector<uint16_t>{0, 161, 0, 3}), errs);
}

TEST_F(EmuHostTest, WritableHostDriveKeepsTheProgramsSpelling) {
    ASSERT_TRUE(pc.Mount('C', EmuDriveKind::Fixed, OpenHostDisc(root + "/sub", HostMedium::Disk)));
    uint16_t cdrom = 0;
    Call([&] {
        uint16_t h, n;
        ASSERT_EQ(0, DosCreate("C:\\Kormilan.log", 0, &h));
        DosWrite(h, "line\r\n", 6, &n);
        DosClose(h);
        cdrom = DosCreate("D:\\NEW.TXT", 0, &h);
    });
    EXPECT_EQ(5, cdrom);
    FILE* f = fopen((root + "/sub/Kormilan.log").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char buf[16] = {};
    EXPECT_EQ(6u, fread(buf, 1, sizeof buf, f));
    fclose(f);
    EXPECT_STREQ("line\r\n", buf);
    EXPECT_EQ("line\r\n", pc.FileBytes("C:\\KORMILAN.LOG"));
}

// A file that turns into a FIFO between the scan, which lists it as a file,
// and the file test, which opens it: the swap is made when the file test's
// mode text appears, after every directory is listed and before any file is
// opened. The open does not block, sees what the file has become, and is
// refused as DOS refuses a file that is not there; the note says why. The
// directories are read ahead, as the runner reads them.
struct SwapToFifo {
    std::string file;          // host path
    bool swapped = false;
    bool listedAsFile = false;  // the disc already held it as a file of 10 bytes
    size_t notesBefore = 0;
};
SwapToFifo swapToFifo;

void SwapWhenTheFileTestBegins(EmuPc& pc) {
    if (swapToFifo.swapped || pc.FindOnRow(16, "Read test mode") == 0) return;
    swapToFifo.swapped = true;
    const DiscSource& disc = *pc.Disc('D');
    for (size_t k = 0; k < disc.Nodes().size(); ++k)
        if (disc.HostPath((int32_t)k) == swapToFifo.file)
            swapToFifo.listedAsFile = !disc.Nodes()[k].IsDir() && disc.Nodes()[k].size == 10;
    swapToFifo.notesBefore = disc.Notes().size();
    if (remove(swapToFifo.file.c_str()) != 0 || mkfifo(swapToFifo.file.c_str(), 0644) != 0)
        swapToFifo.file += " (not swapped)";
}

TEST(EmuHostChanges, AFileThatBecomesAFifoAfterTheScanIsRefusedAtItsOpen) {
    for (const char* level : {" /1", " /2"}) {
        SCOPED_TRACE(level);
        const ScratchDir scratch("kormilan-fifo");
        ASSERT_FALSE(scratch.path.empty());
        const std::string root = scratch.path;
        ASSERT_EQ(0, mkdir((root + "/SUB").c_str(), 0755));
        for (const char* name : {"/A.TXT", "/SUB/Z.TXT"}) {
            FILE* f = fopen((root + name).c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fputs("0123456789", f);
            fclose(f);
        }
        swapToFifo = SwapToFifo();
        swapToFifo.file = root + "/SUB/Z.TXT";
        int code = -1;
        std::vector<DiscNote> notes;
        std::string log;
        {
            EmuPc pc;
            ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(root, HostMedium::Cdrom, true)));
            pc.Drive('C', EmuDriveKind::Fixed);
            pc.SetCurrent('C');
            pc.poll = SwapWhenTheFileTestBegins;
            code = EmuRun(pc, level);
            notes = pc.Disc('D')->Notes();
            log = pc.FileBytes("C:\\KORMILAN.LOG");
            EXPECT_NE(0, pc.FindOnRow(12, "File entries...........        2"));
            EXPECT_NE(0, pc.FindOnRow(23, "Done!!!!!!!"));
            EXPECT_EQ(0u, pc.OpenHandles());
        }
        EXPECT_EQ(root + "/SUB/Z.TXT", swapToFifo.file);
        EXPECT_TRUE(swapToFifo.swapped) << "the file test never began";
        EXPECT_TRUE(swapToFifo.listedAsFile) << "the scan had not listed the file";
        EXPECT_EQ(0u, swapToFifo.notesBefore);
        EXPECT_EQ(0, code);
        EXPECT_EQ("Open error : D:\\SUB\\Z.TXT\r\n", log);
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(DiscNoteKind::Open, notes[0].kind);
        EXPECT_EQ(ENXIO, notes[0].error);
        struct stat st;
        EXPECT_TRUE(lstat(swapToFifo.file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

}  // namespace
