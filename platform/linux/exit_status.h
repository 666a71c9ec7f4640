// The runner's exit statuses beside the program's own (0 normal end, 1 no
// drive to test, 203 out of memory, 255 Ctrl-Break or Ctrl-C, and a DOS
// error code 1..90 or 150..162 when its log cannot be created or closed or
// its start directory cannot be put back).
#pragma once

const int kExitGood = 0;          // ended normally, nothing failed
const int kExitBadUsage = 2;      // a bad option or argument: nothing ran
const int kExitFailures = 100;    // ended normally, but a failure was shown or logged
const int kExitIncomplete = 101;  // ended normally without a failure, but not everything was tested
const int kExitOutputFailed = 102;  // the log, --screen, --report or the report on stdout could not be written
const int kExitViolation = 125;   // the emulated PC stopped the program on an impossible request
