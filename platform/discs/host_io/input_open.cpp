// The host files a disc is read from, opened and checked (see input_open.h).
#include "platform/discs/host_io/input_open.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/discs/host_io/host_open.h"

std::string FileKindWords(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFDIR: return "a directory";
    case S_IFLNK: return "a symbolic link";
    case S_IFREG: return "a regular file";
    }
    return "not a regular file";
}

namespace {

// What a file of mode is, in words, when it is not what kind must be;
// empty when it is.
std::string Mismatch(mode_t mode, InputKind kind) {
    if (S_ISREG(mode) || (S_ISBLK(mode) && kind == InputKind::FileOrDevice)) return std::string();
    return "is " + FileKindWords(mode);
}

// The user's path (named), or path relative to dir with no link followed.
int OpenOnce(bool named, int dir, const std::string& path, int flags) {
    if (named) return open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    return OpenHostPathAt(dir, path, flags);
}

// in, which cannot be read for error (fd, when open, closed).
InputOpen CannotRead(InputOpen& in, int error, int fd) {
    if (fd >= 0) close(fd);
    in.error = error;
    in.why = std::string("cannot be read: ") + strerror(error);
    return std::move(in);
}

InputOpen Open(bool named, int dir, const std::string& path, InputKind kind) {
    InputOpen in;
    in.file.path = path;
    const int flags = O_RDONLY | O_NONBLOCK;
    int fd = OpenOnce(named, dir, path, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = OpenOnce(named, dir, path, flags);   // O_NOATIME is the owner's alone
    if (fd < 0 && errno == ENXIO) {
        // A socket does not open at all: looked at where it stands.
        const int at = OpenOnce(named, dir, path, O_PATH);
        struct stat st;
        const bool socket = at >= 0 && fstat(at, &st) == 0 && S_ISSOCK(st.st_mode);
        if (at >= 0) close(at);
        if (socket) {
            in.why = "is a socket";
            return in;
        }
        errno = ENXIO;
    }
    if (fd < 0) return CannotRead(in, errno, -1);
    struct stat st;
    if (fstat(fd, &st) != 0) return CannotRead(in, errno, fd);
    in.why = Mismatch(st.st_mode, kind);
    if (!in.why.empty()) {
        close(fd);
        return in;
    }
    // What it is is known: its reads wait from now on, as any file's do.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return CannotRead(in, errno, fd);
    in.fd = fd;
    in.file.device = (uint64_t)st.st_dev;
    in.file.inode = (uint64_t)st.st_ino;
    in.device = S_ISBLK(st.st_mode);
    in.bytes = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    return in;
}

}  // namespace

InputOpen::InputOpen(InputOpen&& other) noexcept
    : fd(other.Release()), error(other.error), why(std::move(other.why)), file(std::move(other.file)),
      bytes(other.bytes), device(other.device) {}

InputOpen& InputOpen::operator=(InputOpen&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.Release();
        error = other.error;
        why = std::move(other.why);
        file = std::move(other.file);
        bytes = other.bytes;
        device = other.device;
    }
    return *this;
}

InputOpen::~InputOpen() {
    if (fd >= 0) close(fd);
}

int InputOpen::Release() {
    const int held = fd;
    fd = -1;
    return held;
}

InputOpen OpenInput(const std::string& path, InputKind kind) { return Open(true, AT_FDCWD, path, kind); }

InputOpen OpenInputAt(int dir, const std::string& name, InputKind kind) { return Open(false, dir, name, kind); }
