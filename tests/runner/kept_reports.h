// Every JSON report and summary a run of the runner writes, kept: where the
// ctest run names a directory (KORMILAN_KEPT_REPORTS), a copy of each goes
// there, as NAME-XXXXXX-report.json or NAME-XXXXXX-summary.json, for the
// last test of the run to judge by the schemas in docs/
// (tests/runner/check_reports.py). Unset: nothing is kept.
#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

struct Result;

// What a run's arguments say it will write, and how those files stood
// before it: made before the run, told its end after.
class KeptReports {
public:
    KeptReports(const std::vector<std::string>& args, const std::string& cwd);
    // Copies what the run wrote: each file it wrote or changed, a report on
    // stdout; nothing when it could not write its outputs (102) or was
    // killed, which may leave them cut short.
    void Keep(const Result& r) const;

private:
    // A file the run may write, and how it stood before the run.
    struct Watched {
        std::string path;
        bool existed = false;
        struct stat before;
    };
    static Watched Look(const std::string& path);
    // Copies path when the run wrote it (it is not as it was before).
    void KeepFile(const Watched& was, bool summary) const;

    std::string dir_;                        // where copies go; empty: none kept
    Watched report_;                         // --report FILE; path "-": stdout; empty: none
    bool summary_ = false;                   // --summary: that report is a summary
    std::string reportDir_;                  // --report-dir DIR; empty: none
    std::vector<Watched> inReportDir_;       // the JSON files there before the run
};

// Keeps a JSON text made in-process (a test's own facts written by the
// report writers), as Keep does a run's; false when it cannot be kept.
bool KeepJson(const std::string& json, bool summary);
