#pragma once
#include "platform/counted_string.h"
#include "platform/machine.h"
// Levels 1 and 2: opens and reads every file, logging failures to Kormilan.log.
void TestFiles();

// The log's name, in the program's own directory.
extern const Text LogFileName;

// The log line of a failure: its kind's words ("Open error : ", ...), the
// path with its control characters shown as '?', and " (DOS error N)" when
// dosError is not 0.
Text FailureLine(FindingKind kind, const Text& path, uint16_t dosError);
