// An optical drive's sectors, read so that each 2048-byte sector answers for
// itself: an ISO 9660 disc in a drive is read through it (sector_reader.h).
//
// The kernel's buffered reads of a drive cannot be taken at their word: the
// page cache reads whole 4 KiB pages, so a good sector whose page partner is
// bad cannot be read at all, and a read over a bad sector comes back short
// (the bytes before the page that holds it) rather than failed. The reader
// reads the drive directly, past the page cache (O_DIRECT, sector-aligned,
// through an aligned buffer of its own), takes a short count for what it is
// (the sectors before it are good, the rest are read again), and where a read
// of several sectors fails, reads them one by one up to the first that fails
// (the read fails there: what lies after it is not needed to say so), giving
// a sector up after kTries failed reads of its own over the whole run. A sector
// found bad is remembered: a later read that needs it fails at once, without
// the seconds a real drive spends on it. A drive whose disc is gone
// (ENOMEDIUM) answers every read from then on as a drive without a disc.
//
// All the reader asks of the kernel goes through DriveCalls, so that a
// test can put a fake drive under it.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/discs/sectors/sector_size.h"

// The kernel's calls on a block device, as the system calls of the same names
// answer (-1 and errno on a failure). Ioctl takes an integer argument;
// IoctlData a structure that the request reads and fills in.
struct DriveCalls {
    virtual ~DriveCalls() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, long arg) = 0;
    virtual int IoctlData(int fd, unsigned long request, void* data) = 0;
    virtual ssize_t Pread(int fd, void* dst, size_t bytes, off_t offset) = 0;
    virtual int Close(int fd) = 0;

    // The drive's questions and its tray, each one Ioctl on fd:
    // what CDROM_DRIVE_STATUS answers of the current slot (CDS_NO_DISC,
    // CDS_TRAY_OPEN, CDS_DRIVE_NOT_READY, CDS_DISC_OK, CDS_NO_INFO), or -1;
    int DriveStatus(int fd);
    // whether the disc was changed since the last time this was asked
    // (CDROM_MEDIA_CHANGED: 1 or 0), or -1 for a drive that cannot tell;
    int MediaChanged(int fd);
    // the tray opened, the disc pushed out (CDROMEJECT): 0, or -1 (ENOSYS: a
    // drive that cannot; EBUSY: another holds the drive open, or has locked it).
    int Eject(int fd);
};
// The host kernel's own.
std::shared_ptr<DriveCalls> KernelDriveCalls();

class DriveReader {
public:
    // Failed reads of its own after which a sector counts as bad: a real
    // drive answers a bad sector only after seconds of retries of its own.
    static constexpr uint32_t kTries = 2;
    // Sectors asked of the drive in one read.
    static constexpr uint32_t kChunk = 32;

    enum Result : uint8_t { kRead, kBadSector, kNoDisc };

    // Reads through fd, a drive opened with O_DIRECT (direct) or without.
    DriveReader(std::shared_ptr<DriveCalls> calls, int fd, bool direct);
    ~DriveReader();
    DriveReader(const DriveReader&) = delete;
    DriveReader& operator=(const DriveReader&) = delete;

    // Reads count whole sectors from lsn into dst: kRead when every one of
    // them was read, kBadSector when one of them cannot be read (dst then
    // holds no promise), kNoDisc when the drive has no disc (any more).
    Result Read(uint32_t lsn, uint32_t count, uint8_t* dst);

    bool Direct() const { return direct_; }
    bool DiscGone() const { return discGone_; }
    // The errno of the last read that failed (ENOMEDIUM once the disc is gone).
    int LastError() const { return lastError_; }
    const std::set<uint32_t>& BadSectors() const { return bad_; }

private:
    // One read of the device into the bounce buffer: bytes, or -1 and errno.
    ssize_t ReadDevice(uint32_t lsn, uint32_t count);
    // The sectors from lsn one by one into dst: how many of them were read
    // before the first that cannot be (count when all were); a drive without
    // its disc sets discGone_.
    uint32_t ReadEach(uint32_t lsn, uint32_t count, uint8_t* dst);
    Result Gone();

    std::shared_ptr<DriveCalls> calls_;
    int fd_;
    bool direct_;
    bool discGone_ = false;
    int lastError_ = 0;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* buffer_;                    // in storage_: kChunk sectors, aligned for direct reads
    std::set<uint32_t> bad_;             // given up
    std::map<uint32_t, uint32_t> failed_;  // reads of its own that failed, per sector
};

// What a block device is, as the kernel answers when it is opened.
enum class DeviceKind : uint8_t {
    Unopened,     // it could not be opened (error)
    NotOptical,   // not an optical drive (a loop device, a memory stick): read it as an image
    NoDisc,       // a drive without a disc, or without a medium at all (error, why)
    Drive,        // an optical drive with a disc: reader
};
struct DeviceOpen {
    DeviceKind kind = DeviceKind::Unopened;
    int error = 0;
    std::string why;
    std::unique_ptr<DriveReader> reader;
    // A drive's disc of more sessions: the last one's first sector, where its
    // volume descriptors begin 16 sectors on; 0 for a disc of one session, or
    // when the drive cannot tell (its first session is then the one shown).
    uint32_t lastSession = 0;
};
// Opens the block device at path: an optical drive only when the kernel says
// it is one (CDROM_GET_CAPABILITY); one whose tray is open or that holds no
// disc (CDROM_DRIVE_STATUS, or ENOMEDIUM at the open) is a drive without a
// disc. Never waits for a tray nor closes one (O_NONBLOCK). A drive's last
// session is where the kernel says it begins (CDROMMULTISESSION), as a DOS
// driver asks the drive for it; its start is taken as the kernel's own mount
// takes it, whatever the answer's XA flag says.
DeviceOpen OpenBlockDevice(const std::string& path,
                                 std::shared_ptr<DriveCalls> calls = KernelDriveCalls());
