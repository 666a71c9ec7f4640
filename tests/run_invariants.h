// What must hold after any run of the program on the emulated PC, whatever
// failed during it: the anomaly sweep and the fuzzers check every run with
// it. No test framework here, so that the fuzzers can use it too.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"

// The PC as the run found it, and what a run without failures logged.
struct RunStartState {
    char startDrive = 'C';
    std::string dirs[26];                 // each drive's current directory
    char testedDrive = 'D';
    std::string logPath = "C:\\KORMILAN.LOG";
    std::vector<std::string> cleanLog;    // the lines a run without failures logs
};

// Takes the start state of pc before the run (the clean log is the
// caller's to fill in).
RunStartState StartStateOf(const EmuPc& pc, char testedDrive);

// The log's lines without their CR LF (none when there is no log): what a
// run without failures logs is its cleanLog.
std::vector<std::string> LogLinesOf(EmuPc& pc, const std::string& logPath);

// What the run met, beyond what the clean run met.
struct RunFailures {
    // True when something on the tested drive could not be read: a listing,
    // an open, a read, a seek or a change of directory that failed.
    bool couldNotRead = false;
    // A DOS error code the run may end with: the code of the failure that
    // struck (150 + n for a critical error n); 0 when none.
    std::vector<int> dosCodes;
    // Whether a log line may name this entry (a full DOS path, no trailing
    // backslash but a root's): true for the entries whose calls failed.
    std::function<bool(const std::string&)> failedEntry;
};

// The failures of pc's one-shot failure and injected faults, after the run.
RunFailures FailuresOf(const EmuPc& pc, char testedDrive);

// Every invariant that does not hold, as a message; empty when all hold.
std::vector<std::string> CheckRunInvariants(EmuPc& pc, int exitCode, const RunStartState& start,
                                            const RunFailures& failures);
