// Many discs in one call (see shelf.h).
#include "platform/linux/shelf/shelf.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/discs/host_io/host_read.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/linux/shelf/disc_identity.h"
#include "platform/linux/disc_run/disc_run.h"
#include "platform/linux/disc_run/signals.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/outputs/output_files.h"
#include "platform/linux/shelf/shelf_summary.h"

namespace {

// A disc of the shelf: where its run's files go, and what became of it.
struct ShelfDisc {
    DiscRun run;
    std::string name;              // its reports' name (ReportNameOf)
    dev_t drive = 0;               // a block device's number: one run on it at a time
    bool started = false, done = false;
    ShelfEntry entry;
};

// The SIGINT, SIGTERM or SIGHUP that came to the shelf: no further run
// starts; a SIGTERM or SIGHUP is passed on to the runs under way.
volatile sig_atomic_t ShelfSignal = 0;
void OnShelfSignal(int sig) {
    if (!ShelfSignal) ShelfSignal = sig;
}

std::string In(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
}

// A text file of the shelf's own making, read whole (at most limit bytes).
std::string ReadSmall(const std::string& path, size_t limit) {
    InputOpen in = OpenInput(path, InputKind::File);
    std::string text;
    if (in.fd < 0) return text;
    char buffer[65536];
    ssize_t got;
    while (text.size() < limit && (got = ReadRetried(in.fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)got);
    return text;
}

// What a run said on stderr, each line under the disc's name; the last
// line that is not the program's end, as why a run without a report left none.
std::string Relayed(const std::string& said, const std::string& disc, std::string* why) {
    std::string out;
    size_t at = 0;
    while (at < said.size()) {
        size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 10, "kormilan: ") == 0) line.erase(0, 10);
        if (line.empty()) continue;
        const std::string help = " (try --help)";
        if (line.size() > help.size() && line.compare(line.size() - help.size(), help.size(), help) == 0)
            line.erase(line.size() - help.size());
        *why = line;
        out += "kormilan: " + disc + ": " + line + "\n";
    }
    return out;
}

// Whether the report in the directory records this very image (its files'
// sizes, times and first sectors): then its entry is the earlier run's.
bool DoneBefore(ShelfDisc& d) {
    if (d.drive || IsHostDir(d.run.disc.path)) return false;   // a drive's disc, a tree: never the same for sure
    ShelfEntry e;
    std::string why;
    if (!EntryFromReport(d.run.json, &e, &why) || e.identity.empty()) return false;
    // Only a run that went its way is done: one stopped by Esc, Ctrl-C or a
    // signal, or whose outputs failed, is run again.
    if (e.stopped || (e.status != kExitGood && e.status != kExitFailures && e.status != kExitIncomplete)) return false;
    std::string error;
    std::unique_ptr<IsoDisc> disc = OpenIsoDisc(d.run.disc.path, d.run.disc.mapfile, &error);
    if (!disc) return false;
    if (!(IdentityOf(disc->InputFiles()).files == e.identity)) return false;
    e.disc = d.run.disc.path;
    e.report = d.run.json;
    e.skipped = true;
    d.entry = e;
    return true;
}

}  // namespace

void RefuseOneFileOutputs(const Options& o) {
    for (const OutputOption& x : kOutputOptions)
        if (!(o.*x.path).empty())
            BadUsage(std::string(x.option) + " names one file, and each disc of several has reports of its own: "
                     "give --report-dir DIR (with --pages for the pages and maps)");
    if (o.logGiven) BadUsage("--log names one file, and each disc of several has a log of its own, named after it");
    if (!o.verifyLists.empty() && o.discs.size() > 1)
        BadUsage("--verify names the files of one disc: give it with that disc alone");
}

void MakeReportDir(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) BadUsage("--report-dir " + dir + " is a symbolic link: it is not written through");
        if (!S_ISDIR(st.st_mode)) BadUsage("--report-dir " + dir + " is " + FileKindWords(st.st_mode) + ", not a directory");
        return;
    }
    if (mkdir(dir.c_str(), 0755) != 0) BadUsage("--report-dir " + dir + ": cannot be made: " + strerror(errno));
}

