// Many discs in one call: each disc given tested in a run of its own (a
// child process running the one-disc run), up to --jobs at once, a drive
// one disc at a time; a line per disc as its run ends, its report and log
// named after it, and a summary of them all; the exit status the worst of
// the runs'. And --summary: reports made anywhere merged into one summary.
#pragma once
#include "platform/linux/options.h"

// Whether the call is a shelf's: more than one disc with no drive named for
// one PC to test, or --report-dir.
bool IsShelf(const Options& o);
[[noreturn]] void TestShelf(const Options& o);
[[noreturn]] void MergeSummaries(const Options& o);
