// The program's entry and driver: start-up, the main sequence, the end of the
// run. Never returns: every path ends in ProgramExit.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

[[noreturn]] void KormilanMain();
// Takes a block from the heap; when it cannot be had, ReportOutOfMemory.
FarBlock TakeHeapBlock(uint16_t bytes);
[[noreturn]] void ReportOutOfMemory(uint16_t bytes);
