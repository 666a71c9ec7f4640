// An image file's sectors (see image_sectors.h).
#include "platform/discs/image_sectors.h"

#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// An image file's sectors come through a mapping of the whole file: a read is
// then one copy from the page cache into the program's buffer, with no system
// call, where a pread of each read costs markedly more. A page that
// cannot be read (an I/O error under the image, a file cut short since)
// raises SIGBUS in the copy; the guard turns that into a failed copy, and the
// read is made again with pread, which answers as without the mapping.
// Volatile: the copy reads no global, so its stores could otherwise be moved
// past it or dropped.
thread_local sigjmp_buf* volatile BusJump = nullptr;   // set while this thread copies
struct sigaction BusBefore;                   // the action the guard took the place of
bool BusGuarded = false;

void OnBus(int, siginfo_t*, void*) {
    if (BusJump) siglongjmp(*BusJump, 1);
    // Not in a copy: the fault is someone else's, and so is what it does. The
    // faulting instruction runs again under the action before ours.
    sigaction(SIGBUS, &BusBefore, nullptr);
}

// The guard goes in with the first copy, after whatever the host set up
// before the run (the runner's own handlers), and hands faults not its own on.
bool GuardedCopy(uint8_t* dst, const uint8_t* src, size_t n) {
    if (!BusGuarded) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnBus;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;   // left by a jump, so never blocked
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &BusBefore);
        BusGuarded = true;
    }
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0)) {
        BusJump = nullptr;
        return false;
    }
    BusJump = &jump;
    memcpy(dst, src, n);
    BusJump = nullptr;
    return true;
}

}  // namespace

ImageSectors::ImageSectors(int fd, uint64_t bytes) : fd_(fd) {
    if (bytes > 0 && bytes <= SIZE_MAX) {
        void* m = mmap(nullptr, (size_t)bytes, PROT_READ, MAP_SHARED, fd_, 0);
        if (m != MAP_FAILED) {
            mapped_ = static_cast<const uint8_t*>(m);
            mappedBytes_ = bytes;
        }
    }
}

ImageSectors::~ImageSectors() {
    if (mapped_) munmap((void*)mapped_, mappedBytes_);
    close(fd_);
}

bool ImageSectors::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    if (count == 0) return true;
    // An image's sectors straight from the file: libiso9660's own reads go
    // through a 128 KiB stdio buffer that every seek throws away, so that
    // each file's first small read would cost 128 KiB.
    const size_t want = (size_t)count * kSector;
    if (mapped_ && ((uint64_t)lsn + count) * kSector <= mappedBytes_ &&
        GuardedCopy(dst, mapped_ + (uint64_t)lsn * kSector, want))
        return true;
    size_t done = 0;
    while (done < want) {
        ssize_t r = pread(fd_, dst + done, want - done, (off_t)lsn * kSector + (off_t)done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;   // a read error, or past the image's end
        done += (size_t)r;
    }
    return true;
}
