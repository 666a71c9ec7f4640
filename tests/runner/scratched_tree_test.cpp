// The runner on a mount that answers like a kernel mount of a scratched disc
// (tests/scratched_fs): at every level the readable part is tested whole,
// each damaged entry is a failure of its own, named once in the log and in
// the report with the host's reason, and the run ends with status 100.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/scratched_mount.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct RunResult {
    int code = -1;
    std::string out, err;
};

// kormilan with args, run in the directory cwd until it ends; its stdout
// and stderr go to files there.
RunResult RunKormilan(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string outPath = cwd + "/stdout", errPath = cwd + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<std::string> copy = args;
        std::string binary = KORMILAN_BINARY;
        std::vector<char*> argv = {&binary[0]};
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Of each file the access log names, how far from its start it was read
// without a gap (reads in any order, overlapping or not); and which files
// were opened.
struct Accesses {
    std::map<std::string, long long> readFromStart;
    std::vector<std::string> opened;
};

Accesses AccessesOf(const std::vector<std::string>& lines) {
    std::map<std::string, std::vector<std::pair<long long, long long>>> reads;
    Accesses a;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string call, path;
        long long offset = 0, count = 0;
        in >> call >> path;
        if (call == "open") a.opened.push_back(path);
        if (call == "read" && (in >> offset >> count) && count > 0)
            reads[path].push_back({offset, offset + count});
    }
    for (auto& [path, ranges] : reads) {
        std::sort(ranges.begin(), ranges.end());
        long long end = 0;
        for (const auto& r : ranges)
            if (r.first <= end) end = std::max(end, r.second);
        a.readFromStart[path] = end;
    }
    return a;
}

// The readable files of the tree with data, by their path on the mount, and
// their sizes; at level 1 the torn file's first block is readable too.
const std::vector<std::pair<std::string, long long>> kReadable = {
    {"/SETUP.EXE", 600000},         {"/README.TXT", 1500},
    {"/GAMES/PLAY.EXE", 5000},      {"/GAMES/INTRO.DAT", 4096},
    {"/GAMES/SAVE/SLOT1.DAT", 700}, {"/DATA/GOOD.DAT", 3000},
    {"/MUSIC/TRACK01.WAV", 9001},   {"/MUSIC/TRACK03.WAV", 9002},
    {"/MUSIC/TRACK05.WAV", 9000},
};
// Never listed: after the break of MUSIC's listing, in a directory that
// cannot be listed.
const char* const kUnlisted[] = {"/MUSIC/TRACK02.WAV", "/MUSIC/TRACK04.WAV", "/MUSIC/TRACK06.WAV",
                                 "/DATA/BROKEN/LOST.TXT"};

