#include "tests/scenario_support.h"

#include <stdlib.h>

#include "tests/disc_manifest.h"

std::string SourcePath(const std::string& relative) {
    return std::string(KORMILAN_SOURCE_DIR) + "/" + relative;
}

MemoryDisc& LoadDisc(EmuPc& pc, char letter, EmuDriveKind kind, const std::string& name) {
    MemoryDisc& disc = pc.Drive(letter, kind);
    std::string error;
    const std::string path = SourcePath("tests/fixtures/manifests/" + name + ".disc");
    EXPECT_TRUE(LoadDiscManifestFile(disc, path, &error)) << path << ": " << error;
    return disc;
}

void FixClock(EmuPc& pc) {
    pc.dosTimeSet = true;
    pc.dosTime = {10, 20, 30, 0};
}

namespace {

// The character layer in readable glyphs, for failure messages.
std::string Glyphs(const EmuPc& pc) {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
        out += "|";
        for (int c = 1; c <= 80; ++c) out += Cp437Glyph((uint8_t)pc.CharAt(c, r));
        out += "|\n";
    }
    return out;
}

}  // namespace

ScreenImage ScreenOf(const EmuPc& pc) {
    return ScreenFromCells(pc.vram, pc.CursorColumn(), pc.CursorRow());
}

::testing::AssertionResult ScreenMatchesGolden(const EmuPc& pc, const std::string& name,
                                               bool mainScreen) {
    const std::string path = SourcePath("tests/golden/" + name + ".screen");
    ScreenFile expected;
    std::string error;
    const bool loaded = LoadScreenFile(path, &expected, &error);
    const ScreenImage actual = ScreenOf(pc);
    const char* update = getenv("KORMILAN_UPDATE_GOLDEN");
    if (update && *update && *update != '0') {
        ScreenFile written;
        written.comment = loaded ? expected.comment : name + "\n";
        written.masks = loaded ? expected.masks
                               : (mainScreen ? MainScreenMasks() : std::vector<ScreenMask>());
        written.image = actual;
        written.hasCursor = true;
        if (!SaveScreenFile(path, written)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "rewritten";
    }
    if (!loaded) return ::testing::AssertionFailure() << error << "\nactual screen:\n" << Glyphs(pc);
    const std::vector<std::string> diffs = CompareScreen(expected, actual);
    if (diffs.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << name << ".screen differs:\n";
    for (const std::string& d : diffs) r << "  " << d << "\n";
    r << "actual screen:\n" << Glyphs(pc);
    return r;
}

std::vector<std::string> LogLines(EmuPc& pc, const std::string& logPath) {
    std::vector<std::string> lines;
    const std::string bytes = pc.FileBytes(logPath);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the log's last line has no CR LF: " << bytes.substr(start);
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string RowPart(const EmuPc& pc, int row, int from, int to) {
    return pc.RowText(row).substr(from - 1, to - from + 1);
}
