// Many discs in one call: each tested in its own run, its report and log
// named after it, a line each and a summary; the worst status; --jobs
// giving the same summary as one job; --skip-done; --summary of reports
// made anywhere, and refusing one of a later version; the GNU parallel recipe.
#include <gtest/gtest.h>

#include "tests/runner/runner_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Discs a.iso to e.iso (labels DISC_A ...), each of two files; b.iso's
// second file is cut short by a truncated image, so its run finds a
// failure; bad.cue names no track.
struct Shelf {
    TempDir t;
    std::vector<std::string> isos;
    Shelf() {
        fs::create_directories(t / "work");
        for (char c = 'a'; c <= 'e'; ++c) {
            const std::string src = t / (std::string("src_") + c);
            WriteFile(src + "/A.TXT", 100);
            WriteFile(src + "/SUB/B.BIN", 200000);
            const std::string iso = t / (std::string(1, c) + ".iso");
            EXPECT_EQ(0, system(("genisoimage -quiet -V DISC_" + std::string(1, (char)toupper(c)) + " -o '" + iso +
                                 "' '" + src + "'").c_str()));
            isos.push_back(iso);
        }
        fs::resize_file(isos[1], 150000);   // within SUB/B.BIN
        Save(t / "bad.cue", "FILE \"nothere.bin\" BINARY\n");
    }
};

json Load(const std::string& path) { return json::parse(ReadFile(path)); }

// What the summary says of each disc, without where the reports lie.
std::vector<std::string> SummaryRows(const json& summary) {
    std::vector<std::string> rows;
    for (const json& d : summary["discs"])
        rows.push_back(d["disc"].get<std::string>() + " " + d["label"].dump() + " " + d["files"].dump() + " " +
                       d["failures"].dump() + " " + d["result"].get<std::string>() + " " + d["exitCode"].dump());
    return rows;
}

TEST(RunnerShelf, EachDiscItsOwnRunAndTheWorstStatus) {
    Shelf s;
    const Result r = RunKormilan({s.isos[0], s.isos[1], s.t / "bad.cue", s.isos[2], "/2", "--report-dir", "out"},
                                 s.t / "work");
    EXPECT_EQ(2, r.code) << r.err << r.out;   // a disc that could not be tested is worse than a damaged one
    // A line per disc as it ends, then the summary in the order given.
    for (const std::string& iso : {s.isos[0], s.isos[1], s.isos[2]})
        EXPECT_NE(std::string::npos, r.out.find("] " + iso + "  DISC_")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("] " + s.t / "bad.cue" + "  not tested: ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Discs:        4 (2 good, 1 with failures, 0 incomplete, 1 not tested)"))
        << r.out;
    EXPECT_NE(std::string::npos, r.err.find("kormilan: " + s.t / "bad.cue" + ": ")) << r.err;
    const json summary = Load(s.t / "work/out/summary.json");
    ASSERT_EQ(4u, summary["discs"].size());
    EXPECT_EQ(2, summary["exitCode"]);
    const int codes[] = {0, 100, 2, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(codes[i], summary["discs"][i]["exitCode"]) << i;
    // Each disc tested has its report and its log, named after it.
    for (size_t i : {0, 1, 3}) {
        const std::string report = s.t / ("work/" + summary["discs"][i]["report"].get<std::string>());
        const json one = Load(report);
        EXPECT_EQ(codes[i], one["exitCode"]);
        const std::string log = report.substr(0, report.size() - 5) + ".log";
        EXPECT_TRUE(fs::exists(log)) << log;
    }
    EXPECT_NE(std::string::npos, ReadFile(s.t / "work/out/" + fs::path(summary["discs"][1]["report"].get<std::string>())
                                                               .filename().replace_extension(".log").string())
                                     .find("Read error"));
    // Without the refused disc, the worst is the damaged one's.
    const Result damaged = RunKormilan({s.isos[0], s.isos[1], "/2"}, s.t / "work");
    EXPECT_EQ(100, damaged.code) << damaged.err;
    const Result good = RunKormilan({s.isos[0], s.isos[2], "/2"}, s.t / "work");
    EXPECT_EQ(0, good.code) << good.err;
}

// The links of a page, each resolved as a browser resolves it from the
// page's own directory.
std::vector<std::string> LinkedFiles(const std::string& page) {
    const std::string html = ReadFile(page), dir = fs::path(page).parent_path().string();
    std::vector<std::string> files;
    for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
        const size_t from = at + 6, to = html.find('"', from);
        std::string link;
        for (size_t i = from; i < to; ++i) {
            if (html[i] == '%' && i + 2 < to) {
                link += (char)std::stoi(html.substr(i + 1, 2), nullptr, 16);
                i += 2;
            } else {
                link += html[i];
            }
        }
        files.push_back(link[0] == '/' ? link : dir + "/" + link);
    }
    return files;
}

