// Host reads made again when a signal breaks them (see host_read.h).
#include "platform/discs/host_io/host_read.h"

#include <errno.h>
#include <unistd.h>

ssize_t ReadRetried(int fd, void* dst, size_t count) {
    ssize_t got;
    while ((got = read(fd, dst, count)) < 0 && errno == EINTR) {
    }
    return got;
}

size_t PreadFull(int fd, void* dst, size_t count, uint64_t offset, int* error) {
    uint8_t* at = (uint8_t*)dst;
    size_t done = 0;
    if (error) *error = 0;
    while (done < count) {
        const ssize_t got = pread(fd, at + done, count - done, (off_t)(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && error) *error = errno;
        if (got <= 0) break;
        done += (size_t)got;
    }
    return done;
}
