// The run's memory requests and their release.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// Takes a block from the heap; when it cannot be had, ReportOutOfMemory.
FarBlock TakeHeapBlock(uint16_t bytes);
// The three lines and kExitOutOfMemory. The request is not retried.
[[noreturn]] void ReportOutOfMemory(uint16_t bytes);
// Releases DirTable and ReserveBlock (every exit after start-up that ends
// the run on purpose does so).
void ReleaseRunBlocks();
