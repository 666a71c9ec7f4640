#include "tests/fuzz/fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>

void FuzzStartPc(EmuPc& pc, uint64_t callBudget) {
    pc.dosTimeSet = true;
    pc.dosTime = {10, 20, 30, 0};
    pc.InMemory('C')->Dir("TOOLS");
    pc.SetCurrent('C', "TOOLS");
    pc.callBudget = callBudget;
}

std::string Printable(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

std::string ScreenRow(const std::string& row) {
    std::string s;
    for (unsigned char c : row) {
        switch (c) {
        case 0xB3: s += '|'; break;
        case 0xC4: s += '-'; break;
        case 0xDA: case 0xBF: case 0xC0: case 0xD9: s += '+'; break;
        default: s += c >= 0x20 && c < 0x7F ? std::string(1, (char)c) : Printable(std::string(1, (char)c));
        }
    }
    return s;
}

void CheckRunOrAbort(EmuPc& pc, int exitCode, const RunStartState& start,
                     const RunFailures& failures, const std::string& what) {
    const std::vector<std::string> complaints = CheckRunInvariants(pc, exitCode, start, failures);
    if (complaints.empty()) return;
    fprintf(stderr, "\n== run invariants broken: %s\nexit code %d\n", what.c_str(), exitCode);
    for (const std::string& c : complaints) fprintf(stderr, "  %s\n", c.c_str());
    fprintf(stderr, "screen:\n");
    for (int row = 1; row <= 25; ++row) fprintf(stderr, "  %s\n", ScreenRow(pc.RowText(row)).c_str());
    if (pc.FileExists(start.logPath))
        fprintf(stderr, "log:\n%s\n", Printable(pc.FileBytes(start.logPath)).c_str());
    abort();
}
