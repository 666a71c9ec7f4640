// Drive and CD-ROM services on the emulated PC: current drive and directory,
// the program's directory, the CD-ROM letters, the drive-kind map and the
// change of drive and directory.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <stdint.h>
#include <string>

#include "platform/emu/emu_pc.h"
#include "services/drives.h"

namespace {

const auto& S = TextStr;
const auto& T = TextOf;

struct DrivesTest : ::testing::Test {
    EmuPc pc;
    void SetUp() override {
        pc.Drive('C', EmuDriveKind::Fixed).Dir("TOOLS");
        pc.Drive('D', EmuDriveKind::Cdrom).Dir("DATA\\2024").Dir("SUB");
        pc.SetCurrent('C');
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] { ClearRunStorage(); }));
    }
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }
};

TEST_F(DrivesTest, CurrentDirectoryIsAFullPathEndingInABackslash) {
    pc.SetCurrent('D');
    uint8_t current = 0;
    Text root, byZero;
    Call([&] {
        current = CurrentDrive();
        root = CurrentDirectory(4);
        byZero = CurrentDirectory(0);
    });
    EXPECT_EQ(4, current);
    EXPECT_EQ("D:\\", S(root));
    EXPECT_EQ("D:\\", S(byZero));

    pc.SetCurrent('D', "DATA\\2024");
    Text deep, other, absent;
    Call([&] {
        deep = CurrentDirectory(0);
        other = CurrentDirectory(3);
        absent = CurrentDirectory(17);   // Q: does not exist
    });
    EXPECT_EQ("D:\\DATA\\2024\\", S(deep));
    EXPECT_EQ("C:\\", S(other));
    EXPECT_EQ("", S(absent));
}

TEST_F(DrivesTest, ProgramDirCutsAtTheLastBackslashOrTheColon) {
    const std::string a70(70, 'A');
    struct Case {
        std::string path;
        std::string want;
    };
    const Case cases[] = {
        {"C:\\TOOLS\\TEST.EXE", "C:\\TOOLS\\"},
        {"A:TEST.EXE", "A:"},
        {"TEST.EXE", ""},
        {"", ""},
        {"C:\\KORMILAN.COM", "C:\\"},
        // Only the first 79 characters are searched: the later backslash is not seen.
        {"C:\\" + a70 + "\\BBBBBBBBBB\\X.EXE", "C:\\" + a70 + "\\"},
    };
    for (const Case& c : cases) {
        pc.programPath = c.path;
        Text got;
        Call([&] { got = ProgramDir(); });
        EXPECT_EQ(c.want, S(got)) << c.path;
    }
}

TEST_F(DrivesTest, CdromLettersInTheExtensionsOrder) {
    pc.Drive('F', EmuDriveKind::Cdrom);
    bool present = false;
    Text letters;
    Call([&] {
        present = CdromPresent();
        letters = CdromDriveLetters();
    });
    EXPECT_TRUE(present);
    EXPECT_EQ("DF", S(letters));

    pc.cdromOrder = {'F', 'D'};
    Call([&] { letters = CdromDriveLetters(); });
    EXPECT_EQ("FD", S(letters));

    pc.cdromExtension = false;
    present = true;
    Call([&] {
        present = CdromPresent();
        letters = CdromDriveLetters();
    });
    EXPECT_FALSE(present);
    EXPECT_EQ("", S(letters));
}

TEST_F(DrivesTest, DriveKindMapOfAConfiguredMachine) {
    pc.floppyType[0] = 4;
    pc.floppyType[1] = 2;
    pc.Drive('A', EmuDriveKind::Fixed);
    pc.Drive('E', EmuDriveKind::Remote);
    pc.Drive('F', EmuDriveKind::Cdrom);
    pc.Drive('G', EmuDriveKind::Fixed);
    pc.drives['G' - 'A'].ioctlAttr = 0x1000;   // bit 12 alone is not 'H'
    // A fault that fails every free-space query on these drives shows whether
    // the query was made at all.
    pc.InjectError('A', "", EmuFaultKind::Any, 21);
    pc.InjectError('D', "", EmuFaultKind::Any, 21);
    pc.InjectError('F', "", EmuFaultKind::Any, 21);

    Text map;
    Call([&] { map = BuildDriveKindMap(); });
    //         ABCDEFGHIJKLMNOPQRSTUVWXYZ
    EXPECT_EQ("42RCHCRxxxxxxxxxxxxxxxxxxx", S(map));
    for (const EmuFault& f : pc.faults)
        EXPECT_EQ(0u, f.hits) << f.drive << ": neither floppies nor CD-ROM drives are asked of DOS";
}

TEST_F(DrivesTest, DriveKindMapLeavesAAndBToTheBios) {
    pc.Drive('B', EmuDriveKind::Cdrom);
    pc.cdromOrder = {'B', 'D'};
    pc.floppyType[1] = 7;   // not a known drive type
    Text map;
    Call([&] { map = BuildDriveKindMap(); });
    EXPECT_EQ("xxRCxxxxxxxxxxxxxxxxxxxxxx", S(map));

    pc.floppyType[1] = 1;
    Call([&] { map = BuildDriveKindMap(); });
    EXPECT_EQ("x1RC", S(map).substr(0, 4));
}

TEST_F(DrivesTest, DriveKindMapWithoutTheExtensionHasNoCdrom) {
    pc.cdromExtension = false;
    pc.InjectError('C', "", EmuFaultKind::Any, 21);   // a drive DOS cannot answer for
    Text map;
    Call([&] { map = BuildDriveKindMap(); });
    EXPECT_EQ("xxxRxxxxxxxxxxxxxxxxxxxxxx", S(map));
    EXPECT_EQ(std::string::npos, S(map).find('C'));
}

TEST_F(DrivesTest, ChangeDriveAndDirectorySelectsThenChanges) {
    struct Case {
        std::string path;
        uint16_t want;
        char drive;         // current afterwards
        std::string dDir;   // D:'s current directory afterwards
    };
    const Case cases[] = {
        {"D:\\SUB", 0, 'D', "SUB"},
        {"D:", 0, 'D', "SUB"},   // a root given as "D:" only selects the drive
        {"D:\\", 0, 'D', ""},
        {"D:\\DATA\\2024", 0, 'D', "DATA\\2024"},
        {"C:", 0, 'C', "DATA\\2024"},
        {"Q:\\SUB", 15, 'C', "DATA\\2024"},   // no such drive: stays on C:
        {"D:\\NOPE", 3, 'D', "DATA\\2024"},
        {"", 15, 'D', "DATA\\2024"},
    };
    for (const Case& c : cases) {
        uint16_t got = 0xFFFF;
        Call([&] { got = ChangeDriveAndDirectory(T(c.path)); });
        EXPECT_EQ(c.want, got) << c.path;
        EXPECT_EQ(c.drive, pc.CurrentDriveLetter()) << c.path;
        EXPECT_EQ(c.dDir, pc.CurrentDirOf('D')) << c.path;
    }
}

}  // namespace
