// The runner's exit statuses. A run the program ended other than normally
// keeps the program's own code (run/exit_codes.h: no drive, an old
// processor, out of memory, Ctrl-Break; or a DOS error code); the statuses
// here say what a normal end found, and what the runner itself met.
#pragma once
#include "run/exit_codes.h"

const int kExitGood = kExitNormal;  // ended normally, nothing failed
const int kExitBadUsage = 2;      // a bad option or argument: nothing ran
const int kExitFailures = 100;    // ended normally, but a failure was shown or logged
const int kExitIncomplete = 101;  // ended normally without a failure, but not everything was tested
const int kExitOutputFailed = 102;  // the log, --screen, --report or the report on stdout could not be written
const int kExitViolation = 125;   // the emulated PC stopped the program on an impossible request
