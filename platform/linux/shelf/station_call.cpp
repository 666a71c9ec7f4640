// The station as the command line asks for it (see station_call.h).
#include "platform/linux/shelf/station_call.h"
#include "platform/linux/disc_run/disc_run.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/discs/host_io/input_open.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/outputs/output_files.h"
#include "platform/linux/shelf/shelf.h"
#include "platform/linux/shelf/shelf_summary.h"
#include "platform/linux/disc_run/signals.h"
#include "platform/linux/shelf/station.h"

namespace {

// The SIGINT, SIGTERM or SIGHUP that asks the station to end. A Ctrl-C from
// the terminal reaches a run under way itself (its program gets
// Ctrl-Break); a SIGTERM or SIGHUP is passed on to it.
volatile sig_atomic_t StationSignal = 0;
void OnStationSignal(int sig) {
    if (!StationSignal) StationSignal = sig;
}

// What a station cannot be given, refused before the drive is asked anything.
void RefuseForStation(const Options& o) {
    if (!o.discs.empty())
        BadUsage("--each-disc tests the discs put into its drive, one after the other: name no other disc (" +
                 o.discs[0].path + ")");
    if (o.summary) BadUsage("--summary merges reports made before: not with --each-disc");
    if (o.reportDir.empty()) BadUsage("--each-disc writes each disc's reports into --report-dir DIR: give one");
    if (o.skipDone) BadUsage("--skip-done: a drive's disc is never known for the same one; not with --each-disc");
    if (o.jobs > 1) BadUsage("--jobs: a drive tests one disc at a time");
    RefuseOneFileOutputs(o);
    struct stat st;
    if (stat(o.eachDisc.c_str(), &st) != 0) BadUsage("--each-disc: cannot read " + o.eachDisc + ": " + strerror(errno));
    if (!S_ISBLK(st.st_mode))
        BadUsage("--each-disc: " + o.eachDisc + " is " + FileKindWords(st.st_mode) + ", not an optical drive");
    std::string why;
    const int fd = OpenStationDrive(o.eachDisc, *KernelDriveCalls(), &why);
    if (fd < 0) BadUsage("--each-disc: " + why);
    close(fd);
}

// The disc in the drive tested by a child running the one-disc run, its
// files checked by the rule first; a SIGTERM or SIGHUP that comes during
// the run passed on to it.
ShelfEntry TestInChild(const Options& o, OutputRule& rule, const std::string& own, const StationDisc& d, bool live) {
    ShelfEntry e;
    e.disc = d.drive;
    std::vector<std::pair<std::string, std::string>> files = {{"the report ", d.json}, {"the log ", d.log}};
    if (o.pages) files.insert(files.end(), {{"the page ", d.html}, {"the map ", d.svg}});
    for (const auto& f : files) {
        OutputPlan plan;
        std::string error;
        if (!rule.Plan(f.first + f.second, f.second, &plan, &error)) {
            e.why = error;
            e.status = kExitBadUsage;
            return e;
        }
    }
    DiscRun run;
    run.disc.path = d.drive;
    run.json = d.json;
    run.log = d.log;
    run.html = d.html;
    run.svg = d.svg;
    run.err = own + "/" + d.name + ".err";
    if (StartDiscRun(o, run, live) < 0) {
        e.why = std::string("no process for its run: ") + strerror(errno);
        return e;
    }
    int status = 0;
    bool passedOn = false;
    while (waitpid(run.pid, &status, 0) < 0) {
        if (errno != EINTR) {
            e.why = std::string("its run could not be waited for: ") + strerror(errno);
            return e;
        }
        if (StationSignal && StationSignal != SIGINT && !passedOn) {
            kill(run.pid, StationSignal);
            passedOn = true;
        }
    }
    e = EndDiscRun(run, status);
    unlink(run.err.c_str());
    return e;
}

}  // namespace

void TestEachDisc(const Options& o) {
    RefuseForStation(o);
    // The drive and the trees of --drive are inputs of every run; the
    // summary's files are planned now, each disc's as it comes.
    OutputRule rule;
    for (int d = 0; d < 26; ++d)
        if (!o.drives[d].empty()) rule.AddTree("the tree " + o.drives[d], o.drives[d]);
    rule.AddInput("the drive " + o.eachDisc, o.eachDisc);
    std::string error;
    if (!rule.PlanDirectory("--report-dir " + o.reportDir, o.reportDir, &error)) BadUsage(error);
    MakeReportDir(o.reportDir);
    std::string dir = o.reportDir;
    if (dir.back() != '/') dir += '/';
    OutputPlan summaryPlan, pagePlan;
    if (!rule.Plan("the summary " + dir + "summary.json", dir + "summary.json", &summaryPlan, &error)) BadUsage(error);
    if (o.pages && !rule.Plan("the summary's page " + dir + "summary.html", dir + "summary.html", &pagePlan, &error))
        BadUsage(error);
    CheckStreams(rule);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStationSignal;   // no SA_RESTART: a signal ends the sleep and the wait for a run
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

    const std::string own = PrivateDir();
    const bool live = o.show != 0 && !o.quiet && isatty(STDOUT_FILENO);
    Station s;
    s.drive = o.eachDisc;
    s.calls = KernelDriveCalls();
    s.reportDir = o.reportDir;
    s.pages = o.pages;
    s.test = [&](const StationDisc& d) { return TestInChild(o, rule, own, d, live); };
    s.now = [] {
        const time_t t = time(nullptr);
        struct tm local = {};
        localtime_r(&t, &local);
        return local;
    };
    s.sleep = [](unsigned ms) {
        const struct timespec wait = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    };
    s.stop = [] { return (int)StationSignal; };
    s.line = [&](const std::string& line) {
        if (o.quiet) return;
        fputs(line.c_str(), stdout);
        fflush(stdout);
    };
    s.tell = [](const std::string& words) { fprintf(stderr, "kormilan: %s\n", HostShown(words).c_str()); };
    const StationEnd end = RunStation(s);
    if (!end.lost.empty()) s.tell(end.lost + ": the station ends");

    int status = WriteSummaryFile(rule, summaryPlan, SummaryJson(end.entries, end.status), end.status);
    if (o.pages) status = WriteSummaryFile(rule, pagePlan, SummaryHtml(end.entries, status, pagePlan.directory), status);
    const std::string text = SummaryText(end.entries, status);
    fputs(o.quiet ? text.substr(text.rfind("Result:")).c_str() : ("\n" + text).c_str(), stdout);
    RemovePrivateDir(own);
    // A SIGTERM or SIGHUP ends the station by that signal, as it ends a run.
    if (StationSignal && StationSignal != SIGINT) {
        s.tell("ended by signal " + std::to_string((int)StationSignal));
        EndBySignal(StationSignal);
    }
    fflush(nullptr);
    _exit(status);
}
