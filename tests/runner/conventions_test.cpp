// The runner as the tools around it behave: -h, --version, --quiet and the
// word on stderr of what a run without a live view is doing.
#include <gtest/gtest.h>

#include "tests/runner/runner_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Disc {
    TempDir t;
    Disc() {
        WriteFile(t / "disc/A.TXT", 100);
        WriteFile(t / "disc/SUB/B.TXT", 3000);
        fs::create_directories(t / "work");
    }
};

TEST(RunnerConventions, ShortHelpAndVersion) {
    Disc d;
    const Result longHelp = RunKormilan({"--help"}, d.t / "work");
    const Result shortHelp = RunKormilan({"-h"}, d.t / "work");
    EXPECT_EQ(0, shortHelp.code);
    EXPECT_EQ(longHelp.out, shortHelp.out);
    EXPECT_NE(std::string::npos, shortHelp.out.find("  -h, --help")) << shortHelp.out;
    const Result version = RunKormilan({"--version"}, d.t / "work");
    EXPECT_EQ(0, version.code);
    EXPECT_EQ(0u, version.out.find("kormilan 0.90beta (commit ")) << version.out;
    EXPECT_EQ(1, std::count(version.out.begin(), version.out.end(), '\n')) << version.out;
}

// --quiet: the Result line alone on stdout, whatever the run found; stderr
// says what it always says.
TEST(RunnerConventions, QuietGivesTheResultLineAlone) {
    Disc d;
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"-q"}, "Result:       good: nothing failed (exit status 0)\n", ""},
        {{"--quiet", "--fail", "read:D:\\A.TXT"}, "Result:       1 failure found (exit status 100)\n", ""},
        {{"-q", "--keys", "\\e"}, "Result:       incomplete: stopped with Esc (exit status 101)\n",
         "kormilan: the test is incomplete: stopped with Esc\n"},
        // Quiet wins: no word of the run's progress either.
        {{"-q", "--progress", "0"}, "Result:       good: nothing failed (exit status 0)\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), d.t / "disc");
        const Result r = RunKormilan(args, d.t / "work");
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(c.err, r.err);
    }
}

// Without a live view, stderr says what the run is doing: the scan's counts,
// then each file the file test reads (--progress 0: at every step), with
// the host's rate once the file test has read something.
TEST(RunnerConventions, ProgressOnStderrWithoutALiveView) {
    Disc d;
    const Result r = RunKormilan({d.t / "disc", "/2", "--progress", "0"}, d.t / "work");
    EXPECT_EQ(0, r.code) << r.err;
    for (const char* line : {"kormilan: scanning: 2 directories and 2 files so far\n",
                             "kormilan: Testing D:\\A.TXT (100)  File #1 of 2",
                             "kormilan: Testing D:\\SUB\\B.TXT (3,000)  File #2 of 2  (File test at "})
        EXPECT_NE(std::string::npos, r.err.find(line)) << line << r.err;
    const size_t second = r.err.find("File #2 of 2  (File test at ");
    ASSERT_NE(std::string::npos, second);
    EXPECT_NE(std::string::npos, r.err.find(" (host time): ", second)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(" left)\n", second)) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Result:       good")) << r.out;
    for (const char* bad : {"x", "-1", ""}) {
        const Result refused = RunKormilan({d.t / "disc", "--progress", bad}, d.t / "work");
        EXPECT_EQ(2, refused.code) << bad;
    }
}

}  // namespace
