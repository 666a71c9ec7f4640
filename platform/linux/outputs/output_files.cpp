// The runner's output files, and the rule they obey (see output_files.h).
#include "platform/linux/outputs/output_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/discs/host_io/host_open.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/linux/outputs/host_paths.h"

namespace {

bool SameFile(const struct stat& st, uint64_t device, uint64_t inode) {
    return (uint64_t)st.st_dev == device && (uint64_t)st.st_ino == inode;
}

// Why a file of this mode is never written: a link is not written through,
// anything but a regular file is no output; empty for a regular file.
std::string RefusedKind(mode_t mode) {
    if (S_ISLNK(mode)) return "is a symbolic link: it is not written through";
    if (!S_ISREG(mode)) return "is " + FileKindWords(mode) + ", not a regular file";
    return std::string();
}

}  // namespace

void OutputRule::AddInput(const std::string& named, const std::string& path) {
    RunInput in;
    in.named = named;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        in.realPath = RealPath(path);
        in.device = (uint64_t)st.st_dev;
        in.inode = (uint64_t)st.st_ino;
        in.known = true;
    }
    inputs_.push_back(in);
}

void OutputRule::AddTree(const std::string& named, const std::string& path) {
    AddInput(named, path);
    inputs_.back().tree = true;
    if (!mountsRead_) mounts_ = ReadMountTable();   // the host's own, whatever a test names for the discs
    mountsRead_ = true;
    const int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    inputs_.back().place = PlaceOf(mounts_, dir);
    close(dir);
}

void OutputRule::AddInputFile(const std::string& named, const std::string& path, uint64_t device,
                              uint64_t inode) {
    RunInput in;
    in.named = named;
    in.realPath = RealPath(path);
    in.device = device;
    in.inode = inode;
    in.known = device != 0 || inode != 0;   // a fake drive of the tests has no file
    inputs_.push_back(in);
}

const RunInput* OutputRule::InputAt(const std::string& realPath, uint64_t device, uint64_t inode,
                                    bool known) const {
    for (const RunInput& in : inputs_) {
        if (in.tree) continue;
        if (known && in.known && in.device == device && in.inode == inode) return &in;
        if (!in.realPath.empty() && in.realPath == realPath) return &in;
    }
    return nullptr;
}

// The tree under test that holds the directory open at directory, itself or
// any directory above it, found by what the host says each one is (so that
// another path to the same directory, a bind mount of it, is found too), or
// by where it lies in its file system (so that a mount that shows a part of
// a tree is found too).
const RunInput* OutputRule::TreeHolding(int directory) const {
    bool anyTree = false;
    for (const RunInput& in : inputs_) anyTree = anyTree || (in.tree && in.known);
    if (!anyTree) return nullptr;
    const FsPlace place = PlaceOf(mounts_, directory);
    for (const RunInput& in : inputs_)
        if (in.tree && PlaceWithin(place, in.place)) return &in;
    int at = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    for (int depth = 0; at >= 0 && depth < 4096; ++depth) {
        struct stat st, up;
        if (fstat(at, &st) != 0) break;
        for (const RunInput& in : inputs_)
            if (in.tree && in.known && SameFile(st, in.device, in.inode)) {
                close(at);
                return &in;
            }
        const int parent = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = parent;
        if (at < 0 || fstat(at, &up) != 0 || (up.st_dev == st.st_dev && up.st_ino == st.st_ino)) break;
    }
    if (at >= 0) close(at);
    return nullptr;
}

bool OutputRule::Plan(const std::string& named, const std::string& path, OutputPlan* plan,
                      std::string* error) {
    OutputPlan p;
    p.named = named;
    p.path = path;
    if (path == "-") {
        // stdout: one output at most goes there.
        for (const OutputPlan& other : planned_)
            if (other.toStdout) {
                *error = named + " and " + other.named + " both go to stdout: one output at most may";
                return false;
            }
        p.toStdout = true;
        p.realPath = "-";
        planned_.push_back(p);
        *plan = p;
        return true;
    }
    const std::string dir = DirectoryOf(path);
    p.name = BaseName(path);
    if (p.name.empty() || p.name == "." || p.name == "..") {
        *error = named + " is not a file name";
        return false;
    }
    // The real directory that would hold the file decides, whatever links
    // lead to it.
    p.directory = RealPath(dir);
    if (p.directory.empty()) {
        *error = named + ": the directory " + dir + " cannot be reached: " + strerror(errno);
        return false;
    }
    p.realPath = p.directory == "/" ? "/" + p.name : p.directory + "/" + p.name;
    struct stat st;
    if (lstat(p.realPath.c_str(), &st) == 0) {
        const std::string why = RefusedKind(st.st_mode);
        if (!why.empty()) {
            *error = named + " " + why;
            return false;
        }
        p.exists = true;
        p.device = (uint64_t)st.st_dev;
        p.inode = (uint64_t)st.st_ino;
    }
    const int dirFd = OpenHostPath(p.directory, O_PATH | O_DIRECTORY);
    if (dirFd < 0) {
        *error = named + ": the directory " + dir + " cannot be reached: " + strerror(errno);
        return false;
    }
    const RunInput* tree = TreeHolding(dirFd);
    close(dirFd);
    if (tree) {
        *error = named + " lies inside " + tree->named + ", which is under test and never written (name a "
                 "file elsewhere)";
        return false;
    }
    if (const RunInput* in = InputAt(p.realPath, p.device, p.inode, p.exists)) {
        *error = named + " is " + in->named + ", which the run reads: an output never replaces an input";
        return false;
    }
    for (const OutputPlan& other : planned_)
        if (other.realPath == p.realPath ||
            (p.exists && other.exists && other.device == p.device && other.inode == p.inode)) {
            *error = named + " and " + other.named + " name the same file: each output needs one of its own";
            return false;
        }
    planned_.push_back(p);
    *plan = p;
    return true;
}

