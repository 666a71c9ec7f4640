// The station as the command line asks for it (--each-disc DRIVE): what it
// cannot be given refused, the report directory made and the summary's
// files planned before the drive is asked anything, each disc tested by a
// child running the one-disc run (StartDiscRun, EndDiscRun), Ctrl-C between
// discs the station's end, and at the end the summary of every disc.
#pragma once
#include "platform/linux/cli/options.h"

[[noreturn]] void TestEachDisc(const Options& o);
