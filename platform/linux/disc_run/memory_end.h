// When the runner's own memory runs out. A reserve is kept from the start;
// an allocation that fails gives it back, and the run ends there with what
// it has: the text report on stdout, the JSON report when its file is open,
// the reason on stderr, and the program's own out-of-memory code,
// kExitOutOfMemory (203); never an abort. The facts are whole at that
// moment: a container grows by a new block before it lets go of the old.
#pragma once
#include "platform/linux/facts/run_facts.h"

// Keeps the reserve and installs the new-handler: the first thing a run does.
void KeepMemoryReserve();
// What the end writes from then on: the facts (nullptr: the reports are
// out, only the status is left), and the JSON report's descriptor (-1:
// not open, or written and closed).
void EndOnOutOfMemoryWith(RunReport* report, int jsonFd);
// An output goes to stdout (--report -): the end writes no text report there.
void EndOnOutOfMemoryLeavesStdout();
