// The Linux runner as a user meets it: the built kormilan binary run on
// temporary host trees, judged by its exit code, its output, the screen file
// and the log it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/kormilan-runner-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return (path / rel).string(); }
};

void WriteFile(const std::string& path, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) f.put((char)('a' + i % 26));
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs kormilan with args in the directory cwd; stdout and stderr go to files
// so that neither pipe can fill up.
Result RunKormilan(const std::vector<std::string>& args, const std::string& cwd) {
    TempDir io;
    std::string outPath = io / "out", errPath = io / "err";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string binary = KORMILAN_BINARY;
        argv.push_back(&binary[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// The 4000-byte screen file: 1-based column and row as on the program's screen.
struct Screen {
    std::string bytes;
    std::string Text(int column, int row, int width) const {
        std::string t;
        for (int c = column; c < column + width; ++c) t += bytes[((row - 1) * 80 + c - 1) * 2];
        return t;
    }
    std::string Row(int row) const { return Text(1, row, 80); }
};

Screen LoadScreen(const std::string& path) {
    Screen s{ReadFile(path)};
    EXPECT_EQ(4000u, s.bytes.size());
    s.bytes.resize(4000, '\0');
    return s;
}

// The log the program left in a host directory (its name's case is the
// emulated DOS's business), or "<none>".
std::string LogIn(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = (char)toupper((unsigned char)c);
        if (name == "KORMILAN.LOG") return ReadFile(e.path().string());
    }
    return "<none>";
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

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
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--cdrom"}, "--cdrom"},
        {{"--cdrom", t / "missing"}, "missing"},
        {{"--drive", "1=" + t / "disc"}, "--drive"},
        {{"--drive", "C=" + t / "disc", "--drive", "c=" + t / "work"}, "twice"},
        {{"--fail", "write:D:\\A.TXT"}, "write"},
        {{"--fail", "open:D\\A.TXT"}, "open:D\\A.TXT"},
        {{"--keys", "\\q"}, "\\q"},
        {{"--keys", "abcdefghijklmnop"}, "--keys"},
        {{"--program-dir", "TOOLS"}, "TOOLS"},
        {{"--screen", t / "nodir/s.bin"}, "--screen"},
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
}

TEST(RunnerOptions, HelpIsTheRunnersOwnUsage) {
    TempDir t;
    Result r = RunKormilan({"--help"}, t.path.string());
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("Usage: kormilan")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("--fail KIND:X:\\PATH"));
}

// Each kind of failure gives its own log line; the files of a directory
// that cannot be listed are not counted.
TEST(RunnerFaults, EachKindGivesItsLogLine) {
    TempDir t;
    MakeDisc(t);
    struct Case {
        std::string fail;
        std::string log;
        std::string files;   // "File entries" on the screen
    } cases[] = {
        {"", "", "5"},
        {"open:D:\\A.TXT", "Open error : D:\\A.TXT\r\n", "5"},
        {"open:d:/sub/c.txt", "Open error : D:\\SUB\\C.TXT\r\n", "5"},
        {"read:D:\\SUB\\C.TXT", "Read error : D:\\SUB\\C.TXT\r\n", "5"},
        {"chdir:D:\\SUB\\DEEP\\", "Change directory error : D:\\SUB\\DEEP\\\r\n", "5"},
        {"list:D:\\HIDE", "Directory read error : D:\\HIDE\\\r\n", "4"},
    };
    for (const char* level : {"/1", "/2"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fail + " " + level);
            std::vector<std::string> args = {"--cdrom", t / "disc", "--screen", t / "work/s.bin"};
            if (!c.fail.empty()) args.insert(args.end(), {"--fail", c.fail});
            args.insert(args.end(), {"--", level});
            Result r = RunKormilan(args, t / "work");
            EXPECT_EQ(0, r.code) << r.err;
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
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("Read error : D:\\B.BIN\r\n"
              "Open error : D:\\SUB\\C.TXT\r\n"
              "Change directory error : D:\\SUB\\DEEP\\\r\n",
              LogIn(t / "work"));
}

TEST(RunnerExit, ExitCodeIsTheProgramsOwn) {
    TempDir t;
    MakeDisc(t);
    struct Case {
        std::vector<std::string> args;
        int code;
        int row;
        std::string shown;
    } cases[] = {
        {{"--", "/1"}, 1, 3, "Sorry, no cd-rom driver detected"},
        {{"--cdrom", t / "disc", "--", "/?"}, 0, 4, "A CD contains more than 650MB data"},
        {{"--cdrom", t / "disc", "/0"}, 0, 23, "Done!!!!!!!"},
        // The log's directory does not exist: DOS's "path not found".
        {{"--cdrom", t / "disc", "--program-dir", "C:\\NOWHERE", "--", "/1"}, 3, 16, ""},
        // The disc under test is read-only: DOS's "access denied".
        {{"--cdrom", t / "disc", "--program-dir", "D:\\", "--", "/1"}, 5, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--screen", t / "work/s.bin"});
        Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(c.code, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        if (!c.shown.empty()) EXPECT_NE(std::string::npos, s.Row(c.row).find(c.shown)) << s.Row(c.row);
    }
}

// The command tail after "--" reaches the program: drive E: is the second
// CD-ROM drive, and a level-0 run writes no log.
TEST(RunnerTail, DriveAndLevelReachTheProgram) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "empty");
    for (bool dashes : {true, false}) {
        std::vector<std::string> args = {"--cdrom", t / "empty", "--cdrom", t / "disc",
                                         "--screen", t / "work/s.bin"};
        if (dashes) args.push_back("--");
        args.insert(args.end(), {"e:", "/0"});
        Result r = RunKormilan(args, t / "work");
        EXPECT_EQ(0, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        EXPECT_EQ("E:", s.Text(27, 6, 2));
        EXPECT_EQ("5", Trimmed(s.Text(27, 12, 8)));
        EXPECT_EQ("<none>", LogIn(t / "work"));
    }
}

// Esc waiting at start stops the scan; a key before it hides it.
TEST(RunnerKeys, EscWaitingStopsTheScan) {
    TempDir t;
    MakeDisc(t);
    struct Case {
        std::string keys;
        std::string status;
    } cases[] = {
        {"\\e", "Terminated"},
        {"x\\e", "Terminated"},   // Esc behind another key counts too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Result r = RunKormilan({"--cdrom", t / "disc", "--keys", c.keys, "--screen", t / "work/s.bin"},
                       t / "work");
        EXPECT_EQ(0, r.code) << r.err;
        Screen s = LoadScreen(t / "work/s.bin");
        EXPECT_EQ(c.status, Trimmed(s.Text(62, 12, 17)));
        EXPECT_EQ("", LogIn(t / "work"));
    }
}

TEST(RunnerProgramDir, LogGoesToTheProgramsDirectory) {
    TempDir t;
    MakeDisc(t);
    fs::create_directories(t / "c/TOOLS");
    Result r = RunKormilan({"--cdrom", t / "disc", "--drive", "C=" + t / "c", "--program-dir",
                    "C:\\TOOLS", "--fail", "open:D:\\A.TXT"},
                   t / "work");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("Open error : D:\\A.TXT\r\n", LogIn(t / "c/TOOLS"));
    EXPECT_EQ("<none>", LogIn(t / "c"));
    EXPECT_EQ("<none>", LogIn(t / "work"));
}

// The shown screen: UTF-8 characters and 24-bit colours from the palette
// the program loaded (colour 2 is dark green there, not the EGA default).
TEST(RunnerShow, ScreenInThePaletteColours) {
    TempDir t;
    MakeDisc(t);
    Result shown = RunKormilan({"--show", "--cdrom", t / "disc"}, t / "work");
    EXPECT_EQ(0, shown.code);
    std::vector<std::string> lines;
    std::stringstream in(shown.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(25u, lines.size());
    // Row 1: the header's top-left corner, light cyan (3Bh) on blue (01h).
    EXPECT_EQ(0u, lines[0].find("\x1b[38;2;85;255;255;48;2;0;0;170m\xe2\x94\x8c")) << lines[0];
    // Row 6: "Drive under test" in 72h, green through register 2 = 10h.
    EXPECT_NE(std::string::npos,
              lines[5].find("\x1b[38;2;0;85;0;48;2;170;170;170mDrive under test"));
    for (const std::string& line : lines) EXPECT_EQ(line.size() - 4, line.rfind("\x1b[0m"));

    Result piped = RunKormilan({"--cdrom", t / "disc"}, t / "work");
    EXPECT_EQ(0, piped.code);
    EXPECT_EQ("", piped.out);
}

}  // namespace
