// One disc's run (or one PC's, with several CD-ROM drives and the drive to
// test named): the discs served, the program run, every output written,
// and the runner ended with the run's exit status.
#pragma once
#include "platform/linux/cli/options.h"
#include "platform/linux/outputs/output_files.h"

[[noreturn]] void TestOneDisc(const Options& o);

// Ends the runner as a bad argument when its stdout or stderr is a file the
// run reads, lies in a tree under test, or is an output the rule planned.
void CheckStreams(const OutputRule& rule);
