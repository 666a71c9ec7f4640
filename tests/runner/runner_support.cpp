#include "tests/runner/runner_support.h"
#include "platform/discs/host_io/host_read.h"
#include "tests/as_nobody.h"
#include "tests/runner/kept_reports.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    char name[] = "/tmp/kormilan-runner-XXXXXX";
    path = mkdtemp(name);
}

TempDir::~TempDir() {
    // A program the test started may take its own files away as the
    // directory goes (gpg's agent its sockets), which stops one pass short.
    std::error_code ec;
    for (int pass = 0; pass < 3 && fs::exists(path, ec); ++pass) fs::remove_all(path, ec);
}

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

RunnerCopy::RunnerCopy() {
    const std::string copy = dir / "kormilan";
    std::error_code ec;
    if (chmod(dir.path.c_str(), 0755) != 0) {
        whyNot = "cannot open " + dir.path.string() + " to other users";
    } else if (!fs::copy_file(KORMILAN_BINARY, copy, ec)) {
        whyNot = std::string("cannot copy the runner ") + KORMILAN_BINARY + ": " + ec.message();
    } else if (chmod(copy.c_str(), 0755) != 0) {
        whyNot = "cannot make " + copy + " runnable by other users";
    } else {
        path = copy;
    }
}

Result RunKormilan(const std::vector<std::string>& args, const std::string& cwd,
                   const RunOptions& options) {
    TempDir io;
    chmod(io.path.c_str(), 0777);
    std::string outPath = io / "out", errPath = io / "err", mountsPath = io / "mountinfo";
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (options.fileSize && (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "no pipe for the runner's output";
        return Result();
    }
    std::ofstream(mountsPath) << options.mountTable;
    std::string binary = KORMILAN_BINARY;
    if (options.asNobody) {
        EXPECT_EQ("", options.asNobody->whyNot);
        binary = options.asNobody->path;
    }
    // The arguments and the environment made before the fork: the child
    // only calls what is safe between a fork and an exec.
    std::vector<std::string> words = {binary};
    words.insert(words.end(), args.begin(), args.end());
    const std::string mountsSetting = "KORMILAN_MOUNTINFO=";
    std::vector<std::string> settings = {mountsSetting + mountsPath};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, mountsSetting.c_str(), mountsSetting.size()) != 0) settings.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(&w[0]);
    for (std::string& e : settings) envp.push_back(&e[0]);
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const KeptReports kept(args, cwd);
    pid_t pid = fork();
    if (pid == 0) {
        if (options.fileSize) {
            struct rlimit limit = {options.fileSize, options.fileSize};
            signal(SIGXFSZ, SIG_IGN);   // ignored across exec: the write fails instead
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (options.addressSpace) {
            struct rlimit limit = {options.addressSpace, options.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (options.oneProcessor) {
            cpu_set_t cpus;
            if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &cpus)) {
                    CPU_ZERO(&cpus);
                    CPU_SET(c, &cpus);
                    break;
                }
            if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
        }
        if (options.asNobody && !BecomeNobody()) _exit(126);
        int out = options.fileSize ? outPipe[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = options.fileSize ? errPipe[1] : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Pipes are drained as the runner writes, so that neither fills up.
    std::string piped[2];
    std::vector<std::thread> drains;
    if (options.fileSize) {
        close(outPipe[1]);
        close(errPipe[1]);
        const int from[2] = {outPipe[0], errPipe[0]};
        for (int k = 0; k < 2; ++k)
            drains.emplace_back([fd = from[k], into = &piped[k]] {
                char buffer[65536];
                ssize_t n;
                while ((n = ReadRetried(fd, buffer, sizeof buffer)) > 0) into->append(buffer, (size_t)n);
                close(fd);
            });
    }
    if (options.whileRunning) options.whileRunning(pid);
    Result r;
    int status = 0;
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    // Looks every 5 ms whether it has ended.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > hung) {
            ADD_FAILURE() << "kormilan did not end within " << kHangSeconds << " s: a hang";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(5000);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    for (std::thread& d : drains) d.join();
    r.out = options.fileSize ? piped[0] : ReadFile(outPath);
    r.err = options.fileSize ? piped[1] : ReadFile(errPath);
    kept.Keep(r);
    return r;
}

Screen LoadScreen(const std::string& path) {
    Screen s{ReadFile(path)};
    EXPECT_EQ(4000u, s.bytes.size());
    s.bytes.resize(4000, '\0');
    return s;
}

std::string LogIn(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = (char)toupper((unsigned char)c);
        if (name == "KORMILAN.LOG") return ReadFile(e.path().string());
    }
    return "<none>";
}

// A tree's fingerprint: every entry's path, type, mode, size, link target
// and content, in order.
std::string TreeFingerprint(const std::string& root) {
    std::vector<std::string> rows;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        std::string row = p.string() + " " + std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) row += " -> " + fs::read_symlink(p).string();
        if (S_ISREG(st.st_mode)) {
            row += " " + std::to_string(st.st_size);
            if (st.st_size < (1 << 20) && (st.st_mode & 0444)) row += " " + std::to_string(std::hash<std::string>()(ReadFile(p.string())));
            row += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        }
        if (S_ISDIR(st.st_mode) && (st.st_mode & 0500) != 0500) it.disable_recursion_pending();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    return all;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    else EXPECT_EQ(0, rc) << command;
    return out;
}

int StatusOf(const std::string& command) {
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) { return StatusOf("command -v " + name + " >/dev/null 2>&1") == 0; }

void Save(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