// The summary's page links each disc's report from where the page lies,
// whatever the directory the call was made in and whatever the names hold.
TEST(RunnerShelf, TheSummaryPageLinksEachReportFromWhereItLies) {
    Shelf s;
    ASSERT_EQ(0, RunKormilan({s.isos[0], s.isos[2], "--report-dir", "out #1", "--pages"}, s.t / "work").code);
    fs::create_directories(s.t / "elsewhere");
    ASSERT_EQ(0, RunKormilan({"--summary", "out #1", "--html", "../elsewhere/merged.html"}, s.t / "work").code);
    for (const std::string& page : {s.t / "work/out #1/summary.html", s.t / "elsewhere/merged.html"}) {
        SCOPED_TRACE(page);
        const std::vector<std::string> linked = LinkedFiles(page);
        ASSERT_EQ(2u, linked.size());
        for (const std::string& f : linked) EXPECT_EQ(0, Load(f)["exitCode"]) << f;
    }
}

// However many run at once, the summary is the same.
TEST(RunnerShelf, JobsGiveTheSameSummaryAsOne) {
    Shelf s;
    std::vector<std::string> args = s.isos;
    args.push_back("/2");
    std::vector<std::vector<std::string>> rows;
    for (const char* jobs : {"1", "4"}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--jobs", jobs, "--report-dir", std::string("out") + jobs});
        const Result r = RunKormilan(a, s.t / "work");
        EXPECT_EQ(100, r.code) << r.err;
        rows.push_back(SummaryRows(Load(s.t / ("work/out" + std::string(jobs) + "/summary.json"))));
    }
    EXPECT_EQ(5u, rows[0].size());
    EXPECT_EQ(rows[0], rows[1]);
}

// --skip-done: an image whose report records it as it is now is not tested
// again; one changed since is.
TEST(RunnerShelf, SkipDoneSkipsOnlyTheSameImage) {
    Shelf s;
    const std::vector<std::string> args = {s.isos[0], s.isos[1], "/2", "--report-dir", "out", "--skip-done"};
    Result r = RunKormilan(args, s.t / "work");
    EXPECT_EQ(100, r.code) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("done before")) << r.out;
    // a.iso touched: its time is not the report's.
    const auto later = fs::last_write_time(s.isos[0]) + std::chrono::seconds(5);
    fs::last_write_time(s.isos[0], later);
    r = RunKormilan(args, s.t / "work");
    EXPECT_EQ(100, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("] " + s.isos[1] + "  DISC_B  2 directories, 2 files  1 failure found "
                                            "(done before) (exit status 100)"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("] " + s.isos[0] + "  DISC_A  2 directories, 2 files  good: nothing "
                                            "failed (exit status 0)"))
        << r.out;
    const json summary = Load(s.t / "work/out/summary.json");
    EXPECT_FALSE(summary["discs"][0]["skipped"].get<bool>());
    EXPECT_TRUE(summary["discs"][1]["skipped"].get<bool>());
    // A run that was stopped is not done: b.iso's report as a stopped run
    // would leave it, and the image is tested again.
    const std::string report = s.t / ("work/" + summary["discs"][1]["report"].get<std::string>());
    const json done = Load(report);
    const std::vector<std::pair<const char*, json>> stops = {
        {"ended by SIGTERM", {{"exitCode", 143}, {"endedBySignal", 15}}},
        {"stopped by Esc", {{"exitCode", 101}, {"stoppedByEsc", true}}},
        {"stopped by Ctrl-C", {{"exitCode", 255}}},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.first);
        json stopped = done;
        stopped.update(stop.second);
        Save(report, stopped.dump());
        r = RunKormilan(args, s.t / "work");
        EXPECT_EQ(100, r.code) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("] " + s.isos[1] + "  DISC_B  2 directories, 2 files  1 failure found "
                                                "(exit status 100)"))
            << r.out;
    }
}

