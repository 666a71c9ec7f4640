// The Linux runner as a user meets it: the built kormilan binary run on
// temporary host trees, judged by its exit code, its output, the screen file
// and the log it leaves.
#include <gtest/gtest.h>

#include "platform/discs/cd_images/cd_image_formats.h"
#include "tests/as_nobody.h"
#include "tests/runner/runner_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small disc: five files in four directories.
void MakeDisc(const TempDir& t) {
    WriteFile(t / "disc/A.TXT", 100);
    WriteFile(t / "disc/B.BIN", 40000);
    WriteFile(t / "disc/SUB/C.TXT", 3000);
    WriteFile(t / "disc/SUB/DEEP/D.TXT", 10);
    WriteFile(t / "disc/HIDE/E.TXT", 20);
    fs::create_directories(t / "work");
}

TEST(RunnerOptions, BadOptionIsOneLineNamingItAndExitTwoBeforeAnythingRuns) {
    TempDir t;
    MakeDisc(t);
    fs::create_symlink(t / "elsewhere.txt", t / "work/link.log");
    mkfifo((t / "work/fifo.log").c_str(), 0644);
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--cdrom"}, "--cdrom"},
        {{"--cdrom", t / "missing"}, "missing"},
        {{t / "missing"}, "missing"},
        {{"--drive", "1=" + t / "disc"}, "--drive"},
        {{"--drive", "C=" + t / "disc", "--drive", "c=" + t / "work"}, "twice"},
        {{"--fail", "write:D:\\A.TXT"}, "write"},
        {{"--fail", "open:D\\A.TXT"}, "open:D\\A.TXT"},
        // Options that name a drive that does not exist.
        {{t / "disc", "--fail", "open:E:\\A.TXT"}, "E:"},
        {{t / "disc", "--program-dir", "F:\\"}, "F:"},
        {{t / "disc", "--drive", "C=" + t / "disc", "--program-dir", "C:\\NOWHERE"}, "NOWHERE"},
        {{"--keys", "\\q"}, "\\q"},
        {{"--keys", "abcdefghijklmnop"}, "--keys"},
        {{"--program-dir", "TOOLS"}, "TOOLS"},
        {{"--screen", t / "nodir/s.bin"}, "--screen"},
        {{t / "disc", "--report", t / "nodir/r.json"}, "--report"},
        {{t / "disc", "--log", t / "nodir/k.log"}, "--log"},
        {{t / "disc", "--log", "link.log"}, "symbolic link"},
        {{t / "disc", "--log", "fifo.log"}, "not a regular file"},
        {{"--cdrom", t / "disc", "--", std::string(130, 'x')}, "127"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--screen=" + t / "work/screen.bin");
        if (c.named == "--screen") args.pop_back();
        Result r = RunKormilan(args, t / "work");
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(2, r.code);
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_FALSE(fs::exists(t / "work/screen.bin"));
        EXPECT_EQ("<none>", LogIn(t / "work"));
    }
    EXPECT_FALSE(fs::exists(t / "elsewhere.txt"));
}

TEST(RunnerOptions, HelpIsTheRunnersOwnUsageWithEveryExitStatus) {
    TempDir t;
    Result r = RunKormilan({"--help"}, t.path.string());
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("Usage: kormilan")) << r.out;
    for (const char* text : {"--fail KIND:X:\\PATH", "--log FILE", "--report FILE", "    0  ",
                             "    1  ", "    2  ", "  100  ", "  101  ", "  102  ", "  125  ",
                             "  203  ", "  255  ", "DOS error", "128+N"})
        EXPECT_NE(std::string::npos, r.out.find(text)) << text;
    // Every form of CD image read is named, whatever line it falls on.
    std::string words = r.out;
    for (size_t at; (at = words.find('\n')) != std::string::npos;) words[at] = ' ';
    for (size_t at; (at = words.find("  ")) != std::string::npos;) words.erase(at, 1);
    for (const CdImageFormat& form : CdImageFormats())
        EXPECT_NE(std::string::npos, words.find(form.name)) << form.name;
}

