// An optical drive's sectors, each answering for itself (see drive_reader.h).
#include "platform/discs/sectors/drive_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/cdrom.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

struct KernelCalls : DriveCalls {
    int Open(const char* path, int flags) override { return open(path, flags); }
    int Ioctl(int fd, unsigned long request, long arg) override { return ioctl(fd, request, arg); }
    int IoctlData(int fd, unsigned long request, void* data) override { return ioctl(fd, request, data); }
    ssize_t Pread(int fd, void* dst, size_t bytes, off_t offset) override {
        return pread(fd, dst, bytes, offset);
    }
    int Close(int fd) override { return close(fd); }
};

// A direct read's memory must be aligned to the device's logical block; a
// page is enough for any device.
const size_t kAlign = 4096;

}  // namespace

int DriveCalls::DriveStatus(int fd) { return Ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT); }
int DriveCalls::MediaChanged(int fd) { return Ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT); }
int DriveCalls::Eject(int fd) { return Ioctl(fd, CDROMEJECT, 0); }

std::shared_ptr<DriveCalls> KernelDriveCalls() {
    return std::make_shared<KernelCalls>();
}

DriveReader::DriveReader(std::shared_ptr<DriveCalls> calls, int fd, bool direct)
    : calls_(std::move(calls)), fd_(fd), direct_(direct),
      storage_(new uint8_t[(size_t)kChunk * kSector + kAlign]) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(storage_.get());
    buffer_ = storage_.get() + ((kAlign - at % kAlign) % kAlign);
}

DriveReader::~DriveReader() {
    calls_->Close(fd_);
}

ssize_t DriveReader::ReadDevice(uint32_t lsn, uint32_t count) {
    for (;;) {
        const ssize_t r = calls_->Pread(fd_, buffer_, (size_t)count * kSector, (off_t)lsn * kSector);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) lastError_ = errno;
        return r;
    }
}

DriveReader::Result DriveReader::Gone() {
    discGone_ = true;
    lastError_ = ENOMEDIUM;
    return kNoDisc;
}

uint32_t DriveReader::ReadEach(uint32_t lsn, uint32_t count, uint8_t* dst) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t s = lsn + k;
        for (;;) {
            const ssize_t r = ReadDevice(s, 1);
            if (r == (ssize_t)kSector) {
                memcpy(dst + (size_t)k * kSector, buffer_, kSector);
                break;
            }
            if (r < 0 && lastError_ == ENOMEDIUM) {
                Gone();
                return k;
            }
            if (r >= 0) lastError_ = EIO;   // part of a sector, or none: past the disc's end
            if (++failed_[s] >= kTries) {
                bad_.insert(s);
                return k;
            }
        }
    }
    return count;
}

DriveReader::Result DriveReader::Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
    if (discGone_) return kNoDisc;
    if (count == 0) return kRead;
    const std::set<uint32_t>::const_iterator known = bad_.lower_bound(lsn);
    if (known != bad_.end() && *known - lsn < count) return kBadSector;
    while (count > 0) {
        const uint32_t n = std::min(count, kChunk);
        // One sector is read as one of a failed read's: each read of it alone is a try.
        const ssize_t r = n > 1 ? ReadDevice(lsn, n) : 0;
        if (r < 0 && lastError_ == ENOMEDIUM) return Gone();
        uint32_t got = r > 0 ? (uint32_t)std::min<size_t>((size_t)r / kSector, n) : 0;
        if (got > 0) {
            // A short count gives the sectors before it; the rest are read again.
            memcpy(dst, buffer_, (size_t)got * kSector);
        } else {
            // Nothing came: which sector fails, the sectors alone tell.
            got = ReadEach(lsn, n, dst);
            if (discGone_) return kNoDisc;
            if (got < n) return kBadSector;
        }
        lsn += got;
        dst += (size_t)got * kSector;
        count -= got;
    }
    return kRead;
}

DeviceOpen OpenBlockDevice(const std::string& path, std::shared_ptr<DriveCalls> calls) {
    DeviceOpen o;
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool direct = true;
    int fd = calls->Open(path.c_str(), flags | O_DIRECT);
    if (fd < 0 && errno == EINVAL) {   // a device without direct reads
        direct = false;
        fd = calls->Open(path.c_str(), flags);
    }
    if (fd < 0) {
        o.error = errno;
        if (o.error == ENOMEDIUM) {
            o.kind = DeviceKind::NoDisc;
            o.why = "no disc in the drive";
        }
        return o;
    }
    if (calls->Ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
        calls->Close(fd);
        o.kind = DeviceKind::NotOptical;
        return o;
    }
    const int status = calls->DriveStatus(fd);
    if (status == CDS_NO_DISC || status == CDS_TRAY_OPEN) {
        calls->Close(fd);
        o.kind = DeviceKind::NoDisc;
        o.error = ENOMEDIUM;
        o.why = status == CDS_TRAY_OPEN ? "no disc in the drive (its tray is open)" : "no disc in the drive";
        return o;
    }
    // A drive that cannot say (an old one, ENOSYS) shows the first session.
    cdrom_multisession ms;
    memset(&ms, 0, sizeof ms);
    ms.addr_format = CDROM_LBA;
    if (calls->IoctlData(fd, CDROMMULTISESSION, &ms) == 0 && ms.addr_format == CDROM_LBA && ms.addr.lba > 0)
        o.lastSession = (uint32_t)ms.addr.lba;
    o.kind = DeviceKind::Drive;
    o.reader.reset(new DriveReader(std::move(calls), fd, direct));
    return o;
}
