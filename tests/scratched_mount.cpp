// The scratched test file system mounted for a test, and unmounted after it.
#include "tests/scratched_mount.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/discs/host_io/host_read.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

ScratchedMount::ScratchedMount(const std::string& tool) {
    char tmpl[] = "/tmp/kormilan-scratched-XXXXXX";
    if (!mkdtemp(tmpl)) {
        whyNot_ = std::string("no temporary directory: ") + strerror(errno);
        return;
    }
    dir_ = tmpl;
    root_ = dir_ + "/disc";
    work_ = dir_ + "/work";
    accessLog_ = dir_ + "/access.log";
    // The runner may be run as another user: the mount point's parent and
    // the work directory must let it through.
    if (chmod(dir_.c_str(), 0755) != 0 || mkdir(root_.c_str(), 0755) != 0 ||
        mkdir(work_.c_str(), 0777) != 0 || chmod(work_.c_str(), 0777) != 0) {
        whyNot_ = std::string("cannot make the mount point: ") + strerror(errno);
        return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot_ = std::string("FUSE is not available here (/dev/fuse: ") + strerror(errno) + ")";
        return;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        whyNot_ = std::string("no pipe: ") + strerror(errno);
        return;
    }
    const std::string errPath = dir_ + "/server.err";
    const pid_t parent = getpid();
    server_ = fork();
    if (server_ == 0) {
        // Ended with the test, even when the test is killed: the server
        // then unmounts on its own.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(3);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 ||
            dup2(ready[1], 3) < 0 || fcntl(3, F_SETFD, 0) != 0)
            _exit(3);
        execl(tool.c_str(), tool.c_str(), "--access-log", accessLog_.c_str(), "--ready-fd", "3",
              root_.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(ready[1]);
    if (server_ < 0) {
        close(ready[0]);
        whyNot_ = std::string("cannot start the file system: ") + strerror(errno);
        return;
    }
    // One byte once the tree is mounted; the end of the pipe if the server
    // ended first.
    char byte = 0;
    const ssize_t got = ReadRetried(ready[0], &byte, 1);
    close(ready[0]);
    if (got != 1) {
        int status = 0;
        waitpid(server_, &status, 0);
        server_ = -1;
        std::string err = ReadText(errPath);
        while (!err.empty() && err.back() == '\n') err.pop_back();
        whyNot_ = "cannot mount a FUSE file system here (" +
                  (err.empty() ? "exit status " + std::to_string(WEXITSTATUS(status)) : err) + ")";
    }
}

bool ScratchedMount::StillMounted() const {
    // A mount point is on a device of its own; one whose server is gone
    // cannot even be looked at.
    struct stat mount, parent;
    if (stat(root_.c_str(), &mount) != 0) return errno == ENOTCONN || errno == EIO;
    return stat(dir_.c_str(), &parent) == 0 && mount.st_dev != parent.st_dev;
}

ScratchedMount::~ScratchedMount() {
    if (server_ > 0) {
        kill(server_, SIGTERM);   // it unmounts and ends
        int status;
        while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (dir_.empty()) return;
    if (StillMounted() && umount2(root_.c_str(), MNT_DETACH) != 0) {
        // Never removed through a mount: what is left says where it is.
        fprintf(stderr, "still mounted, left in place: %s\n", root_.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);   // removes links, never follows them
}

std::vector<std::string> ScratchedMount::Accesses() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(accessLog_));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