// Each kind of failure gives its own log line and the failure status; the
// files of a directory that cannot be listed are not counted.
TEST(RunnerFaults, EachKindGivesItsLogLine) {
    TempDir t;
    MakeDisc(t);
    struct Case {
        std::string fail;
        std::string log;
        std::string files;   // "File entries" on the screen
        int code;
    } cases[] = {
        {"", "", "5", 0},
        {"open:D:\\A.TXT", "Open error : D:\\A.TXT\r\n", "5", 100},
        {"open:d:/sub/c.txt", "Open error : D:\\SUB\\C.TXT\r\n", "5", 100},
        {"read:D:\\SUB\\C.TXT", "Read error : D:\\SUB\\C.TXT\r\n", "5", 100},
        {"chdir:D:\\SUB\\DEEP\\", "Change directory error : D:\\SUB\\DEEP\\\r\n", "5", 100},
        {"list:D:\\HIDE", "Directory read error : D:\\HIDE\\\r\n", "4", 100},
    };
    for (const char* level : {"/1", "/2"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fail + " " + level);
            std::vector<std::string> args = {"--cdrom", t / "disc", "--screen", t / "work/s.bin"};
            if (!c.fail.empty()) args.insert(args.end(), {"--fail", c.fail});
            args.insert(args.end(), {"--", level});
            Result r = RunKormilan(args, t / "work");
            EXPECT_EQ(c.code, r.code) << r.err;
            EXPECT_EQ(c.log, LogIn(t / "work"));
            Screen s = LoadScreen(t / "work/s.bin");
            EXPECT_EQ(c.files, Trimmed(s.Text(27, 12, 8)));
            EXPECT_EQ("Done!!!!!!!", Trimmed(s.Text(3, 23, 74)));
        }
    }
}

TEST(RunnerFaults, SeveralFailuresAreLoggedInTheOrderMet) {
    TempDir t;
    MakeDisc(t);
    Result r = RunKormilan({"--cdrom", t / "disc", "--fail", "chdir:D:\\SUB\\DEEP", "--fail",
                    "read:D:\\B.BIN", "--fail", "open:D:\\SUB\\C.TXT", "--", "/2"},
                   t / "work");
    EXPECT_EQ(100, r.code) << r.err;
    EXPECT_EQ("Read error : D:\\B.BIN\r\n"
              "Open error : D:\\SUB\\C.TXT\r\n"
              "Change directory error : D:\\SUB\\DEEP\\\r\n",
              LogIn(t / "work"));
}

// The program's own ends keep their codes, and each early one says why on
// stderr.
TEST(RunnerExit, ProgramsOwnEndsKeepTheirCodesAndSayWhy) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "c");
    struct Case {
        std::vector<std::string> args;
        int code;
        int row;
        std::string shown;
        std::string reason;   // on stderr
    } cases[] = {
        {{"--cdrom", t / "disc", "--", "/?"}, 0, 4, "A CD contains more than 650MB data", ""},
        {{"--cdrom", t / "disc", "/0"}, 0, 23, "Done!!!!!!!", ""},
        // The program lies on the read-only disc: DOS's "access denied".
        {{"--cdrom", t / "disc", "--program-dir", "D:\\", "--", "/1"}, 5, 16, "", "CD-ROM drive D:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--screen", t / "work/s.bin"});
        Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(c.code, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        if (!c.shown.empty()) EXPECT_NE(std::string::npos, s.Row(c.row).find(c.shown)) << s.Row(c.row);
        if (c.reason.empty()) EXPECT_EQ("", r.err);
        else EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_EQ("<none>", LogIn(t / "disc"));
    }
}

// The command tail reaches the program, given after "--" or told apart by its
// form among host paths: drive E: is the second CD-ROM drive, and a level-0
// run writes no log.
TEST(RunnerTail, DriveAndLevelReachTheProgram) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "empty");
    const std::vector<std::vector<std::string>> forms = {
        {"--cdrom", t / "empty", "--cdrom", t / "disc", "--", "e:", "/0"},
        {"--cdrom", t / "empty", "--cdrom", t / "disc", "e:", "/0"},
        {t / "empty", "e:", t / "disc", "/0"},
    };
    for (const std::vector<std::string>& form : forms) {
        std::vector<std::string> args = form;
        args.insert(args.begin(), {"--screen", t / "work/s.bin"});
        Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(0, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        EXPECT_EQ("E:", s.Text(27, 6, 2));
        EXPECT_EQ("5", Trimmed(s.Text(27, 12, 8)));
        EXPECT_EQ("<none>", LogIn(t / "work"));
    }
}