std::string PrivateDir() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kormilan-shelf-XXXXXX";
    if (!mkdtemp(&pattern[0])) BadUsage(std::string("no directory of the shelf's own: ") + strerror(errno));
    return pattern;
}

void RemovePrivateDir(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink(In(dir, e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

int WriteSummaryFile(OutputRule& rule, const OutputPlan& plan, const std::string& text, int status) {
    std::string error;
    const int fd = rule.Open(plan, &error);
    bool written = fd >= 0 && (plan.toStdout || ftruncate(fd, 0) == 0);   // stdout (-) is never emptied
    if (written) {
        const int e = WriteAll(fd, text.data(), text.size());
        if (e) error = plan.named + ": " + strerror(e);
        written = e == 0;
    }
    if (fd >= 0 && close(fd) != 0 && written && !plan.toStdout) {
        error = plan.named + ": " + strerror(errno);
        written = false;
    }
    if (!written) {
        fprintf(stderr, "kormilan: not written: %s\n", HostShown(error.empty() ? plan.named : error).c_str());
        status = WorseStatus(status, kExitOutputFailed);
    }
    return status;
}

pid_t StartDiscRun(const Options& o, DiscRun& d, bool live) {
    struct stat st;
    d.jsonExisted = stat(d.json.c_str(), &st) == 0;
    if (d.jsonExisted) d.jsonBefore = st;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return d.pid = pid;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    if (!live) {
        const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int err = open(d.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(kExitOutputFailed);
    }
    Options one = o;
    one.discs = {d.disc};
    one.reportDir.clear();
    one.eachDisc.clear();
    one.pages = one.skipDone = one.summary = false;
    one.jobs = 1;
    one.reportFile = d.json;
    one.logFile = d.log;
    one.logGiven = true;
    if (o.pages) {
        one.htmlFile = d.html;
        one.mapFile = d.svg;
    }
    one.quiet = true;
    one.show = live ? o.show : 0;
    TestOneDisc(one);
}

ShelfEntry EndDiscRun(const DiscRun& d, int waitStatus) {
    ShelfEntry e;
    e.disc = d.disc.path;
    e.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    std::string why;
    const std::string said = Relayed(ReadSmall(d.err, 1u << 20), HostShown(d.disc.path), &why);
    fputs(said.c_str(), stderr);
    // The report, if this run wrote it (not one an earlier run left).
    struct stat now;
    const bool fresh = stat(d.json.c_str(), &now) == 0 &&
                       (!d.jsonExisted || now.st_ino != d.jsonBefore.st_ino ||
                        now.st_mtim.tv_sec != d.jsonBefore.st_mtim.tv_sec ||
                        now.st_mtim.tv_nsec != d.jsonBefore.st_mtim.tv_nsec || now.st_size != d.jsonBefore.st_size);
    const int status = e.status;
    std::string notReport;
    if (fresh && EntryFromReport(d.json, &e, &notReport)) {
        e.report = d.json;
        e.status = status;   // the run's own end, whatever its report says
    } else {
        e.why = why.empty() ? "the run left no report" : why;
    }
    return e;
}

bool IsShelf(const Options& o) {
    return !o.reportDir.empty() || (o.discs.size() > 1 && !TailDrive(o.tail));
}

void TestShelf(const Options& o) {
    RefuseOneFileOutputs(o);
    if (o.discs.empty()) BadUsage("--report-dir: no disc named (name the discs to test)");
    // Every disc, every tree, every mapfile is an input of the shelf; every
    // file its runs will write is checked against them and each other now,
    // before any run starts (each run checks its own again).
    OutputRule rule;
    for (int d = 0; d < 26; ++d)
        if (!o.drives[d].empty()) rule.AddTree("the tree " + o.drives[d], o.drives[d]);
    std::vector<ShelfDisc> discs;
    for (const DiscOption& given : o.discs) {
        ShelfDisc d;
        d.run.disc = given;
        d.name = ReportNameOf(given.path);
        for (const ShelfDisc& other : discs)
            if (other.name == d.name) BadUsage(given.path + " is given twice");
        struct stat st;
        if (stat(given.path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) d.drive = st.st_rdev;
        if (IsHostDir(given.path)) rule.AddTree("the tree " + given.path, given.path);
        else rule.AddInput("the disc " + given.path, given.path);
        if (!given.mapfile.empty()) rule.AddInput("the mapfile " + given.mapfile, given.mapfile);
        discs.push_back(d);
    }
    std::string error;
    if (!o.reportDir.empty()) {
        if (!rule.PlanDirectory("--report-dir " + o.reportDir, o.reportDir, &error)) BadUsage(error);
        MakeReportDir(o.reportDir);
    }
    const std::string logs = o.reportDir;   // empty: here
    for (ShelfDisc& d : discs) d.run.log = In(logs, d.name + ".log");
    // The runs' reports go to the report directory, else to the shelf's own,
    // made once every output has passed (a refusal leaves nothing behind).
    const auto placeReports = [&](const std::string& reports) {
        for (ShelfDisc& d : discs) {
            d.run.json = In(reports, d.name + ".json");
            d.run.html = In(reports, d.name + ".html");
            d.run.svg = In(reports, d.name + ".svg");
        }
    };
    const std::string& reports = o.reportDir;
    if (!o.reportDir.empty()) placeReports(o.reportDir);
    OutputPlan plan, summaryPlan, pagePlan;
    for (const ShelfDisc& d : discs) {
        std::vector<std::pair<std::string, std::string>> files = {{"the log ", d.run.log}};
        if (!o.reportDir.empty()) files.push_back({"the report ", d.run.json});
        if (o.pages) files.insert(files.end(), {{"the page ", d.run.html}, {"the map ", d.run.svg}});
        for (const auto& f : files)
            if (!rule.Plan(f.first + f.second, f.second, &plan, &error)) BadUsage(error);
    }
    const bool summaryFile = !o.reportDir.empty();
    if (summaryFile && !rule.Plan("the summary " + In(reports, "summary.json"), In(reports, "summary.json"),
                                  &summaryPlan, &error))
        BadUsage(error);
    if (o.pages && !rule.Plan("the summary's page " + In(reports, "summary.html"), In(reports, "summary.html"),
                              &pagePlan, &error))
        BadUsage(error);
    CheckStreams(rule);
    const std::string own = PrivateDir();
    if (o.reportDir.empty()) placeReports(own);
    for (ShelfDisc& d : discs) d.run.err = In(own, d.name + ".err");

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnShelfSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

    // A live view only when one run at a time may have the terminal.
    const bool live = o.jobs == 1 && o.show != 0 && !o.quiet && isatty(STDOUT_FILENO);
    size_t next = 0, ended = 0, running = 0;
    bool passedOn = false;
    auto line = [&](const ShelfDisc& d) {
        ++ended;
        if (!o.quiet) fputs(ShelfLine(d.entry, ended, discs.size()).c_str(), stdout);
        fflush(stdout);
    };
    for (;;) {
        while (!ShelfSignal && next < discs.size() && running < (size_t)o.jobs) {
            ShelfDisc& d = discs[next];
            bool busy = false;
            for (const ShelfDisc& other : discs)
                busy = busy || (other.started && !other.done && d.drive && other.drive == d.drive);
            if (busy) break;   // its drive tests another disc: it waits its turn
            ++next;
            d.started = true;
            if (o.skipDone && DoneBefore(d)) {
                d.done = true;
                line(d);
                continue;
            }
            if (StartDiscRun(o, d.run, live) < 0) {
                d.done = true;
                d.entry.disc = d.run.disc.path;
                d.entry.why = std::string("no process for its run: ") + strerror(errno);
                line(d);
                continue;
            }
            ++running;
        }
        if (ShelfSignal && !passedOn && ShelfSignal != SIGINT) {
            // A Ctrl-C from the terminal reached the runs already.
            for (const ShelfDisc& d : discs)
                if (d.started && !d.done && d.run.pid > 0) kill(d.run.pid, ShelfSignal);
            passedOn = true;
        }
        if (running == 0) break;
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (ShelfDisc& d : discs)
            if (d.run.pid == pid && !d.done) {
                d.done = true;
                d.entry = EndDiscRun(d.run, status);
                --running;
                line(d);
            }
    }

    std::vector<ShelfEntry> entries;
    for (ShelfDisc& d : discs) {
        if (!d.done) {
            d.entry.disc = d.run.disc.path;
            d.entry.why = "not started: the call was stopped";
        }
        entries.push_back(d.entry);
    }
    int status = WorstStatusOf(entries);
    if (summaryFile) status = WriteSummaryFile(rule, summaryPlan, SummaryJson(entries, status), status);
    if (o.pages) status = WriteSummaryFile(rule, pagePlan, SummaryHtml(entries, status, pagePlan.directory), status);
    // An early end of the whole call keeps its own status.
    if (ShelfSignal == SIGINT) status = kExitBreak;
    else if (ShelfSignal) status = 128 + ShelfSignal;
    const std::string text = SummaryText(entries, status);
    fputs(o.quiet ? text.substr(text.rfind("Result:")).c_str() : ("\n" + text).c_str(), stdout);
    if (ShelfSignal && ShelfSignal != SIGINT)
        fprintf(stderr, "kormilan: ended by signal %d before every disc was tested\n", (int)ShelfSignal);
    RemovePrivateDir(own);
    fflush(nullptr);
    if (ShelfSignal && ShelfSignal != SIGINT) EndBySignal(ShelfSignal);
    _exit(status);
}

void MergeSummaries(const Options& o) {
    // The reports: each file named, and the JSON files of each directory
    // named (their summaries aside), in the order of their names.
    std::vector<std::string> files;
    for (const DiscOption& given : o.discs) {
        if (!IsHostDir(given.path)) {
            files.push_back(given.path);
            continue;
        }
        std::vector<std::string> found;
        if (DIR* d = opendir(given.path.c_str())) {
            while (struct dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name != "summary.json")
                    found.push_back(In(given.path, name));
            }
            closedir(d);
        }
        if (found.empty()) BadUsage("--summary: " + given.path + " holds no report (no .json file)");
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty()) BadUsage("--summary: name the reports, or the directories that hold them");
    OutputRule rule;
    std::vector<ShelfEntry> entries;
    for (const std::string& f : files) {
        rule.AddInput("the report " + f, f);
        ShelfEntry e;
        e.disc = f;
        e.report = f;
        std::string why;
        if (!EntryFromReport(f, &e, &why)) BadUsage("--summary: " + f + " " + why);
        entries.push_back(e);
    }
    entries = MergedByDisc(entries);
    const int status = WorstStatusOf(entries);
    std::string error;
    struct {
        const char* option;
        const std::string& path;
        OutputPlan plan;
    } outputs[] = {{"--report", o.reportFile, {}}, {"--html", o.htmlFile, {}}};
    for (auto& out : outputs)
        if (!out.path.empty() && !rule.Plan(std::string(out.option) + " " + out.path, out.path, &out.plan, &error))
            BadUsage(error);
    CheckStreams(rule);
    int worst = status;
    if (!o.reportFile.empty()) worst = WriteSummaryFile(rule, outputs[0].plan, SummaryJson(entries, status), worst);
    if (!o.htmlFile.empty())
        worst = WriteSummaryFile(rule, outputs[1].plan, SummaryHtml(entries, status, outputs[1].plan.directory), worst);
    const bool toStdout = o.reportFile == "-" || o.htmlFile == "-";
    if (!toStdout) {
        const std::string text = SummaryText(entries, worst);
        fputs(o.quiet ? text.substr(text.rfind("Result:")).c_str() : text.c_str(), stdout);
    }
    fflush(nullptr);
    _exit(worst);
}
