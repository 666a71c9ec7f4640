// The runner's outputs against what it reads: no output may be an input
// (the image, its sheet, the files the sheet names, the cue beside a BIN,
// the mapfile, a --verify list), lie in a tree under test, be written
// through a link, be anything but a regular file or share its file with
// another output; and a mistake on the command line is a bad argument, never
// a run that looks good.
#include <gtest/gtest.h>

#include "tests/runner/runner_support.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A tree, the same files as an ISO image, the image again as the BIN of a
// cue sheet, a mapfile that marks all of it rescued, a checksum list, and
// the directory the runner is started in.
struct Inputs {
    TempDir t;
    Inputs() {
        WriteFile(t / "disc/A.TXT", 100);
        WriteFile(t / "disc/SUB/B.TXT", 3000);
        fs::create_directories(t / "work");
        EXPECT_EQ(0, system(("genisoimage -quiet -o '" + t / "game.iso" + "' '" + t / "disc" + "'").c_str()));
        fs::copy_file(t / "game.iso", t / "game.bin");
        Save(t / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
        char map[128];
        snprintf(map, sizeof map, "# Mapfile\n0x00000000     +               1\n0x00000000  0x%08llX  +\n",
                 (unsigned long long)fs::file_size(t / "game.iso"));
        Save(t / "game.map", map);
        Save(t / "sums.txt", "0123456789abcdef0123456789abcdef  A.TXT\n");
    }
    // {T} stands for the inputs' directory.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        for (std::string& a : args)
            for (size_t at; (at = a.find("{T}")) != std::string::npos;) a.replace(at, 3, t.path.string());
        return args;
    }
};

void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof a.sun_path);
    memcpy(a.sun_path, path.c_str(), path.size());
    ASSERT_EQ(0, bind(fd, (struct sockaddr*)&a, sizeof a));
    close(fd);
}

struct Refusal {
    std::string name;
    std::function<void(const TempDir&)> make;   // what lies in the way before the run
    std::vector<std::string> args;              // after the disc, in work/
    std::vector<std::string> said;              // on stderr: both files of a clash
};