// Esc waiting at start stops the scan: the run is incomplete; a key before
// it hides it.
TEST(RunnerKeys, EscWaitingStopsTheScan) {
    TempDir t;
    MakeDisc(t);
    struct Case {
        std::string keys;
        std::string status;
        int code;
    } cases[] = {
        {"\\e", "Terminated", 101},
        {"x\\e", "Terminated", 101},   // Esc behind another key counts too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Result r = RunKormilan({"--cdrom", t / "disc", "--keys", c.keys, "--screen", t / "work/s.bin"},
                       t / "work");
        EXPECT_EQ(c.code, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        EXPECT_EQ(c.status, Trimmed(s.Text(62, 12, 17)));
        EXPECT_EQ("", LogIn(t / "work"));
        EXPECT_EQ(c.code == 101, r.err.find("Esc") != std::string::npos) << r.err;
    }
}

// The program's log goes to --log, whatever its directory on the emulated PC.
TEST(RunnerLog, LogGoesToTheLogFileWhereverTheProgramLies) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "c/TOOLS");
    fs::create_directories(t / "logs");
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{"--drive", "C=" + t / "c", "--program-dir", "C:\\TOOLS"},
          std::vector<std::string>{"--program-dir", "C:\\KORMILAN\\BIN"},
          std::vector<std::string>{}}) {
        std::vector<std::string> args = {"--cdrom", t / "disc", "--fail", "open:D:\\A.TXT",
                                         "--log", t / "logs/run.log"};
        args.insert(args.end(), where.begin(), where.end());
        Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(100, r.code) << r.err;
        EXPECT_EQ("Open error : D:\\A.TXT\r\n", ReadFile(t / "logs/run.log"));
        EXPECT_EQ("<none>", LogIn(t / "c/TOOLS"));
        EXPECT_EQ("<none>", LogIn(t / "work"));
    }
}

// The shown screen: UTF-8 characters and 24-bit colours from the palette
// the program loaded (colour 2 is dark green there, not the EGA default);
// the report follows it.
TEST(RunnerShow, ScreenInThePaletteColours) {
    TempDir t;
    MakeDisc(t);
    Result shown = RunKormilan({"--show", "--cdrom", t / "disc"}, t / "work");
    EXPECT_EQ(0, shown.code);
    std::vector<std::string> lines;
    std::stringstream in(shown.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_LT(25u, lines.size());
    // Row 1: the header's top-left corner, light cyan (3Bh) on blue (01h).
    EXPECT_EQ(0u, lines[0].find("\x1b[38;2;85;255;255;48;2;0;0;170m\xe2\x94\x8c")) << lines[0];
    // Row 6: "Drive under test" in 72h, green through register 2 = 10h.
    EXPECT_NE(std::string::npos,
              lines[5].find("\x1b[38;2;0;85;0;48;2;170;170;170mDrive under test"));
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(lines[i].size() - 4, lines[i].rfind("\x1b[0m"));
    EXPECT_EQ(std::string::npos, lines[25].find('\x1b'));
}

// Not a terminal: no escape codes; the final screen as text, the counts,
// the speed and each failure with its host path; the same as JSON.
TEST(RunnerScript, PlainReportAndJson) {
    TempDir t;
    MakeDisc(t);
    Result r = RunKormilan({t / "disc", "/2", "--fail", "open:D:\\SUB\\C.TXT", "--report",
                            t / "work/r.json"},
                           t / "work");
    EXPECT_EQ(100, r.code) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::string::npos, r.out.find('\x1b'));
    std::vector<std::string> lines;
    std::stringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_LT(25u, lines.size());
    EXPECT_NE(std::string::npos, lines[5].find("Drive under test .....  D:  (cd-rom drive)")) << lines[5];
    EXPECT_NE(std::string::npos, lines[22].find("Done!!!!!!!"));
    const std::string host = fs::canonical(t.path).string() + "/disc/SUB/C.TXT";
    for (const std::string& text :
         {std::string("Files:        5\n"), std::string("Size:         43,130 bytes\n"),
          std::string("Read speed:   "), std::string("Level:        2\n"),
          "  Open error : D:\\SUB\\C.TXT   (host " + host + ")\n",
          std::string("Result:       1 failure found (exit status 100)\n")})
        EXPECT_NE(std::string::npos, r.out.find(text)) << text << "\n" << r.out;

    nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"));
    EXPECT_EQ("D:", j["drive"]);
    // A tree is named by its root, and nothing else it is read from.
    EXPECT_EQ(fs::canonical(t.path).string() + "/disc", j["disc"]["path"]);
    EXPECT_TRUE(j["disc"]["tree"].get<bool>());
    EXPECT_EQ(nullptr, j["disc"]["mapfile"]);
    EXPECT_EQ(std::string::npos, r.out.find("\nDisc:")) << "the root stands beside the drive";
    EXPECT_EQ(nullptr, j["label"]);
    EXPECT_EQ(5, j["counts"]["files"]);
    EXPECT_EQ(43130, j["counts"]["bytes"]);
    EXPECT_EQ(4, j["counts"]["directories"]);
    EXPECT_TRUE(j["speed"].contains("text"));
    ASSERT_EQ(1u, j["failures"].size());
    EXPECT_EQ("open", j["failures"][0]["kind"]);
    EXPECT_EQ("D:\\SUB\\C.TXT", j["failures"][0]["dosPath"]);
    EXPECT_EQ(host, j["failures"][0]["hostPath"]);
    EXPECT_EQ(100, j["exitCode"]);
    EXPECT_EQ(0, j["programExitCode"]);
}

