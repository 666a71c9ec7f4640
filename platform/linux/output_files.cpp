// The runner's output files.
#include "platform/linux/output_files.h"
#include "platform/linux/host_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

std::string OutputRealPath(const std::string& path, bool follow, std::string* error) {
    struct stat st;
    if (follow && lstat(path.c_str(), &st) == 0) {
        std::string real = RealPath(path);
        if (!real.empty()) return real;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        *error = path + " is not a file name";
        return std::string();
    }
    const std::string realDir = RealPath(dir);
    if (realDir.empty()) {
        *error = "the directory of " + path + " cannot be reached: " + strerror(errno);
        return std::string();
    }
    return realDir == "/" ? "/" + name : realDir + "/" + name;
}

const std::string* TreeHolding(const std::vector<std::string>& trees, const std::string& realPath) {
    for (const std::string& t : trees) {
        if (realPath == t) return &t;
        const std::string prefix = t == "/" ? t : t + "/";
        if (realPath.compare(0, prefix.size(), prefix) == 0) return &t;
    }
    return nullptr;
}

namespace {

// Why a file may not be written at realPath: a link (never written through)
// or something other than a regular file; empty when it may (also when
// nothing is there yet).
std::string NotWritable(const std::string& realPath) {
    struct stat st;
    if (lstat(realPath.c_str(), &st) != 0) return std::string();
    if (S_ISLNK(st.st_mode)) return "is a symbolic link: it is not written through";
    if (!S_ISREG(st.st_mode)) return "exists and is not a regular file";
    return std::string();
}

}  // namespace

bool LogFile::Check(std::string* error) {
    const std::string why = NotWritable(realPath);
    if (why.empty()) return true;   // made when the program makes it
    *error = "the log " + path + " " + why;
    return false;
}

int LogFile::Create() {
    // Never through a link, never waiting on a FIFO; only a regular file is
    // truncated, and only once it is open.
    struct stat before;
    const bool existed = lstat(realPath.c_str(), &before) == 0;
    const int opened = open(realPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                                                  O_NOCTTY | O_CLOEXEC, 0644);
    if (opened < 0) {
        createError = errno;
        return -1;
    }
    struct stat st;
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        createError = EEXIST;   // something else took the name since the check
        close(opened);
        return -1;
    }
    // An empty file that was there already holds nothing the run could
    // lose; any other one is flushed at the end.
    const bool empty = existed && before.st_dev == st.st_dev && before.st_ino == st.st_ino &&
                       st.st_size == 0;
    if (ftruncate(opened, 0) != 0) {
        createError = errno;
        close(opened);
        return -1;
    }
    const int mine = fcntl(opened, F_DUPFD_CLOEXEC, 3);
    if (mine < 0) {
        createError = errno;
        close(opened);
        return -1;
    }
    if (fd >= 0) close(fd);
    fd = mine;
    wasEmpty = empty;
    created = true;
    createError = 0;
    return opened;
}

int LogFile::Finish() {
    if (fd < 0) return 0;
    int error = 0;
    // A log that was empty and still is has nothing to bring to the disk but
    // its times: the flush, which waits on the disk, is left out for it.
    struct stat st;
    const bool stillEmpty = wasEmpty && fstat(fd, &st) == 0 && st.st_size == 0;
    if (!stillEmpty && fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    fd = -1;
    return error;
}

int WriteAll(int fd, const void* bytes, size_t count) {
    const char* p = (const char*)bytes;
    while (count > 0) {
        const ssize_t w = write(fd, p, count);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += w;
        count -= (size_t)w;
    }
    return 0;
}

int OpenOutput(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int OpenOutputNoLink(const std::string& realPath, std::string* error) {
    *error = NotWritable(realPath);
    if (!error->empty()) return -1;
    // Never through a link, never waiting on a FIFO; emptied only once it is
    // open and found a regular file.
    const int fd = open(realPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::string("cannot be written: ") + strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        *error = "exists and is not a regular file";
        return -1;
    }
    return fd;
}
