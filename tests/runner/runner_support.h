// What the runner's tests share: temporary directories, the built kormilan
// binary run as a user runs it, and its screen file and log.
#pragma once
#include <gtest/gtest.h>

#include <stdint.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A directory of its own under /tmp, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& rel) const { return (path / rel).string(); }
};

// A file of size bytes ('a' to 'z' over and over), its directories made.
void WriteFile(const std::string& path, size_t size);
std::string ReadFile(const std::string& path);

struct Result {
    int code = -1;     // the exit status; -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out, err;
};

// Every run of the tests takes well under a second; one that has not ended
// after this long is hung, and is killed.
const int kHangSeconds = 300;

// A copy of the runner that the unprivileged user can run wherever the
// build lies (a checkout in a private directory, mode 0700 as root's home
// is, lets no other user through to the build's own): in a directory of its
// own under /tmp, mode 0755, removed with everything in it when the copy's
// scope ends. The runner needs nothing else of the build tree (no library
// of its own, no file it reads), so the copy runs as the build's does.
struct RunnerCopy {
    TempDir dir;
    std::string path;   // empty when the copy could not be made
    std::string whyNot; // then why
    RunnerCopy();
};

// Whether the runner under test is built with AddressSanitizer (the runner
// and its tests are built with the same flags): it then reserves terabytes
// of address space for its shadow memory at its start.
#if defined(__SANITIZE_ADDRESS__)
const bool kRunnerSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kRunnerSanitized = true;
#else
const bool kRunnerSanitized = false;
#endif
#else
const bool kRunnerSanitized = false;
#endif

struct RunOptions {
    // As the unprivileged user nobody when the tests run as root (as the
    // tests' own user otherwise), from this copy; nullptr: the build's
    // runner as the tests' user.
    const RunnerCopy* asNobody = nullptr;
    uint64_t addressSpace = 0; // a limit on the runner's address space (bytes), 0: none
    // On one processor, the first of those the tests may run on, as a
    // machine of one core runs it.
    bool oneProcessor = false;
    // A limit on the size of any file the runner writes (bytes), 0: none; a
    // write past it fails with EFBIG. stdout and stderr then come through
    // pipes, which the limit does not touch.
    uint64_t fileSize = 0;
    // The mount table the runner reads for the optical discs it takes when
    // none is named (KORMILAN_MOUNTINFO), as /proc/self/mountinfo words it;
    // empty: no mount at all, whatever the machine has mounted.
    std::string mountTable;
    // Called with the runner's process id once it is started, before the
    // wait for its end (to signal it).
    std::function<void(pid_t pid)> whileRunning;
};

// Runs kormilan with args in the directory cwd; stdout and stderr go to files
// so that neither pipe can fill up. A hung run fails the test and is killed.
// The JSON reports and summaries it writes are kept for the schemas' test
// (kept_reports.h).
Result RunKormilan(const std::vector<std::string>& args, const std::string& cwd,
                   const RunOptions& options = RunOptions());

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

Screen LoadScreen(const std::string& path);

// The log the program left in a host directory (its name's case is the
// emulated DOS's business), or "<none>".
std::string LogIn(const std::string& dir);

std::string Trimmed(std::string s);

// s as one word of a shell command: in single quotes, each ' in it closed,
// escaped and opened again.
std::string Quoted(const std::string& s);
// What a shell command prints on stdout; its wait status in *status, or, when
// status is null, a failure of the test unless it ends 0.
std::string Output(const std::string& command, int* status = nullptr);
// A shell command's exit status (-1 when a signal ended it).
int StatusOf(const std::string& command);
// Whether a program is on the PATH.
bool HaveTool(const std::string& name);
// A file of these bytes, its directories made.
void Save(const std::string& path, const std::string& text);

// A tree's fingerprint: every entry's path, type, mode, size, link target
// and content, in order.
std::string TreeFingerprint(const std::string& root);