// Each is refused before anything is opened for writing (status 2, one line
// naming both files), and every file, inputs and outputs alike, is as it was.
TEST(RunnerOutputs, NoOutputHarmsAnInputOrAnotherOutput) {
    const std::vector<Refusal> cases = {
        // Outputs at inputs.
        {"--report at the image", nullptr, {"{T}/game.iso", "--report", "{T}/game.iso"},
         {"--report {T}/game.iso is the disc {T}/game.iso, which the run reads"}},
        {"--html at a hard link of the image",
         [](const TempDir& t) { fs::create_hard_link(t / "game.iso", t / "work/page.html"); },
         {"{T}/game.iso", "--html", "page.html"}, {"--html page.html is the disc {T}/game.iso"}},
        {"--screen at the BIN the cue names", nullptr, {"{T}/game.cue", "--screen", "{T}/game.bin"},
         {"--screen {T}/game.bin is ", "game.bin", "which the run reads"}},
        {"--report at the cue beside the BIN", nullptr, {"{T}/game.bin", "--report", "{T}/game.cue"},
         {"--report {T}/game.cue is ", "game.cue", "which the run reads"}},
        {"--log at the mapfile", nullptr, {"{T}/game.iso", "--mapfile", "{T}/game.map", "--log", "{T}/game.map"},
         {"--log {T}/game.map is the mapfile {T}/game.map"}},
        {"--write-sums at a --verify list", nullptr,
         {"{T}/disc", "/2", "--verify", "{T}/sums.txt", "--write-sums", "{T}/sums.txt"},
         {"--write-sums {T}/sums.txt is --verify {T}/sums.txt"}},
        {"--report at a --verify list by another path", nullptr,
         {"{T}/disc", "--verify", "{T}/sums.txt", "--report", "../work/../sums.txt"},
         {"--report ../work/../sums.txt is --verify {T}/sums.txt"}},
        {"--map at a file of the tree", nullptr, {"{T}/disc", "--map", "{T}/disc/A.TXT"},
         {"--map {T}/disc/A.TXT lies inside the tree {T}/disc"}},
        {"--report into the tree through a link to its directory",
         [](const TempDir& t) { fs::create_directory_symlink(t / "disc/SUB", t / "work/into"); },
         {"{T}/disc", "--report", "into/r.json"}, {"--report into/r.json lies inside the tree {T}/disc"}},
        // Two outputs at one file.
        {"--report and --html", nullptr, {"{T}/disc", "--report", "x", "--html", "x"},
         {"--html x and --report x name the same file"}},
        {"--map and --log", nullptr, {"{T}/disc", "--map", "x", "--log", "x"}, {"--map x and --log x"}},
        {"--write-sums and --report", nullptr, {"{T}/disc", "/2", "--write-sums", "x", "--report", "x"},
         {"--write-sums x and --report x"}},
        {"--report at the log's default name", nullptr, {"{T}/disc", "--report", "Kormilan.log"},
         {"--report Kormilan.log and the log Kormilan.log"}},
        {"--screen and --report at two links of one file",
         [](const TempDir& t) {
             Save(t / "work/x", "kept");
             fs::create_hard_link(t / "work/x", t / "work/y");
         },
         {"{T}/disc", "--screen", "x", "--report", "y"}, {"--report y and --screen x name the same file"}},
        // Links, dangling or not, are never written through.
        {"--report at a dangling link into the tree",
         [](const TempDir& t) { fs::create_symlink(t / "disc/NEW.JSON", t / "work/r.json"); },
         {"{T}/disc", "--report", "r.json"}, {"--report r.json is a symbolic link"}},
        {"--html at a dangling link into the tree",
         [](const TempDir& t) { fs::create_symlink(t / "disc/NEW.HTM", t / "work/r.html"); },
         {"{T}/disc", "--html", "r.html"}, {"--html r.html is a symbolic link"}},
        {"--map at a dangling link into the tree",
         [](const TempDir& t) { fs::create_symlink("../disc/NEW.SVG", t / "work/m.svg"); },
         {"{T}/disc", "--map", "m.svg"}, {"--map m.svg is a symbolic link"}},
        {"--screen at a link to a file elsewhere",
         [](const TempDir& t) {
             Save(t / "elsewhere", "kept");
             fs::create_symlink(t / "elsewhere", t / "work/s.bin");
         },
         {"{T}/disc", "--screen", "s.bin"}, {"--screen s.bin is a symbolic link"}},
        // Nothing but a regular file; nothing waits on a FIFO.
        {"--report at a FIFO", [](const TempDir& t) { mkfifo((t / "work/fifo").c_str(), 0644); },
         {"{T}/disc", "--report", "fifo"}, {"--report fifo is a FIFO"}},
        {"--html at a FIFO", [](const TempDir& t) { mkfifo((t / "work/fifo").c_str(), 0644); },
         {"{T}/disc", "--html", "fifo"}, {"--html fifo is a FIFO"}},
        {"--screen at a socket", [](const TempDir& t) { MakeSocket(t / "work/sock"); },
         {"{T}/disc", "--screen", "sock"}, {"--screen sock is a socket"}},
        {"--map at a device", nullptr, {"{T}/disc", "--map", "/dev/null"}, {"--map /dev/null is a character device"}},
        {"--report at a directory", [](const TempDir& t) { fs::create_directory(t / "work/dir"); },
         {"{T}/disc", "--report", "dir"}, {"--report dir is a directory"}},
        // A refusal empties no output that was there.
        {"a report there, and a page that is refused",
         [](const TempDir& t) { Save(t / "work/r.json", "kept"); },
         {"{T}/disc", "--report", "r.json", "--html", "/dev/null"}, {"--html /dev/null is a character device"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in;
        if (c.make) c.make(in.t);
        const std::string before = TreeFingerprint(in.t.path.string());
        const Result r = RunKormilan(in.Args(c.args), in.t / "work");
        EXPECT_EQ(2, r.code) << r.err << r.out;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        for (const std::string& text : in.Args(c.said)) EXPECT_NE(std::string::npos, r.err.find(text)) << text << "\n" << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ(before, TreeFingerprint(in.t.path.string()));
    }
}

// A mount that shows a part of a tree under test elsewhere (a bind mount of
// its subdirectory) leads into the tree: no output is written there, by the
// log, a report or a shelf's directory. In a mount namespace of the test's
// own, where it may mount (as root).
TEST(RunnerOutputs, NoOutputThroughAMountOfAPartOfATree) {
    Inputs in;
    fs::create_directories(in.t / "work/part");
    if (StatusOf("unshare -m --propagation private mount --bind '" + in.t / "disc/SUB" + "' '" + in.t / "work/part" +
                 "' 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace of our own to mount in here (not root?)";
    struct Case {
        std::string name, args, said;
    } cases[] = {
        {"the log", "'{T}/disc' --log part/x.log", "--log part/x.log lies inside the tree {T}/disc"},
        {"a report", "'{T}/disc' --report part/r.json", "--report part/r.json lies inside the tree {T}/disc"},
        {"a shelf's reports", "'{T}/disc' '{T}/game.iso' --report-dir part/reports", "lies inside the tree {T}/disc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = TreeFingerprint(in.t / "disc");
        // The runner reads the namespace's own mount table, whatever a
        // test names for its optical discs.
        std::string command = "cd '{T}/work' && unshare -m --propagation private sh -c \"mount --bind '{T}/disc/SUB' part && "
                              "KORMILAN_MOUNTINFO=/dev/null '{K}' " + c.args + "\" 2> '{T}/err' >/dev/null";
        for (size_t at; (at = command.find("{K}")) != std::string::npos;) command.replace(at, 3, KORMILAN_BINARY);
        command = in.Args({command})[0];
        const int status = system(command.c_str());
        const std::string err = ReadFile(in.t / "err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << err;
        EXPECT_NE(std::string::npos, err.find(in.Args({c.said})[0])) << err;
        EXPECT_EQ(before, TreeFingerprint(in.t / "disc"));
    }
}

// stdout is an output too: "-" sends one report there in place of the text
// report, and stdout itself may be no file the run reads.
TEST(RunnerOutputs, StdoutIsAnOutputToo) {
    Inputs in;
    Result r = RunKormilan({in.t / "game.iso", "--report", "-"}, in.t / "work");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("{\n")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Result:")) << r.out;
    struct Case {
        std::string name, command, said;
    } cases[] = {
        {"two outputs at stdout", "'{K}' '{T}/game.iso' --report - --html -", "--html - and --report - both go to stdout"},
        {"the log at stdout", "'{K}' '{T}/game.iso' --log -", "--log -: the program's log is a file of its own"},
        {"stdout appended to the image", "'{K}' '{T}/game.iso' >> '{T}/game.iso'",
         "stdout is the disc {T}/game.iso, which the run reads"},
        {"stdout appended to a file of the tree", "'{K}' '{T}/disc' >> '{T}/disc/A.TXT'",
         "stdout is {T}/disc/A.TXT, inside the tree {T}/disc, which is under test"},
        // Files of the runner's own that stdout or stderr would write over.
        {"stdout at the report", "'{K}' '{T}/game.iso' --report r.json >> r.json",
         "stdout and --report r.json name the same file"},
        {"stdout at the log", "'{K}' '{T}/game.iso' >> Kormilan.log", "stdout and the log Kormilan.log name the same file"},
        {"a shelf's stdout at its summary", "'{K}' '{T}/game.iso' '{T}/disc' --report-dir out >> out/summary.json",
         "stdout and the summary out/summary.json name the same file"},
    };
    for (const char* made : {"r.json", "Kormilan.log", "out/summary.json"}) Save(in.t / (std::string("work/") + made), "kept\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = TreeFingerprint(in.t.path.string());
        std::string command = "cd '" + in.t / "work" + "' && " + c.command + " 2> '" + in.t / "err" + "'";
        for (size_t at; (at = command.find("{K}")) != std::string::npos;) command.replace(at, 3, KORMILAN_BINARY);
        command = in.Args({command})[0];
        const int status = system(command.c_str());
        const std::string err = ReadFile(in.t / "err");
        fs::remove(in.t / "err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << err;
        EXPECT_NE(std::string::npos, err.find(in.Args({c.said})[0])) << err;
        EXPECT_EQ(before, TreeFingerprint(in.t.path.string()));
    }
}

// What a user mistypes ends with status 2 and says what is wrong; it never
// shows the program's help and ends 0, nor tests one disc of several.
TEST(RunnerMistakes, AMistakeIsABadArgumentNeverAGoodRun) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int code;
        std::string said;   // on stderr for status 2, on stdout otherwise
    };
    const std::vector<Case> cases = {
        {"a drive that is not there", {"{T}/game.iso", "Z:"}, 2, "Z: there is no such drive to test"},
        {"a path on a drive that is not there", {"{T}/game.iso", "q:\\SUB"}, 2, "Q: there is no such drive"},
        {"the runner's own C:", {"{T}/game.iso", "C:"}, 2, "C: is the runner's own drive"},
        {"a pattern that matched nothing", {"{T}/disc?.iso"}, 2, "(a pattern that matched no file?)"},
        {"a path that names nothing", {"{T}/nothing.iso"}, 2, "cannot read {T}/nothing.iso: No such file"},
        {"one disc of three that names nothing", {"{T}/game.iso", "{T}/nothing.cue", "{T}/disc"}, 2,
         "cannot read {T}/nothing.cue"},
        {"a FIFO as the disc", {"{T}/pipe.iso"}, 2, "{T}/pipe.iso is a FIFO: not a directory, an image file"},
        // An output asked for that would not be written.
        {"a report directory of no name (an unset variable)", {"{T}/game.iso", "--report-dir", ""}, 2,
         "--report-dir needs a directory"},
        {"pages without their directory", {"{T}/game.iso", "--pages"}, 2, "--pages writes into --report-dir DIR"},
        {"skip-done without its directory", {"{T}/game.iso", "--skip-done"}, 2, "--skip-done looks for the reports"},
        // What is meant is taken as meant.
        {"a file named like a pattern", {"{T}/odd?.iso", "/0"}, 0, "Result:       good"},
        {"two discs and the drive to test", {"{T}/game.iso", "{T}/disc", "E:", "/0"}, 0, "Drive:        E:"},
        {"two discs, each tested", {"{T}/game.iso", "{T}/disc", "/0"}, 0, "Discs:        2 (2 good"},
        {"the program's help", {"{T}/disc", "/?"}, 0, "A CD contains more than 650MB data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in;
        fs::copy_file(in.t / "game.iso", in.t / "odd?.iso");
        mkfifo((in.t / "pipe.iso").c_str(), 0644);
        const Result r = RunKormilan(in.Args(c.args), in.t / "work");
        EXPECT_EQ(c.code, r.code) << r.err << r.out;
        const std::string said = in.Args({c.said})[0];
        EXPECT_NE(std::string::npos, (c.code == 2 ? r.err : r.out).find(said)) << said << "\n" << r.err << r.out;
        if (c.code == 2) EXPECT_EQ("", r.out);
        if (c.code == 2) EXPECT_TRUE(fs::is_empty(in.t / "work"));
    }
}

// What stderr quotes of a path or a sheet reaches the terminal escaped:
// no control character of C0, DEL or C1 comes through raw.
TEST(RunnerEscapes, WhatStderrQuotesIsEscaped) {
    struct Case {
        std::string name;
        std::string sheet;                // a cue sheet's text, or none
        std::vector<std::string> args;
        std::string shown;                // as stderr shows it
    };
    const std::vector<Case> cases = {
        {"a path holding a title change", "", {"{T}/\x1b]0;owned\x07.iso"}, "\\x1B]0;owned\\x07.iso"},
        {"a path holding a C1 CSI and DEL", "", {"{T}/a\xc2\x9b" "2J\x7f.iso"}, "a\\u009B2J\\x7F.iso"},
        {"a cue naming a file that holds a screen clear", "FILE \"\x1b[2J.bin\" BINARY\n  TRACK 01 MODE1/2048\n"
         "    INDEX 01 00:00:00\n", {"{T}/odd.cue"}, "\\x1B[2J.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in;
        if (!c.sheet.empty()) Save(in.t / "odd.cue", c.sheet);
        const Result r = RunKormilan(in.Args(c.args), in.t / "work");
        EXPECT_EQ(2, r.code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.shown)) << r.err;
        for (const char* raw : {"\x1b", "\x07", "\x7f", "\xc2\x9b"})
            EXPECT_EQ(std::string::npos, r.err.find(raw)) << r.err;
    }
}

}  // namespace
