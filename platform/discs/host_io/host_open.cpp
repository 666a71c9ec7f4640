// Opening host paths with no link followed (see host_open.h).
#include "platform/discs/host_io/host_open.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

// The walk openat2 would do where the kernel has none: part by part from
// the root (an absolute path) or from dir, no part a link.
int OpenPathByParts(int dir, const std::string& path, int flags) {
    if (path.empty() || (path[0] != '/' && dir == AT_FDCWD)) {
        errno = EINVAL;
        return -1;
    }
    if (path.find_first_not_of('/') == std::string::npos) return open("/", flags | O_CLOEXEC);
    int at = path[0] == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (at < 0) return -1;
    size_t start = path[0] == '/' ? 1 : 0;
    for (;;) {
        while (start < path.size() && path[start] == '/') ++start;
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        size_t next = end;
        while (next < path.size() && path[next] == '/') ++next;
        const bool last = next >= path.size();
        const std::string part = path.substr(start, end - start);
        const int fd = last ? openat(at, part.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
                            : openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        close(at);
        if (fd < 0) {
            errno = saved == ENOTDIR && !last ? ELOOP : saved;
            return -1;
        }
        if (last) return fd;
        at = fd;
        start = next;
    }
}

}  // namespace

int OpenHostPath(const std::string& path, int flags) { return OpenHostPathAt(AT_FDCWD, path, flags); }

int OpenHostPathAt(int dir, const std::string& path, int flags) {
    static std::atomic<bool> noOpenat2{false};   // the disc's reader opens too
    // openat2 takes nothing but these beside O_PATH (a place looked at, not opened for reading).
    flags |= O_NOFOLLOW | O_CLOEXEC | (flags & O_PATH ? 0 : O_NOCTTY);
    if (!noOpenat2) {
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = (uint64_t)flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
        if (fd >= 0) return (int)fd;
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
        noOpenat2 = true;   // a kernel, or a sandbox, without it
    }
    return OpenPathByParts(dir, path, flags);
}
