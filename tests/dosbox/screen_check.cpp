// dosbox_screen_check: compares a screen dump of KORMILAN.COM in DOSBox
// (SCREEN.BIN: 4000 bytes of character and attribute, then the cursor's
// column and row, 0-based) with an expected screen, cell by cell.
//
//   dosbox_screen_check GOLDEN.screen SCREEN.BIN
//       against an expected screen of the emulated-PC scenario tests, with
//       its own masks and cursor
//   dosbox_screen_check --dump [--main] [--ignore ROW COL LEN]... OTHER.BIN SCREEN.BIN
//       against a 4000-byte dump of the Linux runner on the same tree; with
//       --main the clock fields and the measured rate are not compared;
//       --ignore leaves cells out altogether, characters and attributes (a
//       field that differs by nature between the two machines)
// Exit code 0 when they match, 1 with the differences on stdout, 2 on an
// unreadable file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/screen_file.h"

namespace {

bool ReadBytes(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

int Usage() {
    fprintf(stderr, "usage: dosbox_screen_check GOLDEN.screen SCREEN.BIN\n"
                    "       dosbox_screen_check --dump [--main] OTHER.BIN SCREEN.BIN\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool dump = false, mainMasks = false;
    struct Ignored { int row, column, length; } ignored[8];
    int ignoredCount = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (strcmp(argv[i], "--dump") == 0) {
            dump = true;
        } else if (strcmp(argv[i], "--main") == 0) {
            mainMasks = true;
        } else if (strcmp(argv[i], "--ignore") == 0 && i + 3 < argc && ignoredCount < 8) {
            Ignored& g = ignored[ignoredCount++];
            g.row = atoi(argv[i + 1]);
            g.column = atoi(argv[i + 2]);
            g.length = atoi(argv[i + 3]);
            if (g.row < 1 || g.row > 25 || g.column < 1 || g.length < 0 || g.column + g.length > 81)
                return Usage();
            i += 3;
        } else {
            return Usage();
        }
    }
    if (argc - i != 2) return Usage();
    const std::string expectedPath = argv[i], actualPath = argv[i + 1];

    std::string actualBytes;
    if (!ReadBytes(actualPath, &actualBytes) || actualBytes.size() < 4002) {
        fprintf(stderr, "dosbox_screen_check: %s is no screen dump\n", actualPath.c_str());
        return 2;
    }
    const uint8_t* cells = (const uint8_t*)actualBytes.data();
    const ScreenImage actual = ScreenFromCells(cells, cells[4000] + 1, cells[4001] + 1);

    ScreenFile expected;
    if (dump) {
        std::string other;
        if (!ReadBytes(expectedPath, &other) || other.size() < 4000) {
            fprintf(stderr, "dosbox_screen_check: %s is no screen dump\n", expectedPath.c_str());
            return 2;
        }
        expected.image = ScreenFromCells((const uint8_t*)other.data(), 0, 0);
        if (mainMasks) expected.masks = MainScreenMasks();
    } else {
        std::string error;
        if (!LoadScreenFile(expectedPath, &expected, &error)) {
            fprintf(stderr, "dosbox_screen_check: %s: %s\n", expectedPath.c_str(), error.c_str());
            return 2;
        }
    }
    for (int k = 0; k < ignoredCount; ++k)
        for (int c = ignored[k].column; c < ignored[k].column + ignored[k].length; ++c) {
            expected.image.chars[ignored[k].row - 1][c - 1] = actual.chars[ignored[k].row - 1][c - 1];
            expected.image.attrs[ignored[k].row - 1][c - 1] = actual.attrs[ignored[k].row - 1][c - 1];
        }
    const auto diffs = CompareScreen(expected, actual);
    for (const std::string& d : diffs) printf("%s\n", d.c_str());
    return diffs.empty() ? 0 : 1;
}
