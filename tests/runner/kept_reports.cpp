// Every JSON report and summary a run writes, kept (see kept_reports.h).
#include "tests/runner/kept_reports.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/linux/cli/exit_status.h"
#include "tests/runner/runner_support.h"

namespace {

const char kKeptReports[] = "KORMILAN_KEPT_REPORTS";

// The value of option name in args (--name VALUE or --name=VALUE); empty
// when it is not given. The last one counts, as for the runner.
std::string OptionValue(const std::vector<std::string>& args, const std::string& name) {
    std::string value;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) value = args[i + 1];
        else if (args[i].compare(0, name.size() + 1, name + "=") == 0) value = args[i].substr(name.size() + 1);
    }
    return value;
}

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The directory copies go to, made when missing; empty when none is named.
std::string KeptDir() {
    const char* dir = getenv(kKeptReports);
    if (!dir || !*dir) return std::string();
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        ADD_FAILURE() << kKeptReports << "=" << dir << " cannot be made: " << strerror(errno);
        return std::string();
    }
    struct stat st;
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ADD_FAILURE() << kKeptReports << "=" << dir << " is no directory (a link is not written through)";
        return std::string();
    }
    return dir;
}

// The running test's name as part of a file name.
std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    for (char& c : name)
        if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
    return name.substr(0, 120);
}

bool KeepIn(const std::string& dir, const std::string& json, bool summary) {
    std::string path = dir + "/" + TestName() + "-XXXXXX" + (summary ? "-summary.json" : "-report.json");
    const int suffix = summary ? 13 : 12;
    const int fd = mkstemps(&path[0], suffix);   // a new file, never through a link
    if (fd < 0) {
        ADD_FAILURE() << "cannot keep a copy in " << dir << ": " << strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < json.size()) {
        const ssize_t n = write(fd, json.data() + done, json.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    close(fd);
    if (done != json.size()) ADD_FAILURE() << "the copy " << path << " could not be written whole";
    return done == json.size();
}

// The JSON files of a directory.
std::vector<std::string> JsonFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace

KeptReports::KeptReports(const std::vector<std::string>& args, const std::string& cwd) : dir_(KeptDir()) {
    if (dir_.empty()) return;
    const auto onHost = [&cwd](const std::string& path) {
        return path == "-" || path[0] == '/' ? path : cwd + "/" + path;
    };
    const std::string report = OptionValue(args, "--report");
    if (!report.empty()) report_ = Look(onHost(report));
    // --summary's --report is a summary; any other, a disc's report.
    summary_ = std::find(args.begin(), args.end(), "--summary") != args.end();
    // --report-dir: each disc's report, and summary.json of them all.
    const std::string reportDir = OptionValue(args, "--report-dir");
    if (reportDir.empty()) return;
    reportDir_ = onHost(reportDir);
    for (const std::string& name : JsonFilesIn(reportDir_)) inReportDir_.push_back(Look(reportDir_ + "/" + name));
}

KeptReports::Watched KeptReports::Look(const std::string& path) {
    Watched w;
    w.path = path;
    w.existed = path != "-" && lstat(path.c_str(), &w.before) == 0;
    return w;
}

void KeptReports::KeepFile(const Watched& was, bool summary) const {
    struct stat now;
    if (lstat(was.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_size == 0) return;
    if (was.existed && Same(was.before, now)) return;   // not this run's
    std::ifstream in(was.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    KeepIn(dir_, text.str(), summary);
}

void KeptReports::Keep(const Result& r) const {
    if (dir_.empty() || r.code == kExitOutputFailed || r.signal == SIGKILL) return;
    if (report_.path == "-" && !r.out.empty()) KeepIn(dir_, r.out, summary_);
    else if (!report_.path.empty()) KeepFile(report_, summary_);
    if (reportDir_.empty()) return;
    for (const std::string& name : JsonFilesIn(reportDir_)) {
        Watched was;
        was.path = reportDir_ + "/" + name;
        for (const Watched& w : inReportDir_)
            if (w.path == was.path) was = w;
        KeepFile(was, name == "summary.json");
    }
}

bool KeepJson(const std::string& json, bool summary) {
    const std::string dir = KeptDir();
    return !dir.empty() && KeepIn(dir, json, summary);
}
