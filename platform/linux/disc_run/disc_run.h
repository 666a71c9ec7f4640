// One disc's run (or one PC's, with several CD-ROM drives and the drive to
// test named): the discs served, the program run, every output written,
// and the runner ended with the run's exit status.
#pragma once
#include "platform/linux/cli/options.h"

[[noreturn]] void TestOneDisc(const Options& o);
