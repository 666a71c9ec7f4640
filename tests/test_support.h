// Small helpers shared by the unit tests: texts to and from std::string, the
// characters of a screen row, and a machine whose console has started.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/counted_string.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"

inline std::string TextStr(const Text& t) { return std::string(t.text, t.len); }

inline Text TextOf(const std::string& s) {
    Text t;
    TextSetChars(t, s.data(), (int)s.size());
    return t;
}

// count characters of a row from column on (1-based).
inline std::string CellsOf(const EmuPc& pc, int column, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (char)pc.CharAt(column + i, row);
    return s;
}

// A PC whose program storage is cleared and whose console has started, in
// attribute 07h, on a cleared screen.
class ConsoleFixture : public ::testing::Test {
protected:
    EmuPc pc;
    void SetUp() override {
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] {
                      ClearRunStorage();
                      ConsoleStart();
                      CurrentAttr = 0x07;
                      ConsoleClear();
                  }));
    }
    std::string Cells(int column, int row, int count) const { return CellsOf(pc, column, row, count); }
};
