// What the fuzz targets share: the PC they start from and the check of each
// run, which ends the process on any complaint so that libFuzzer keeps the
// input.
#pragma once
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "tests/run_invariants.h"

// A fixed time of day, C:\TOOLS as the start directory and a budget of
// machine calls far beyond what any run of the targets needs, so that a
// run that does not end becomes a violation.
void FuzzStartPc(EmuPc& pc, uint64_t callBudget);

// The checks of run_invariants.h; on any complaint prints them, what the run
// was, its screen and its log, and aborts.
void CheckRunOrAbort(EmuPc& pc, int exitCode, const RunStartState& start,
                     const RunFailures& failures, const std::string& what);

// A screen row with the frame's lines in ASCII, other bytes as Printable.
std::string ScreenRow(const std::string& row);

// Text with the bytes below 20h and from 7Fh shown as \xNN.
std::string Printable(const std::string& bytes);