TEST(RunnerScratchedTree, EachDamagedEntryFailsAloneAtEveryLevel) {
    ScratchedMount mount(KORMILAN_SCRATCHED_FS);
    if (!mount.Mounted()) GTEST_SKIP() << mount.WhyNot();
    const std::string root = mount.Root();
    const std::string eio = strerror(EIO);
    // The program's log lines and the report's host errors
    // ("operation DOS-path host-path: reason").
    const std::vector<std::string> logAt1 = {
        "Directory read error : D:\\DATA\\BROKEN\\",
        "Directory read error : D:\\GAMES\\MAPS\\",
        "Open error : D:\\DATA\\BADSTAT.BIN",   // its stat fails
        "Open error : D:\\DATA\\LOCKED.BIN",    // its open fails
        "Open error : D:\\GAMES\\LEVELS",       // a directory listed with no type
    };
    std::vector<std::string> logAt2 = logAt1;
    logAt2.push_back("Read error : D:\\DATA\\TORN.BIN");
    const std::vector<std::string> examined = {
        "examine D:\\DATA\\BADSTAT.BIN " + root + "/DATA/BADSTAT.BIN: " + eio,
        "examine D:\\GAMES\\LEVELS " + root + "/GAMES/LEVELS: " + eio,
        "examine D:\\GAMES\\MAPS\\ " + root + "/GAMES/MAPS: " + eio,
        "list D:\\DATA\\BROKEN\\ " + root + "/DATA/BROKEN: " + eio,
        "list-cut D:\\MUSIC\\ " + root + "/MUSIC: " + eio,
    };
    std::vector<std::string> hostAt1 = examined;
    hostAt1.push_back("open D:\\DATA\\LOCKED.BIN " + root + "/DATA/LOCKED.BIN: " + eio);
    std::vector<std::string> hostAt2 = hostAt1;
    hostAt2.push_back("read D:\\DATA\\TORN.BIN " + root + "/DATA/TORN.BIN: " + eio);
    struct Level { int level; std::vector<std::string> log, hostErrors; };
    const Level levels[] = {{0, {}, examined}, {1, logAt1, hostAt1}, {2, logAt2, hostAt2}};

    for (const Level& l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        const std::string tag = std::to_string(l.level);
        const std::string report = mount.Work() + "/report" + tag + ".json";
        const std::string log = mount.Work() + "/log" + tag;
        const size_t accessesBefore = mount.Accesses().size();
        const RunResult r = RunKormilan({root, "/" + tag, "--report", report, "--log", log, "--no-show"},
                                  mount.Work());
        EXPECT_EQ(100, r.code) << r.err << r.out;
        EXPECT_EQ("", r.err);
        const nlohmann::json j = nlohmann::json::parse(ReadFile(report), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << ReadFile(report);

        // Every entry that could be listed is counted: the unexamined ones
        // as files of 1 byte, MAPS as a directory.
        EXPECT_EQ(14, j["counts"]["files"]);
        EXPECT_EQ(7, j["counts"]["directories"]);
        EXPECT_EQ(3, j["counts"]["rootDirectories"]);
        EXPECT_EQ(663801, j["counts"]["bytes"]);
        EXPECT_EQ(100, j["exitCode"]);

        // Each damaged entry once in the log, with its line, and nothing else.
        std::vector<std::string> lines;
        for (const auto& f : j["failures"]) lines.push_back(f["line"].get<std::string>());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(l.log, lines);
        if (l.level > 0) {
            std::vector<std::string> logLines;
            std::istringstream in(ReadFile(log));
            for (std::string line; std::getline(in, line);) {
                EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                logLines.push_back(line);
            }
            std::sort(logLines.begin(), logLines.end());
            EXPECT_EQ(l.log, logLines);
        }
        // Each damaged host path with the host's reason.
        std::vector<std::string> host;
        for (const auto& e : j["hostErrors"])
            host.push_back(e["operation"].get<std::string>() + " " + e["dosPath"].get<std::string>() +
                           " " + e["hostPath"].get<std::string>() + ": " +
                           e["error"].get<std::string>());
        std::sort(host.begin(), host.end());
        std::vector<std::string> wantHost = l.hostErrors;
        std::sort(wantHost.begin(), wantHost.end());
        EXPECT_EQ(wantHost, host);

        // What reached the file system during this run: every readable file
        // read, as far as the level reads, and nothing that was never listed.
        const std::vector<std::string> all = mount.Accesses();
        const Accesses a =
            AccessesOf(std::vector<std::string>(all.begin() + (long)accessesBefore, all.end()));
        if (l.level == 0) {
            for (const std::string& path : a.opened)
                EXPECT_EQ("/SETUP.EXE", path) << "only the read-speed test opens at level 0";
        } else {
            std::vector<std::pair<std::string, long long>> readable = kReadable;
            if (l.level == 1) readable.push_back({"/DATA/TORN.BIN", 2048});
            for (const auto& [path, size] : readable) {
                const long long want = l.level == 1 ? std::min(size, 1024ll) : size;
                const auto got = a.readFromStart.find(path);
                EXPECT_TRUE(got != a.readFromStart.end() && got->second >= want)
                    << path << " read " << (got == a.readFromStart.end() ? 0 : got->second)
                    << " bytes from its start, not " << want;
            }
            EXPECT_EQ(1, std::count(a.opened.begin(), a.opened.end(), "/DATA/LOCKED.BIN"));
        }
        for (const char* path : kUnlisted)
            EXPECT_EQ(0, std::count(a.opened.begin(), a.opened.end(), path)) << path;
    }
}

}  // namespace
