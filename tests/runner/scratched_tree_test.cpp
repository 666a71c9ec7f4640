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

#include "tests/runner/runner_support.h"
#include "tests/scratched_mount.h"

namespace {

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
    // The program's log lines, and the report's failures: each damaged
    // entry once ("line | host path | reason"), the host's reason beside the
    // program's line where the program met the entry.
    const std::vector<std::string> logAt1 = {
        "Directory read error : D:\\DATA\\BROKEN\\",
        "Directory read error : D:\\GAMES\\MAPS\\",
        "Open error : D:\\DATA\\BADSTAT.BIN",   // its stat fails
        "Open error : D:\\DATA\\LOCKED.BIN",    // its open fails
        "Open error : D:\\GAMES\\LEVELS",       // a directory listed with no type
    };
    std::vector<std::string> logAt2 = logAt1;
    logAt2.push_back("Read error : D:\\DATA\\TORN.BIN");
    auto failure = [&](const std::string& line, const std::string& host, const std::string& reason) {
        return line + " | " + root + host + " | " + reason + eio;
    };
    const std::vector<std::string> scanned = {
        failure("Directory read error : D:\\DATA\\BROKEN\\", "/DATA/BROKEN", "cannot be listed: "),
        failure("Directory read error : D:\\GAMES\\MAPS\\", "/GAMES/MAPS", "cannot be examined: "),
        failure("Listing cut short : D:\\MUSIC\\", "/MUSIC", "its listing broke off: "),
    };
    std::vector<std::string> failuresAt0 = scanned;
    failuresAt0.push_back(failure("Cannot examine : D:\\DATA\\BADSTAT.BIN", "/DATA/BADSTAT.BIN", "cannot be examined: "));
    failuresAt0.push_back(failure("Cannot examine : D:\\GAMES\\LEVELS", "/GAMES/LEVELS", "cannot be examined: "));
    std::vector<std::string> failuresAt1 = scanned;
    failuresAt1.push_back(failure("Open error : D:\\DATA\\BADSTAT.BIN", "/DATA/BADSTAT.BIN", "cannot be examined: "));
    failuresAt1.push_back(failure("Open error : D:\\GAMES\\LEVELS", "/GAMES/LEVELS", "cannot be examined: "));
    failuresAt1.push_back(failure("Open error : D:\\DATA\\LOCKED.BIN", "/DATA/LOCKED.BIN", ""));
    std::vector<std::string> failuresAt2 = failuresAt1;
    failuresAt2.push_back(failure("Read error : D:\\DATA\\TORN.BIN", "/DATA/TORN.BIN", "read: "));
    struct Level { int level; std::vector<std::string> log, failures; };
    const Level levels[] = {{0, {}, failuresAt0}, {1, logAt1, failuresAt1}, {2, logAt2, failuresAt2}};

    for (const Level& l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        const std::string tag = std::to_string(l.level);
        const std::string report = mount.Work() + "/report" + tag + ".json";
        const std::string log = mount.Work() + "/log" + tag;
        const size_t accessesBefore = mount.Accesses().size();
        const Result r = RunKormilan({root, "/" + tag, "--report", report, "--log", log, "--no-show"},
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

        // Each damaged entry once in the report, with the host's reason.
        std::vector<std::string> failures;
        for (const auto& f : j["failures"])
            failures.push_back(f["line"].get<std::string>() + " | " + f["hostPath"].get<std::string>() +
                               " | " + f["reason"].get<std::string>());
        std::sort(failures.begin(), failures.end());
        std::vector<std::string> want = l.failures;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, failures);
        // Each entry the program met once in the log, with its line, and
        // nothing else.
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
