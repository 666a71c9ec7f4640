// What a run found, as the runner reports it: gathered from the program's run
// state, its log and the notes of the host drives; the plain-text report, the
// JSON report, the reason an early end gets on stderr, and the exit status.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"

struct ReportFailure {
    std::string kind;       // open, read, chdir, list, path-too-long, other
    std::string line;       // the log line
    std::string dosPath;
    std::string hostPath;   // empty when the DOS path names nothing on a host drive
    int dosError = -1;      // the "(DOS error N)" of the line, -1 when none
};

struct ReportHostError {
    std::string operation;  // list, open, read, write
    std::string dosPath;
    std::string hostPath;
    std::string error;      // the host's words for it
};

struct ReportOversized {
    std::string dosPath, hostPath;
    uint64_t hostSize = 0;
};

struct RunReport {
    int programCode = 0;            // the program's exit code, or kEmuViolation
    std::vector<std::string> violations;
    std::string drive;              // "D:", empty when none was tested
    bool driveIsCdrom = false;
    std::string hostRoot;           // the tested drive's host tree, if it has one
    std::string label;              // empty: none
    int level = 1;
    std::string status;             // the Status field, trimmed
    int32_t directories = 0, rootDirectories = 0, files = 0;
    uint32_t bytes = 0;
    std::string speed;              // the Read speed field, trimmed
    bool stoppedByEsc = false;
    std::vector<ReportFailure> failures;
    std::vector<ReportHostError> hostErrors;
    std::vector<ReportOversized> oversized;
    std::vector<std::string> outputErrors;   // the runner's own writes that failed
    std::string logPath;                     // the host log, when the program created it
    std::string logProblem;                  // why the program's log failed, if it did
    int exitStatus = 0;
};

// Gathers the report after the run on pc; log is the program's log text.
RunReport GatherReport(EmuPc& pc, int programCode, const std::string& log);
// The exit status the report's facts give (kExitGood ... or the program's code).
int ExitStatusOf(const RunReport& r);
// The plain-text report: the screen text first when given.
std::string ReportText(const RunReport& r, const std::string& screenText);
// The JSON report.
std::string ReportJson(const RunReport& r);
// The reason for an early end or a status other than 0, for stderr; empty
// when there is nothing to say.
std::string EndReason(const RunReport& r);