// Reports made anywhere (two directories here, or GNU parallel's jobs)
// merge into one summary: the worst status, a disc once however many
// reports of it there are.
TEST(RunnerShelf, SummaryMergesReportsMadeAnywhere) {
    Shelf s;
    EXPECT_EQ(0, RunKormilan({s.isos[0], s.isos[2], "/2", "--report-dir", "one"}, s.t / "work").code);
    EXPECT_EQ(100, RunKormilan({s.isos[1], s.isos[2], "/2", "--report-dir", "two"}, s.t / "work").code);
    const Result r = RunKormilan({"--summary", "one", "two", "--report", "merged.json", "--html", "merged.html"},
                                 s.t / "work");
    EXPECT_EQ(100, r.code) << r.err << r.out;
    const json merged = Load(s.t / "work/merged.json");
    ASSERT_EQ(3u, merged["discs"].size()) << merged.dump(1);   // c.iso twice, one disc
    int twice = 0;
    for (const json& d : merged["discs"]) twice += d["reports"] == 2;
    EXPECT_EQ(1, twice);
    EXPECT_EQ(100, merged["exitCode"]);
    EXPECT_NE(std::string::npos, ReadFile(s.t / "work/merged.html").find("DISC_B"));
    EXPECT_NE(std::string::npos, r.out.find("Result:       1 disc with failures (exit status 100)")) << r.out;
    // A disc's failures are its entries, as its own report counts them: a
    // file with three findings is one.
    std::string damaged;
    for (const json& d : merged["discs"])
        if (d["exitCode"] == 100) damaged = d["report"];
    json three = Load(s.t / ("work/" + damaged));
    ASSERT_EQ(1u, three["failures"].size()) << three.dump(1);
    three["failures"] = {three["failures"][0], three["failures"][0], three["failures"][0]};
    Save(s.t / "work/three/three.json", three.dump());
    const Result counted = RunKormilan({"--summary", "three", "--report", "counted.json"}, s.t / "work");
    EXPECT_EQ(100, counted.code) << counted.err;
    EXPECT_EQ(1, Load(s.t / "work/counted.json")["discs"][0]["failures"]);
    // A report without the counts (of an earlier runner): its findings, counted as they are read.
    json uncounted = three;
    uncounted.erase("entryCounts");
    Save(s.t / "work/uncounted/u.json", uncounted.dump());
    ASSERT_EQ(100, RunKormilan({"--summary", "uncounted", "--report", "u.json"}, s.t / "work").code);
    EXPECT_EQ(3, Load(s.t / "work/u.json")["discs"][0]["failures"]);
    // What is no report is said: no JSON object, an exit status no run gives.
    Save(s.t / "work/not.json", "[1, 2]");
    const Result refused = RunKormilan({"--summary", "not.json"}, s.t / "work");
    EXPECT_EQ(2, refused.code);
    EXPECT_NE(std::string::npos, refused.err.find("not.json is no report")) << refused.err;
    three["exitCode"] = 256;
    Save(s.t / "work/byte.json", three.dump());
    const Result byte = RunKormilan({"--summary", "byte.json"}, s.t / "work");
    EXPECT_EQ(2, byte.code) << byte.out;
    EXPECT_NE(std::string::npos, byte.err.find("its exitCode 256 is no exit status")) << byte.err;
    // A summary holds an exitCode too, but it is no disc: merged as one, it
    // would stand as a good disc of no report.
    for (const char* summary : {"merged.json", "one/summary.json"}) {
        const Result again = RunKormilan({"--summary", summary}, s.t / "work");
        EXPECT_EQ(2, again.code) << summary << again.out;
        EXPECT_NE(std::string::npos, again.err.find(std::string(summary) + " is a summary, not a disc's report"))
            << again.err;
    }
}

