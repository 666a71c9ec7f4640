// The program's exit codes. Any other code the program ends with is the DOS
// error code of what it stopped on: its log could not be created, written
// or closed, or a directory could not be put back (run_end.h).
//
// The DOS start code (assembler through the C preprocessor) returns two of
// them before the core runs, so each code is written here once, in a form
// both languages read: a constant for C++, a symbol for the assembler.
#pragma once

#if defined(__ASSEMBLER__)
#define KORMILAN_EXIT_CODE(name, code) .equ name, code
#else
#include <stdint.h>
#define KORMILAN_EXIT_CODE(name, code) const uint8_t name = code;
#endif

KORMILAN_EXIT_CODE(kExitNormal, 0)         // the run ended normally, or the help text was shown
KORMILAN_EXIT_CODE(kExitNoDrive, 1)        // no CD-ROM drive, and none named
KORMILAN_EXIT_CODE(kExitOldProcessor, 202) // the processor is older than an 80386 (start code)
KORMILAN_EXIT_CODE(kExitOutOfMemory, 203)  // a memory request cannot be met
KORMILAN_EXIT_CODE(kExitBreak, 255)        // Ctrl-Break or Ctrl-C

#undef KORMILAN_EXIT_CODE
