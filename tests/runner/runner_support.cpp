#include "tests/runner/runner_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    char name[] = "/tmp/kormilan-runner-XXXXXX";
    path = mkdtemp(name);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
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

Result RunKormilan(const std::vector<std::string>& args, const std::string& cwd,
                   const RunOptions& options) {
    TempDir io;
    chmod(io.path.c_str(), 0777);
    std::string outPath = io / "out", errPath = io / "err";
    pid_t pid = fork();
    if (pid == 0) {
        if (options.addressSpace) {
            struct rlimit limit = {options.addressSpace, options.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (options.fileSize) {
            struct rlimit limit = {options.fileSize, options.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            signal(SIGXFSZ, SIG_IGN);
        }
        if (options.asNobody && geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        }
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
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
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

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

