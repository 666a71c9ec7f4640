// The program's entry and driver: start-up, the main sequence, the end of the
// run. Never returns: every path ends in ProgramExit.
#pragma once

[[noreturn]] void KormilanMain();
