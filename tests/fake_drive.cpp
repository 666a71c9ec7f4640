// A fake optical drive under the drive reader (see fake_drive.h).
#include "tests/fake_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <string.h>

#include <algorithm>

std::string FakeDrive::SectorBytes(uint32_t lsn) {
    std::string s(kSector, '\0');
    for (uint32_t i = 0; i < kSector; ++i) s[i] = (char)(lsn * 7 + i * 13 + (i >> 8));
    return s;
}

std::string FakeDrive::PatternDisc(uint32_t sectors) {
    std::string d;
    for (uint32_t s = 0; s < sectors; ++s) d += SectorBytes(s);
    return d;
}

void FakeDrive::Enter(size_t state) {
    const std::string before = at < script.size() ? script[at].disc : disc;
    at = state;
    status = script[at].status;
    disc = script[at].disc;
    if (disc != before) mediaChanged = true;
    enteredMs = clockMs ? *clockMs : 0;
    readsBefore_ = reads;
}

void FakeDrive::Next() {
    if (at + 1 < script.size()) Enter(at + 1);
}

void FakeDrive::Follow() {
    while (clockMs && at + 1 < script.size() && script[at].ms > 0 && *clockMs - enteredMs >= script[at].ms) {
        const int64_t end = enteredMs + script[at].ms;
        Enter(at + 1);
        enteredMs = end;
    }
}

void FakeDrive::Start() {
    if (script.empty()) return;
    at = script.size();   // before the first: nothing held
    disc.clear();
    Enter(0);
    mediaChanged = false;
}

int FakeDrive::Open(const char* p, int flags) {
    openFlags.push_back(flags);
    if (path != p) {
        errno = ENOENT;
        return -1;
    }
    if (openError) {
        errno = openError;
        return -1;
    }
    if ((flags & O_DIRECT) && directOpenError) {
        errno = directOpenError;
        return -1;
    }
    const int fd = next_++;
    direct_[fd] = (flags & O_DIRECT) != 0;
    ++openNow;
    return fd;
}

int FakeDrive::Ioctl(int fd, unsigned long request, long) {
    if (!direct_.count(fd)) {
        errno = EBADF;
        return -1;
    }
    if (request != CDROM_GET_CAPABILITY && request != CDROM_DRIVE_STATUS && request != CDROM_MEDIA_CHANGED &&
        request != CDROMEJECT) {
        errno = ENOTTY;
        return -1;
    }
    if (!optical) {   // what a loop device answers
        errno = EINVAL;
        return -1;
    }
    Follow();
    switch (request) {
    case CDROM_DRIVE_STATUS:
        ++statusAsks;
        if (status < 0) {
            errno = ENODEV;
            return -1;
        }
        return status;
    case CDROM_MEDIA_CHANGED: {
        const bool changed = mediaChanged;
        mediaChanged = false;
        return changed ? 1 : 0;
    }
    case CDROMEJECT:
        ++ejects;
        if (ejectError) {
            errno = ejectError;
            return -1;
        }
        if (ejectMoves && at < script.size()) {
            ejectedAt.push_back(at);
            Next();
        }
        return 0;
    default:
        return CDC_OPEN_TRAY | CDC_DRIVE_STATUS | CDC_MEDIA_CHANGED;
    }
}

int FakeDrive::IoctlData(int fd, unsigned long request, void* data) {
    if (!direct_.count(fd)) {
        errno = EBADF;
        return -1;
    }
    if (request != CDROMMULTISESSION || !optical) {
        errno = ENOTTY;
        return -1;
    }
    ++sessionAsks;
    if (sessionError) {
        errno = sessionError;
        return -1;
    }
    cdrom_multisession* ms = static_cast<cdrom_multisession*>(data);
    if (ms->addr_format != CDROM_LBA && ms->addr_format != CDROM_MSF) {
        errno = EINVAL;
        return -1;
    }
    if (ms->addr_format == CDROM_LBA) {
        ms->addr.lba = lastSession;
    } else {   // minutes, seconds and frames of 75, counted from the 2 seconds before sector 0
        const int32_t f = lastSession + 150;
        ms->addr.msf.minute = (uint8_t)(f / (60 * 75));
        ms->addr.msf.second = (uint8_t)(f / 75 % 60);
        ms->addr.msf.frame = (uint8_t)(f % 75);
    }
    ms->xa_flag = xa ? 1 : 0;
    return 0;
}

int FakeDrive::Close(int fd) {
    if (!direct_.erase(fd)) {
        errno = EBADF;
        return -1;
    }
    --openNow;
    return 0;
}

bool FakeDrive::Readable(uint32_t lsn) {
    if ((uint64_t)lsn * kSector >= disc.size()) return true;   // past the disc: no partner to spoil
    if (bad.count(lsn)) return false;
    auto f = failsFirst.find(lsn);
    if (f != failsFirst.end() && f->second > 0) {
        --f->second;
        return false;
    }
    return true;
}

ssize_t FakeDrive::Pread(int fd, void* dst, size_t bytes, off_t offset) {
    const auto d = direct_.find(fd);
    if (d == direct_.end()) {
        errno = EBADF;
        return -1;
    }
    Follow();
    ++reads;
    if (at < script.size() && script[at].reads >= 0 && reads - readsBefore_ > (uint32_t)script[at].reads) Next();
    if ((readsBeforeGone >= 0 && reads > (uint32_t)readsBeforeGone) || (at < script.size() && status != CDS_DISC_OK)) {
        ++readsWithoutDisc;
        errno = ENOMEDIUM;
        return -1;
    }
    const bool direct = d->second;
    if (direct && (offset % kSector || bytes % kSector || reinterpret_cast<uintptr_t>(dst) % kSector)) {
        ++misaligned;
        errno = EINVAL;
        return -1;
    }
    const uint64_t size = disc.size();
    if (offset < 0 || (uint64_t)offset >= size || bytes == 0) return 0;
    const uint64_t end = std::min<uint64_t>(size, (uint64_t)offset + bytes);
    const uint32_t first = (uint32_t)(offset / kSector), last = (uint32_t)((end - 1) / kSector);
    for (uint32_t s = first; s <= last; ++s) ++touches[s];
    if (first == last) ++alone[first];
    uint64_t upTo = end;   // the bytes it gives, from the disc's start
    if (direct) {
        for (uint32_t s = first; s <= last; ++s)
            if (!Readable(s)) {
                if (!directShort) {
                    errno = EIO;
                    return -1;
                }
                upTo = (uint64_t)(s & ~1u) * kSector;
                break;
            }
    } else {
        // The page cache reads whole pages of two sectors.
        for (uint32_t page = first / 2; page <= last / 2; ++page)
            if (!Readable(2 * page) || !Readable(2 * page + 1)) {
                upTo = (uint64_t)page * 2 * kSector;
                break;
            }
    }
    if (upTo <= (uint64_t)offset) {
        errno = EIO;
        return -1;
    }
    memcpy(dst, disc.data() + offset, (size_t)(upTo - (uint64_t)offset));
    return (ssize_t)(upTo - (uint64_t)offset);
}