// Beside the program's rate, every report gives the file test's bytes over
// host time: its bytes exactly (the speed test's reads of the large file
// left out), its time and rate as the host's clock gave them, whatever they
// were; at level 0 it says there is nothing to measure.
TEST(RunnerScript, HostSpeedInEveryReport) {
    TempDir t;
    WriteFile(t / "disc/BIG.BIN", 600000);
    WriteFile(t / "disc/A.TXT", 100);
    WriteFile(t / "disc/EMPTY.TXT", 0);
    fs::create_directories(t / "work");
    // The rate and its numbers: "4.0 GB/s (600.1 kB in 0.15 ms over the file
    // test)", or, on a clock too coarse to see the reads, none of them.
    const std::regex measured(
        "[0-9]+(\\.[0-9])? (B|kB|MB|GB|TB)/s \\([0-9.]+ (B|kB|MB) in [0-9.,]+ (s|ms|ns) over the file test\\)|"
        "not measured: [0-9.]+ (B|kB|MB) read in no measurable time");
    const struct {
        const char* level;
        int64_t bytes;   // -1: null
    } cases[] = {{"/2", 600100}, {"/1", 1124}, {"/0", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Result r = RunKormilan({t / "disc", c.level, "--report", t / "work/r.json", "--html", t / "work/p.html"},
                               t / "work");
        ASSERT_EQ(0, r.code) << r.err;
        const size_t at = r.out.find("\nHost speed:   ");
        ASSERT_NE(std::string::npos, at) << r.out;
        const std::string words = r.out.substr(at + 15, r.out.find('\n', at + 1) - at - 15);
        EXPECT_NE(std::string::npos, r.out.find("\nRead speed:   ")) << r.out;
        const nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"))["hostSpeed"];
        EXPECT_EQ(words, j["text"]);
        EXPECT_NE(std::string::npos, ReadFile(t / "work/p.html").find("<tr><th>Host speed</th><td>" + words + "</td></tr>"));
        if (c.bytes < 0) {
            EXPECT_EQ("none: level 0 reads no file", words);
            EXPECT_TRUE(j["bytes"].is_null() && j["seconds"].is_null() && j["bytesPerSecond"].is_null()) << j.dump();
            continue;
        }
        EXPECT_TRUE(std::regex_match(words, measured)) << words;
        EXPECT_EQ(c.bytes, j["bytes"].get<int64_t>());
        ASSERT_TRUE(j["seconds"].is_number()) << j.dump();
        const double seconds = j["seconds"].get<double>();
        EXPECT_GE(seconds, 0.0);
        if (seconds > 0) EXPECT_DOUBLE_EQ(c.bytes / seconds, j["bytesPerSecond"].get<double>());
        else EXPECT_TRUE(j["bytesPerSecond"].is_null()) << j.dump();
    }
}

// The statuses a script sees, and the reason an early end gets on stderr.
TEST(RunnerScript, StatusesAndReasons) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "empty");
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int code;
        std::string reason;
        uint64_t fileSize = 0;
    } cases[] = {
        {"good", {t / "disc"}, 0, ""},
        {"failure", {t / "disc", "--fail", "read:D:\\B.BIN"}, 100, ""},
        {"no drive", {"/1"}, 1, "no drive to test"},
        // An empty disc shows "No entries found": a failure.
        {"empty disc", {t / "empty", "/0"}, 100, ""},
        // An output that cannot be written whole: its file may hold no more
        // than 100 bytes.
        {"screen not written", {t / "disc", "--screen", "s.bin"}, 102, "--screen s.bin: File too large", 100},
        {"report not written", {t / "disc", "--report", "r.json"}, 102, "--report r.json: File too large", 100},
        {"map not written", {t / "disc", "--map", "m.svg"}, 102, "--map m.svg: File too large", 100},
        {"page not written", {t / "disc", "--html", "p.html"}, 102, "--html p.html: File too large", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.fileSize = c.fileSize;
        Result r = RunKormilan(c.args, t / "work", options);
        EXPECT_EQ(c.code, r.code) << r.err;
        if (c.reason.empty()) EXPECT_EQ("", r.err);
        else EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("(exit status " + std::to_string(c.code) + ")")) << r.out;
    }
}

