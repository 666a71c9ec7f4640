// Many discs in one call: each disc given tested in a run of its own (a
// child process running the one-disc run), up to --jobs at once, a drive
// one disc at a time; a line per disc as its run ends, its report and log
// named after it, and a summary of them all; the exit status the worst of
// the runs'. And --summary: reports made anywhere merged into one summary.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/linux/cli/options.h"
#include "platform/linux/outputs/output_files.h"
#include "platform/linux/shelf/shelf_summary.h"

// One disc's run in a child process of its own, and the files it writes.
struct DiscRun {
    DiscOption disc;
    std::string json, log;          // its report and its log
    std::string html, svg;          // its page and map with --pages; else unused
    std::string err;                // where its stderr goes, when it has not the terminal
    pid_t pid = -1;
    bool jsonExisted = false;       // a report was there before: told from a fresh one by
    struct stat jsonBefore = {};    // what it was
};
// Starts the run (fork): the one-disc test of run.disc with those files, o's
// other options, quiet; live: the child has the terminal (else its stdout
// is thrown away and its stderr goes to run.err). The child's pid, or -1.
pid_t StartDiscRun(const Options& o, DiscRun& run, bool live);
// The entry of a run that ended with this wait status: what its fresh
// report says, or why it left none (its stderr's last word); what it said
// on stderr relayed under the disc's name.
ShelfEntry EndDiscRun(const DiscRun& run, int waitStatus);

// Whether the call is a shelf's: more than one disc with no drive named for
// one PC to test, or --report-dir.
bool IsShelf(const Options& o);
[[noreturn]] void TestShelf(const Options& o);
[[noreturn]] void MergeSummaries(const Options& o);

// What the shelf shares with whatever else tests discs one after the other:
// the outputs that name one file refused (each disc has reports of its
// own); the report directory made when it is not there yet (its parent must
// be; never a link); a directory of the call's own for what its runs say,
// removed at the end; a summary written into its planned file, the status
// made worse (and stderr told) when it could not be.
void RefuseOneFileOutputs(const Options& o);
void MakeReportDir(const std::string& dir);
std::string PrivateDir();
void RemovePrivateDir(const std::string& dir);
int WriteSummaryFile(OutputRule& rule, const OutputPlan& plan, const std::string& text, int status);
