// Helpers of the scenario tests: the fixture discs of tests/fixtures/manifests, a PC set
// up as the cases need it, and the comparison of the final screen with its
// expected screen in tests/golden (format in screen_file.h).
//
// KORMILAN_UPDATE_GOLDEN=1 in the environment writes the actual screen over
// the expected one (keeping its comment and masks) instead of comparing: a
// tool for a changed layout, whose diff is then read and checked by hand.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "tests/screen_file.h"
#include "tests/test_support.h"

std::string SourcePath(const std::string& relative);

// tests/fixtures/manifests/<name>.disc as the disc of drive letter.
MemoryDisc& LoadDisc(EmuPc& pc, char letter, EmuDriveKind kind, const std::string& name);

// A fixed time of day, so that the screens differ only where they should.
void FixClock(EmuPc& pc);

ScreenImage ScreenOf(const EmuPc& pc);

// The final screen against tests/golden/<name>.screen. mainScreen: the
// clock fields and the rate are masked when the file is first written.
::testing::AssertionResult ScreenMatchesGolden(const EmuPc& pc, const std::string& name,
                                               bool mainScreen = true);

// What the log in C:\ holds, and its lines without their CR LF (the bytes
// are checked to end each line with CR LF).
std::vector<std::string> LogLines(EmuPc& pc, const std::string& logPath = "C:\\KORMILAN.LOG");

// s cut or filled with blanks to n characters, as a screen line is.
inline std::string PadTo(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// s without its trailing blanks.
inline std::string Trim(const std::string& s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Row text from column `from` to column `to`, both 1-based and inclusive.
std::string RowPart(const EmuPc& pc, int row, int from, int to);
