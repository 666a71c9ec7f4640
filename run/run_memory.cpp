// The run's memory: every heap request goes through TakeHeapBlock, and one
// that cannot be met ends the run in ReportOutOfMemory.
#include "run/run_memory.h"

#include "platform/console.h"
#include "run/exit_codes.h"
#include "run/run_state.h"
#include "services/format.h"

FarBlock TakeHeapBlock(uint16_t bytes) {
    const FarBlock block = HeapAllocate(bytes);
    if (block == 0) ReportOutOfMemory(bytes);
    return block;
}

void ReportOutOfMemory(uint16_t bytes) {
    ConsoleWriteLine("\rSorry, I run out memory.");
    Text line = MakeText("I have to stop now! Needs ");
    TextAddLong(line, bytes, 1);
    TextAdd(line, " bytes");
    ConsoleWriteLine(line);
    line = MakeText("Have only ");
    const uint32_t largest = HeapLargestFree();
    TextAddLong(line, largest > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)largest, 1);
    TextAdd(line, " bytes");
    ConsoleWriteLine(line);
    ProgramExit(kExitOutOfMemory);
}

void ReleaseRunBlocks() {
    if (DirTable != 0) HeapRelease(DirTable);
    if (ReserveBlock != 0) HeapRelease(ReserveBlock);
    DirTable = 0;
    ReserveBlock = 0;
}