bool OutputRule::PlanDirectory(const std::string& named, const std::string& path, std::string* error) const {
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        *error = named + " is a symbolic link: it is not written through";
        return false;
    }
    if (exists && !S_ISDIR(st.st_mode)) {
        *error = named + " is " + FileKindWords(st.st_mode) + ", not a directory";
        return false;
    }
    const std::string trimmed = WithoutEndSlashes(path);
    const std::string parent = exists ? trimmed : DirectoryOf(trimmed);
    const std::string real = RealPath(parent);
    const int dir = real.empty() ? -1 : OpenHostPath(real, O_PATH | O_DIRECTORY);
    if (dir < 0) {
        *error = named + ": the directory " + parent + " cannot be reached: " + strerror(errno);
        return false;
    }
    const RunInput* tree = TreeHolding(dir);
    close(dir);
    if (tree) {
        *error = named + " lies inside " + tree->named + ", which is under test and never written (name a "
                 "directory elsewhere)";
        return false;
    }
    return true;
}

int OutputRule::Open(const OutputPlan& plan, std::string* error) {
    if (plan.toStdout) {
        const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) *error = plan.named + ": stdout: " + strerror(errno);
        return fd;
    }
    const int dirFd = OpenHostPath(plan.directory, O_PATH | O_DIRECTORY);
    if (dirFd < 0) {
        *error = plan.named + ": the directory " + plan.directory + " cannot be reached: " + strerror(errno);
        return -1;
    }
    if (const RunInput* tree = TreeHolding(dirFd)) {
        *error = plan.named + " lies inside " + tree->named + ", which is under test and never written";
        close(dirFd);
        errno = EACCES;
        return -1;
    }
    // Made here, or opened as it is; never through a link, never waiting
    // on a FIFO, never emptied here.
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool made = true;
    int fd = openat(dirFd, plan.name.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = openat(dirFd, plan.name.c_str(), flags);
    }
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP) *error = plan.named + " is a symbolic link: it is not written through";
        else if (e == ENXIO) *error = plan.named + " is a FIFO, not a regular file";
        else *error = plan.named + ": cannot write " + plan.path + ": " + strerror(e);
        close(dirFd);
        errno = e;
        return -1;
    }
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0) why = std::string(": ") + strerror(errno);
    else why = RefusedKind(st.st_mode);
    if (why.empty())
        if (const RunInput* in = InputAt(plan.realPath, (uint64_t)st.st_dev, (uint64_t)st.st_ino, true))
            why = "is " + in->named + ", which the run reads: an output never replaces an input";
    if (why.empty())
        for (const Opened& o : opened_)
            if (o.named != plan.named && SameFile(st, o.device, o.inode))
                why = "and " + o.named + " name the same file: each output needs one of its own";
    if (!why.empty()) {
        *error = plan.named + " " + why;
        if (made) unlinkat(dirFd, plan.name.c_str(), 0);
        close(fd);
        close(dirFd);
        errno = EEXIST;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Opened o{(uint64_t)st.st_dev, (uint64_t)st.st_ino, plan.named, made ? dirFd : -1, plan.name, made};
    if (!made) close(dirFd);
    opened_.push_back(o);
    return fd;
}

void OutputRule::RemoveMade() {
    for (Opened& o : opened_) {
        if (!o.made) continue;
        // Only the file this rule made, if it is still the one there.
        struct stat st;
        if (fstatat(o.directory, o.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, o.device, o.inode))
            unlinkat(o.directory, o.name.c_str(), 0);
        close(o.directory);
        o.made = false;
    }
}

bool OutputRule::CheckStream(int fd, const std::string& named, std::string* error) const {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (const RunInput* in = InputAt(std::string(), (uint64_t)st.st_dev, (uint64_t)st.st_ino, true)) {
        *error = named + " is " + in->named + ", which the run reads: write it elsewhere";
        return false;
    }
    for (const OutputPlan& p : planned_)
        if (p.exists && p.device == (uint64_t)st.st_dev && p.inode == (uint64_t)st.st_ino) {
            *error = named + " and " + p.named + " name the same file: each output needs one of its own";
            return false;
        }
    // Where the file lies, as the host names it.
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return true;
    path[n] = 0;
    std::string where(path);
    if (where.find('/') == std::string::npos) return true;
    const int dir = OpenHostPath(DirectoryOf(where), O_PATH | O_DIRECTORY);
    if (dir < 0) return true;
    const RunInput* tree = TreeHolding(dir);
    close(dir);
    if (tree) {
        *error = named + " is " + where + ", inside " + tree->named + ", which is under test: write it elsewhere";
        return false;
    }
    return true;
}

int LogFile::Create() {
    std::string why;
    const int opened = rule->Open(plan, &why);
    if (opened < 0) {
        createError = errno ? errno : EACCES;
        createWhy = why;
        return -1;
    }
    // An empty file that was there already holds nothing the run could
    // lose; any other one is flushed at the end.
    struct stat st;
    const bool empty = plan.exists && fstat(opened, &st) == 0 && (uint64_t)st.st_dev == plan.device &&
                       (uint64_t)st.st_ino == plan.inode && st.st_size == 0;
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
    createWhy.clear();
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
