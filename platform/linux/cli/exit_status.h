// The runner's exit statuses. A run the program ended other than normally
// keeps the program's own code (run/exit_codes.h: no drive, an old
// processor, out of memory, Ctrl-Break; or a DOS error code); the statuses
// here say what a normal end found, and what the runner itself met.
#pragma once
#include "run/exit_codes.h"

const int kExitGood = kExitNormal;  // ended normally, nothing failed
const int kExitBadUsage = 2;      // a bad option or argument: nothing ran
const int kExitFailures = 100;    // ended normally, but a failure was shown or logged
const int kExitIncomplete = 101;  // ended normally without a failure, but not everything was tested
const int kExitOutputFailed = 102;  // an output could not be written
const int kExitViolation = 125;   // the emulated PC stopped the program on an impossible request

// How bad a run's end is, for the worst of several runs: a clean run, an
// incomplete one, one that found failures, one whose output could not be
// written, and worst any run that could not test its disc at all.
inline int ExitStatusRank(int status) {
    if (status == kExitGood) return 0;
    if (status == kExitIncomplete) return 1;
    if (status == kExitFailures) return 2;
    if (status == kExitOutputFailed) return 3;
    return 4;
}
// The worse of two statuses (of one rank, the greater), whatever their order.
inline int WorseStatus(int a, int b) {
    if (ExitStatusRank(a) != ExitStatusRank(b)) return ExitStatusRank(a) > ExitStatusRank(b) ? a : b;
    return a > b ? a : b;
}

// What each exit status means, in the words --help and the manual give it.
struct ExitStatusMeaning {
    const char* status;   // "0", "100", "other", "128+N"
    const char* words;
};
const ExitStatusMeaning kExitStatusMeanings[] = {
    {"0", "the run ended normally and nothing failed (also after the help text)"},
    {"1", "no drive to test (no CD-ROM drive, none named)"},
    {"2", "a bad option or argument (an output that may not be written, a path that names nothing, a drive "
          "that is not there); nothing ran"},
    {"100", "the run ended normally, but a failure was shown or logged, the mapfile marks part of a file or "
            "directory unrescued, or a checksum differs from a list's or the implanted MD5"},
    {"101", "no failure, but the test is incomplete: stopped with Esc, a file of 4 GiB or more seen only as "
            "far as DOS sees it, a listed file or the implanted MD5 not verified, or a checksum list that names "
            "nothing on the disc"},
    {"102", "an output ({outputs}) or the report on stdout could not be written"},
    {"125", "the emulated PC stopped the program on an impossible request"},
    {"202", "the processor is older than an 80386 (never on the emulated PC)"},
    {"203", "the program ran out of memory"},
    {"255", "stopped by Ctrl-C (Ctrl-Break)"},
    {"other", "a DOS error code (1..90, 150..162): the program's log could not be created or closed, or its "
              "start directory could not be put back"},
    {"128+N", "ended by signal N (the terminal is put back first)"},
};
