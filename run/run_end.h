// The end of the run and the directories it puts back.
#pragma once
#include <stdint.h>
#include "platform/counted_string.h"

// " (DOS error n)": the tail of every report that names a DOS error code.
Text DosErrorText(uint16_t code);

// Tells the platform what every exit puts back: the tested drive's own
// directory (once NoteTestedDir knows it), then the start directory and
// drive. Called when StartDir is taken and again after the command line.
void ArmExitDirectories();
// Notes TestedDir: the current directory of the drive under test, when it
// is not the start drive; when the query fails, TestedDirError.
void NoteTestedDir();

// The close of every run that got past the command line: DirTable and
// ReserveBlock released, the cursor at column 1 of row 24 in 07h, the tested
// drive's directory and the start directory put back, then the exit.
// exitCode is kExitNormal for a normal end, or the DOS error code of a
// failure the run stopped on (the log file). When a directory cannot be put
// back, that is reported on the activity line and its DOS error code becomes
// the exit code of a run that would otherwise end normally.
[[noreturn]] void EndRun(uint16_t exitCode);
