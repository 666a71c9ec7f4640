// The program's entry and driver: start-up, the main sequence, the end of the
// run. Never returns: every path ends in ProgramExit.
#pragma once
#include <stdint.h>
#include "platform/counted_string.h"
#include "platform/machine.h"

[[noreturn]] void KormilanMain();
// Takes a block from the heap; when it cannot be had, ReportOutOfMemory.
FarBlock TakeHeapBlock(uint16_t bytes);
[[noreturn]] void ReportOutOfMemory(uint16_t bytes);

// The close of every run that got past the command line: DirTable and
// ReserveBlock released, the cursor at column 1 of row 24 in 07h, the start
// directory restored, then the exit. exitCode is 0 for a normal end, or the
// DOS error code of a failure the run stopped on (the log file). When the
// start directory cannot be restored, that is reported on the activity line
// and its DOS error code becomes the exit code of a run that would otherwise
// end with 0.
[[noreturn]] void EndRun(uint16_t exitCode);

// Releases DirTable and ReserveBlock (every exit after start-up that ends
// the run on purpose does so).
void ReleaseRunBlocks();

// " (DOS error n)": the tail of every report that names a DOS error code.
Text DosErrorText(uint16_t code);
