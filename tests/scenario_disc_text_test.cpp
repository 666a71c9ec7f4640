// Text from the disc on the screen and in the log: names holding control
// characters (a crafted or damaged disc) are shown and logged with '?' in
// their place, so that they neither move the cursor nor break the frames,
// while the program still opens them by the names the disc gives.
#include "tests/scenario_support.h"

namespace {

// A disc whose names hold CR, LF, BS, ESC, BEL and TAB, or '?' in their place.
void NamesDisc(EmuPc& pc, char odd) {
    auto name = [odd](const char* plain) {
        std::string s = plain;
        for (char& c : s)
            if (c == '#') c = odd;
        return s;
    };
    MemoryDisc& d = pc.Drive('D', EmuDriveKind::Cdrom).Label(name("LA#EL"));
    d.File(name("A#B.TXT"), 3000).File(name("C#[2J.BIN"), 600000);
    d.File(name("S#D\\E#F.TXT"), 100).File(name("S#D\\G.TXT"), 10);
    d.File("PLAIN.TXT", 50);
    pc.InjectError('D', name("D:\\S#D\\E#F.TXT"), EmuFaultKind::Open, 5);
    FixClock(pc);
}

TEST(DiscText, ControlCharactersInNamesShowAsQuestionMarks) {
    for (const char odd : {'\r', '\n', '\b', '\x1b', '\a', '\t'}) {
        SCOPED_TRACE((int)odd);
        for (const char* tail : {"", " /2"}) {
            EmuPc shown, plain;
            NamesDisc(shown, odd);
            NamesDisc(plain, '?');
            ASSERT_EQ(0, EmuRun(shown, tail));
            ASSERT_EQ(0, EmuRun(plain, tail));
            // Cell for cell the screen of the same disc whose names hold '?'.
            for (int row = 1; row <= 25; ++row)
                EXPECT_EQ(plain.RowText(row), shown.RowText(row)) << "row " << row;
            EXPECT_EQ(0, memcmp(plain.vram, shown.vram, sizeof shown.vram)) << "attributes";
            EXPECT_EQ(0u, shown.beeps);
            const std::vector<std::string> log = {"Open error : D:\\S?D\\E?F.TXT"};
            EXPECT_EQ(log, LogLines(shown));
            EXPECT_EQ(log, LogLines(plain));
            // Every file was opened by its own name: the fault struck, and
            // the finding names the file as the disc does.
            EXPECT_EQ(1u, shown.faults[0].hits);
            ASSERT_EQ(1u, shown.findings.size());
            EXPECT_EQ(std::string("D:\\S") + odd + "D\\E" + odd + "F.TXT", shown.findings[0].path);
            EXPECT_NE(0, shown.FindOnRow(23, "Done!!!!!!!"));
        }
    }
}

}  // namespace
