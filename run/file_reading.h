#pragma once
#include "platform/counted_string.h"
// Levels 1 and 2: opens and reads every file, logging failures to Kormilan.log.
void TestFiles();

// The log's name, in the program's own directory.
extern const Text LogFileName;
