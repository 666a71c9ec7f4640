// What a run found, gathered as facts from the emulated PC after the run:
// the program's findings (what it showed and logged, and what its scan and
// speed test met), the notes of the disc sources (what the host or the disc
// said that DOS cannot), the counts of the run state. The exit status and
// the words of the result come from these facts alone.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/shelf/disc_identity.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/facts/host_speed.h"
#include "platform/linux/facts/report_kinds.h"
#include "platform/linux/facts/rescue_gaps.h"
#include "platform/linux/checksums/sum_facts.h"
#include "platform/linux/facts/tested_source.h"

// Something that could not be read or tested: a failure the program showed
// and logged, one its scan or speed test met (and no later phase showed),
// or one that only the host or the disc's structure tells.
struct ReportFailure {
    // The program's own kinds (read, open, list, chdir, path-too-long), the
    // disc's notes' (report_kinds.h); not-rescued (phase mapfile: sectors
    // of the entry the rescue's mapfile marks unrescued, whatever the run
    // read); the checksums' (phase checksums: made from RunReport::sums
    // when a report is written, sum_report.h)
    Named<ReportKind> kind = ReportKind::Read;
    Named<ReportPhase> phase = ReportPhase::None;
    std::string line;       // the program's log line, or the runner's words (code page 437)
    std::string dosPath;    // as DOS knows it (code page 437, as the disc gives it)
    std::string hostPath;   // the host file or directory behind it; empty when none
    int dosError = -1;      // the line's DOS error, -1 when none
    std::string reason;     // what the host or the disc said of it; empty when nothing
    // The entry of the disc it names: its drive and node; -1 when it names
    // none (a list, a listed file not on the disc, the status). A report
    // shows an entry once, with every finding of it (report_lists.h).
    char drive = 0;
    int32_t node = -1;
    RescueGap gap;          // not-rescued: what the mapfile marks of the entry
};

// Something left untested while nothing failed in it.
struct ReportUntested {
    // Of the disc (oversized, no-dos-name, beyond-table, nothing-to-test,
    // audio-track, form2-file) or of the checksums (made from
    // RunReport::sums, sum_report.h); report_kinds.h
    Named<ReportKind> kind = ReportKind::Oversized;
    std::string dosPath;    // the entry (code page 437); empty for nothing-to-test
    std::string hostPath;
    uint64_t bytes = 0;     // oversized: the file's size
    uint32_t directories = 0, files = 0;   // what it leaves untested, itself included
    std::string detail;     // the runner's words
    char drive = 0;         // the entry, as ReportFailure's
    int32_t node = -1;
};

struct RunReport {
    int programCode = kExitNormal;  // the program's exit code, or kEmuViolation
    std::vector<std::string> violations;
    std::string drive;              // "D:", empty when none was tested
    bool driveIsCdrom = false;
    std::string hostRoot;           // the tested drive's host tree, if it has one
    TestedSource tested;            // what the tested drive's disc was read from
    DiscGap discGap;                // with a mapfile: what it marks of the disc
    std::string label;              // code page 437; empty: none
    int level = 1;
    std::string status;             // the Status field, trimmed (code page 437)
    int32_t directories = 0, rootDirectories = 0, files = 0;
    uint32_t bytes = 0;
    // The bytes of the files the program counted by the disc's own sizes, a
    // file of 4 GiB or more whole (TrueTotalOf); trueBytesKnown false where
    // the runner cannot tell which files those were.
    uint64_t trueBytes = 0;
    bool trueBytesKnown = false;
    // The directories the tested disc's path table names that no directory
    // record of its tree reaches (each a failure, malformed).
    uint32_t unreachedDirectories = 0;
    std::string session;            // a multi-session disc: the session served, in words
    std::string speed;              // the Read speed field, trimmed
    HostSpeed hostSpeed;            // the file test's bytes over host time, beside it
    bool stoppedByEsc = false;
    int signal = 0;                 // the SIGTERM or SIGHUP that ended the run early; 0: none
    std::vector<ReportFailure> failures;
    std::vector<ReportUntested> untested;
    std::vector<std::string> noDisc;         // "D: (/dev/sr0): no disc in the drive", per drive
    std::vector<std::string> outputErrors;   // the runner's own writes that failed (AddOutputError)
    std::string logPath;                     // the host log, when the program created it
    std::string logProblem;                  // why the program's log failed, if it did
    SumFacts sums;                           // the files checked against checksum lists
    DiscIdentity identity;                   // the tested disc's host files, when it has any
    bool runnerOutOfMemory = false;          // an allocation of the runner's failed: the report holds what it had
    int exitStatus = kExitGood;              // ExitStatusOf these facts, kept up to date
};

// Gathers the facts after the run on pc (programCode: what EmuRun gave),
// the exit status among them, and the host speed from the meter that
// watched the run. discSources names the host source of each drive letter
// ("/dev/sr0"), where there is one, for the words of a missing disc.
RunReport GatherReport(EmuPc& pc, int programCode, const std::string discSources[26],
                       const HostSpeedMeter& meter);
// One of the runner's own writes after the run failed (what: the file and
// the error): a fact, and the exit status follows it.
void AddOutputError(RunReport& r, const std::string& what);
// The exit status the facts give (kExitGood ... or the program's own code;
// kExitOutOfMemory when the runner's own memory ran out).
int ExitStatusOf(const RunReport& r);
// "ended early by signal 15 (SIGTERM)".
std::string SignalWords(int sig);