// Hostile trees: whatever a tree holds, the run ends, reads nothing outside
// the tree, writes nothing inside it, and says what it could not read. The
// tree's fingerprint is the same after every case. (A file that turns into a
// FIFO between the scan and its open: tests/emu_host_test.cpp, which makes
// the swap at the moment it means.)
TEST(RunnerHostile, TreesThatTryToHurt) {
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> make;
        std::vector<std::string> args;   // {DISC} and {WORK} stand for the paths
        bool asNobody;
        int code;
        std::string stderrHas;
        std::vector<std::string> reportHas;
        std::vector<std::string> reportLacks;
    };
    auto args = [](const TempDir& t, std::vector<std::string> a) {
        for (std::string& s : a)
            if (s.compare(0, 6, "{DISC}") == 0) s = t / "disc" + s.substr(6);
        return a;
    };
    const std::vector<Case> cases = {
        {"a log that is a link into the tree",
         [](const TempDir& t) { fs::create_symlink(t / "disc/A.TXT", t / "work/Kormilan.log"); },
         {"{DISC}", "/1"}, false, 2, "symbolic link", {}, {}},
        {"the log inside the tree (run from inside the copy)",
         [](const TempDir& t) { WriteFile(t / "disc/KORMILAN.LOG", 33); },
         {"--cdrom", "."}, false, 2, "inside", {}, {}},
        {"the report inside the tree",
         [](const TempDir&) {}, {"{DISC}", "--report", "{DISC}/r.json"}, false, 2, "inside", {}, {}},
        {"the map inside the tree",
         [](const TempDir&) {}, {"{DISC}", "--map", "{DISC}/m.svg"}, false, 2, "inside", {}, {}},
        {"the page, a link to a file of the tree",
         [](const TempDir& t) { fs::create_symlink(t / "disc/A.TXT", t / "work/r.html"); },
         {"{DISC}", "--html", "r.html"}, false, 2, "symbolic link", {}, {}},
        {"debian -> . (a loop)",
         [](const TempDir& t) { fs::create_symlink(".", t / "disc/debian"); },
         {"{DISC}", "/2"}, false, 0, "",
         {"Directories:  4 (2 in the root)\n", "Files:        6\n"}, {"DEBIAN\\"}},
        {"a link to /",
         [](const TempDir& t) { fs::create_symlink("/", t / "disc/root"); },
         {"{DISC}", "/2"}, false, 0, "", {"Files:        6\n", "Failures:     0\n"}, {"ETC"}},
        {"a FIFO and a dangling link",
         [](const TempDir& t) {
             mkfifo((t / "disc/PIPE").c_str(), 0644);
             fs::create_symlink(t / "nowhere", t / "disc/DANGLE");
         },
         {"{DISC}", "/2"}, false, 0, "", {"Files:        6\n"}, {"PIPE"}},
        {"an unreadable directory",
         [](const TempDir& t) {
             WriteFile(t / "disc/SECRET/X.TXT", 5);
             chmod((t / "disc/SECRET").c_str(), 0);
         },
         {"{DISC}", "/1"}, true, 100, "",
         {"Directory read error : D:\\SECRET\\   (host ", "SECRET: cannot be listed: Permission denied)"}, {}},
        {"an unreadable file",
         [](const TempDir& t) {
             WriteFile(t / "disc/LOCKED.TXT", 5);
             chmod((t / "disc/LOCKED.TXT").c_str(), 0);
         },
         {"{DISC}", "/1"}, true, 100, "", {"Open error : D:\\LOCKED.TXT", "Permission denied"}, {}},
    };
    // The cases run as nobody run a copy of the runner that nobody can reach.
    const std::string whyNotNobody = WhyNobodyCannotBeHad();
    const RunnerCopy nobodys;
    ASSERT_EQ("", nobodys.whyNot);
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && !whyNotNobody.empty()) {
            notRun += " \"" + c.name + "\"";
            continue;
        }
        TempDir t;
        MakeDisc(t);
        chmod(t.path.c_str(), 0755);
        chmod((t / "work").c_str(), 0777);
        c.make(t);
        const std::string before = TreeFingerprint(t / "disc");
        RunOptions options;
        if (c.asNobody) options.asNobody = &nobodys;
        const std::string cwd = c.args.size() > 1 && c.args[1] == "." ? t / "disc" : t / "work";
        Result r = RunKormilan(args(t, c.args), cwd, options);
        EXPECT_EQ(c.code, r.code) << r.err << r.out;
        if (!c.stderrHas.empty()) EXPECT_NE(std::string::npos, r.err.find(c.stderrHas)) << r.err;
        for (const std::string& text : c.reportHas)
            EXPECT_NE(std::string::npos, r.out.find(text)) << text << "\n" << r.out;
        for (const std::string& text : c.reportLacks)
            EXPECT_EQ(std::string::npos, r.out.find(text)) << text << "\n" << r.out;
        EXPECT_EQ(before, TreeFingerprint(t / "disc"));
        chmod((t / "disc/SECRET").c_str(), 0755);
    }
    if (!notRun.empty()) GTEST_SKIP() << "not run, as " << whyNotNobody << ":" << notRun;
}

// A file of 4 GiB or more: the program sees 4 GiB - 1, the report names it.
TEST(RunnerHostile, FilesOf4GiBAreNamedAsNotWhollyTested) {
    TempDir t;
    MakeDisc(t);
    WriteFile(t / "disc/HUGE.BIN", 0);
    fs::resize_file(t / "disc/HUGE.BIN", 5000000000ull);
    Result r = RunKormilan({t / "disc", "/1", "--report", t / "work/r.json"}, t / "work");
    EXPECT_EQ(101, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Not tested:   1")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("D:\\HUGE.BIN")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("5,000,000,000 bytes")) << r.out;
    nlohmann::json j = nlohmann::json::parse(ReadFile(t / "work/r.json"));
    ASSERT_EQ(1u, j["notWhollyTested"].size());
    EXPECT_EQ(5000000000ull, j["notWhollyTested"][0]["bytes"]);
    EXPECT_EQ(4294967295u, j["notWhollyTested"][0]["bytesSeen"]);
    EXPECT_NE(std::string::npos, r.err.find("4 GiB")) << r.err;
}

}  // namespace
