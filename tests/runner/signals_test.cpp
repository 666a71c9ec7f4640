// Signals that reach the runner while the program runs, without a terminal
// (the live view's own: terminal_test.sh): Ctrl-C is Ctrl-Break for the
// program, whose end keeps its code and says why; an ending signal ends the
// runner by that same signal and says so.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/runner/runner_support.h"

namespace fs = std::filesystem;

namespace {

// Whether path exists within the hang limit, looked at every 5 ms.
bool Appears(const std::string& path) {
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > hung) return false;
        usleep(5000);
    }
    return true;
}

TEST(RunnerSignals, CtrlCIsCtrlBreakAndEndingSignalsEndTheRunnerByTheSameSignal) {
    TempDir t;
    // A level-2 run over 1,024 sparse files of 4 GiB - 1 reads 4 TiB, over
    // an hour at the GiB or so a second a sparse file reads at, far longer
    // than the hang limit; the signal comes once the program has created
    // its log (the file test has begun, the handlers are in place), so the
    // run is still going however long the signal takes to come.
    for (int n = 1; n <= 1024; ++n) {
        WriteFile(t / ("disc/A" + std::to_string(n) + ".BIN"), 0);
        fs::resize_file(t / ("disc/A" + std::to_string(n) + ".BIN"), 4294967295ull);
    }
    fs::create_directories(t / "work");
    struct Case {
        int sent;
        int code;             // -1: ended by the signal
        std::string err;      // stderr holds it
        std::string out;      // stdout holds it; empty: nothing is written
    } cases[] = {
        {SIGINT, 255, "kormilan: stopped by Ctrl-C (Ctrl-Break)\n",
         "Result:       stopped by Ctrl-C (exit status 255)\n"},
        // The run is stopped, its report written, marked as ended early;
        // then the runner ends by the signal.
        {SIGTERM, -1, "kormilan: the test is incomplete: ended early by signal 15 (SIGTERM)\n",
         "Result:       incomplete: ended early by signal 15 (SIGTERM) (exit status 143)\n"},
        {SIGHUP, -1, "kormilan: the test is incomplete: ended early by signal 1 (SIGHUP)\n",
         "Result:       incomplete: ended early by signal 1 (SIGHUP) (exit status 129)\n"},
        // At once, with nothing written but the words on stderr.
        {SIGQUIT, -1, "\nkormilan: ended by signal 3\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sent));
        const std::string log = t / "work/Kormilan.log";
        fs::remove(log);
        RunOptions options;
        bool sent = false;
        options.whileRunning = [&](pid_t pid) {
            sent = Appears(log) && kill(pid, c.sent) == 0;
            if (!sent) kill(pid, SIGKILL);
        };
        const std::string report = t / "work/r.json";
        fs::remove(report);
        const Result r = RunKormilan({t / "disc", "/2", "--log", log, "--report", report}, t / "work", options);
        ASSERT_TRUE(sent) << "the program never created its log: " << r.err;
        EXPECT_EQ(c.code, r.code) << r.err;
        EXPECT_EQ(c.code < 0 ? c.sent : 0, r.signal) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
        if (c.out.empty()) EXPECT_EQ("", r.out);
        else EXPECT_NE(std::string::npos, r.out.find(c.out)) << r.out;
        const std::string json = ReadFile(report);
        if (c.sent == SIGTERM || c.sent == SIGHUP) {
            EXPECT_NE(std::string::npos, json.find("\"endedBySignal\": " + std::to_string(c.sent))) << json;
            EXPECT_NE(std::string::npos, json.find("\"exitCode\": " + std::to_string(128 + c.sent))) << json;
        }
    }
}

}  // namespace
