// The command line: default drive, drive and level arguments, help, and
// tails of any bytes. Each case runs ParseCommandLine on a PC with a fixed
// disc at D: and CD-ROM drives at E: and F: (reported F first).
#include <string>

#include "platform/emu/emu_pc.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "tests/scenario_support.h"

namespace {

struct ArgCase {
    const char* name;
    std::string tail;
    int exit;            // kEmuReturned when ParseCommandLine returns
    const char* root;    // DriveRoot afterwards
    int level;
    bool cdrom;
};
PRINT_CASE_AS(ArgCase, name)

int Parse(EmuPc& pc, const std::string& tail) {
    pc.commandTail = tail;
    return EmuCall(pc, [] {
        ClearRunStorage();
        DirTable = HeapAllocate(DirTableBytes);
        ParseCommandLine();
    });
}

void DrivesDEF(EmuPc& pc) {
    pc.Drive('D', EmuDriveKind::Fixed);
    pc.Drive('E', EmuDriveKind::Cdrom);
    pc.Drive('F', EmuDriveKind::Cdrom);
    pc.cdromOrder = {'F', 'E'};
}

class CommandLine : public ::testing::TestWithParam<ArgCase> {};

TEST_P(CommandLine, SetsDriveAndLevel) {
    const ArgCase& c = GetParam();
    EmuPc pc;
    DrivesDEF(pc);
    ASSERT_EQ(c.exit, Parse(pc, c.tail));
    EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
    if (c.exit != kEmuReturned) return;
    EXPECT_EQ(c.root, std::string(DriveRoot.text, DriveRoot.len));
    EXPECT_EQ(c.level, TestLevel);
    EXPECT_EQ(c.cdrom, DriveIsCdrom);
    EXPECT_EQ(1, SpeedFileCount);
    EmuCall(pc, [&c] {
        const DirEntry root = DirTableEntry(1);
        EXPECT_EQ(c.root, std::string(root.text, root.len));
    });
}

const std::string kSpaces124(124, ' ');

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        ArgCase{"NoArgumentsTakesLowestCdromLetter", "", kEmuReturned, "E:\\", 1, true},
        ArgCase{"LowerCaseDrive", " d:", kEmuReturned, "D:\\", 1, false},
        ArgCase{"UpperCaseDrive", " D:", kEmuReturned, "D:\\", 1, false},
        ArgCase{"DriveWithPathIgnoresThePath", " D:\\DATA", kEmuReturned, "D:\\", 1, false},
        ArgCase{"DigitBeforeColonIgnored", " 1:", kEmuReturned, "E:\\", 1, true},
        ArgCase{"LetterWithoutColonIgnored", " D", kEmuReturned, "E:\\", 1, true},
        ArgCase{"NamedCdromIsCdrom", " f:", kEmuReturned, "F:\\", 1, true},
        ArgCase{"LastLevelWins", " /2 /0", kEmuReturned, "E:\\", 0, true},
        ArgCase{"LevelAfterDrive", " D: /0", kEmuReturned, "D:\\", 0, false},
        ArgCase{"LevelBeforeDrive", " /0 D:", kEmuReturned, "D:\\", 0, false},
        ArgCase{"LastDriveWins", " F: D:", kEmuReturned, "D:\\", 1, false},
        ArgCase{"OtherLevelsIgnored", " /2 /3 /1X /", kEmuReturned, "E:\\", 2, true},
        ArgCase{"ControlsSeparateArguments", std::string("\tD:\x01/2\x1f", 7), kEmuReturned,
                "D:\\", 2, false},
        ArgCase{"NulSeparatesArguments", std::string(" /2\0D:", 6), kEmuReturned, "D:\\", 2,
                false},
        // 81h F: is one argument whose second character is 'F'; E9h is no
        // letter, and no a..z to be raised either.
        ArgCase{"HighCodesBelongToTheArgument", " D:\xE9 \x81" "F: \xE9:", kEmuReturned,
                "D:\\", 1, false},
        ArgCase{"FullTailLastArgumentRead", kSpaces124 + " /2", kEmuReturned, "E:\\", 2, true},
        ArgCase{"FullTailOneArgument", std::string(125, 'x') + "D:", kEmuReturned, "E:\\", 1,
                true},
        ArgCase{"HelpQuestionMark", " ?", 0, "", 0, false},
        ArgCase{"HelpSlashQuestionMark", " /?", 0, "", 0, false},
        ArgCase{"HelpAfterDrive", " E:?", 0, "", 0, false},
        ArgCase{"HelpAtTheEndOfAFullTail", std::string(126, '/') + "?", 0, "", 0, false}),
    [](const ::testing::TestParamInfo<ArgCase>& i) { return std::string(i.param.name); });

TEST(CommandLine, EveryByteValueInAFullTailIsTakenSafely) {
    // 127 bytes of every value, rotated: never a crash, never a violation of
    // the machine, and the run either goes on or shows the help text.
    for (int start = 0; start < 256; start += 37) {
        std::string tail;
        for (int i = 0; i < 127; ++i) tail += (char)((start + i * 3) & 0xFF);
        EmuPc pc;
        DrivesDEF(pc);
        const int code = Parse(pc, tail);
        const bool help = tail.find('?') != std::string::npos;
        EXPECT_EQ(help ? 0 : kEmuReturned, code) << "start " << start;
        EXPECT_TRUE(pc.violations.empty()) << pc.violations.front();
    }
}

TEST(CommandLine, ExtensionOrderDoesNotChooseTheDrive) {
    EmuPc pc;
    pc.Drive('E', EmuDriveKind::Cdrom);
    pc.Drive('D', EmuDriveKind::Cdrom);
    pc.cdromOrder = {'E', 'D'};
    ASSERT_EQ(kEmuReturned, Parse(pc, ""));
    EXPECT_EQ("D:\\", std::string(DriveRoot.text, DriveRoot.len));
    EXPECT_TRUE(DriveIsCdrom);
}

}  // namespace