// A report of a later version may mean by its members what this runner
// does not read in them: --summary refuses it; one of before there were
// versions reads as the first.
TEST(RunnerShelf, SummaryRefusesAReportOfALaterVersion) {
    TempDir t;
    WriteFile(t / "disc/A.TXT", 100);
    fs::create_directories(t / "work");
    ASSERT_EQ(0, RunKormilan({t / "disc", "--report", "r.json"}, t / "work").code);
    json report = Load(t / "work/r.json");
    ASSERT_EQ(1, report["schemaVersion"]);
    report["schemaVersion"] = 2;
    Save(t / "work/later.json", report.dump());
    const Result later = RunKormilan({"--summary", "later.json"}, t / "work");
    EXPECT_EQ(2, later.code) << later.out;
    EXPECT_NE(std::string::npos, later.err.find("later.json is a report of schemaVersion 2, which this runner cannot "
                                                "read (it reads up to 1)"))
        << later.err;
    report.erase("schemaVersion");
    Save(t / "work/earlier.json", report.dump());
    const Result earlier = RunKormilan({"--summary", "earlier.json", "--report", "s.json"}, t / "work");
    EXPECT_EQ(0, earlier.code) << earlier.err;
    EXPECT_EQ(1u, Load(t / "work/s.json")["discs"].size());
}

// The recipe docs/many-discs.md gives for GNU parallel: a report per job, merged.
TEST(RunnerShelf, GnuParallelRecipe) {
    if (system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    Shelf s;
    const std::string command = "cd '" + s.t / "work" + "' && mkdir -p out && parallel --will-cite -j 3 '" +
                                KORMILAN_BINARY + "' {} /2 --no-show --report out/{/.}.json --log out/{/.}.log "
                                                  "'>' /dev/null ::: '" +
                                s.isos[0] + "' '" + s.isos[1] + "' '" + s.isos[2] + "'";
    const int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << status;
    const Result merging = RunKormilan({"--summary", "out", "--report", "merged.json"}, s.t / "work");
    EXPECT_EQ(100, merging.code) << merging.err;
    const Result shelf = RunKormilan({s.isos[0], s.isos[1], s.isos[2], "/2", "--report-dir", "shelf"}, s.t / "work");
    EXPECT_EQ(100, shelf.code);
    // The same discs, results and counts, by either way.
    std::vector<std::string> a, b;
    const json merged = Load(s.t / "work/merged.json"), shelved = Load(s.t / "work/shelf/summary.json");
    for (const json& d : merged["discs"])
        a.push_back(d["label"].get<std::string>() + d["result"].get<std::string>() + d["files"].dump());
    for (const json& d : shelved["discs"])
        b.push_back(d["label"].get<std::string>() + d["result"].get<std::string>() + d["files"].dump());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(b, a);
}

// What a shelf cannot do is said before any run, and leaves nothing
// behind: not even the shelf's own directory for its runs' messages.
TEST(RunnerShelf, OneFileOutputsAndMistakes) {
    Shelf s;
    fs::create_directories(s.t / "tmp");
    fs::create_directories(s.t / "work/rd");
    fs::create_symlink(s.t / "elsewhere.json", s.t / "work/rd/summary.json");
    // The runs' TMPDIR, the test's own while it runs.
    const char* before = getenv("TMPDIR");
    const std::string tmpBefore = before ? before : "";
    setenv("TMPDIR", (s.t / "tmp").c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{s.isos[0], s.isos[1], "--report", "r.json"}, "--report names one file"},
        {{s.isos[0], s.isos[1], "--log", "k.log"}, "--log names one file"},
        {{s.isos[0], s.isos[1], "--verify", s.t / "bad.cue"}, "--verify names the files of one disc"},
        {{s.isos[0], s.isos[0]}, "is given twice"},
        {{s.isos[0], s.isos[1], "--skip-done"}, "--skip-done looks for the reports in --report-dir"},
        {{s.t / "src_a", s.isos[1], "--report-dir", s.t / "src_a/out"}, "lies inside the tree"},
        {{s.t / "src_a", "--report-dir", s.t / "src_a"}, "lies inside the tree"},
        {{s.isos[0], s.isos[1], "--jobs", "0"}, "--jobs: '0'"},
        {{s.isos[0], s.isos[1], "--report-dir", "rd"}, "the summary rd/summary.json is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Result r = RunKormilan(c.args, s.t / "work");
        EXPECT_EQ(2, r.code) << r.err << r.out;
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        EXPECT_EQ("", r.out);
    }
    if (before) setenv("TMPDIR", tmpBefore.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(s.t / "src_a/out"));
    EXPECT_TRUE(fs::is_empty(s.t / "tmp"));
    EXPECT_FALSE(fs::exists(s.t / "elsewhere.json"));
}

}  // namespace
