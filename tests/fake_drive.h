// A fake optical drive under the drive reader: the kernel's answers to a
// drive's calls as they were measured on a real kernel. A buffered read goes
// through 4 KiB pages (a page holding a bad sector cannot be read, so the
// good sector beside it cannot either, and a read over it comes back short:
// the bytes before that page); a direct read must be sector-aligned and
// answers per sector. A bad sector answers at once here, where a real drive
// takes seconds: the fake counts every read that touches it instead, so that
// a test can bound the tries without a clock.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/sectors/sector_size.h"

struct FakeDrive : DriveCalls {

    // --- the drive and its disc ---------------------------------------------
    std::string path = "/dev/fake-sr0";   // the one path it answers to
    std::string disc;                     // the disc's bytes, whole sectors
    std::set<uint32_t> bad;               // sectors that never read
    std::map<uint32_t, uint32_t> failsFirst;  // sectors that fail their first n reads, then read
    bool optical = true;                  // CDROM_GET_CAPABILITY answers
    int status = 4;                       // CDROM_DRIVE_STATUS: CDS_DISC_OK
    int openError = 0;                    // every open fails with this errno
    int directOpenError = 0;              // an open with O_DIRECT fails with this errno
    // Direct reads of several sectors over a bad one come back short (the
    // bytes before the page holding it) rather than failed, as buffered ones do.
    bool directShort = false;
    int readsBeforeGone = -1;             // the disc is taken out after this many reads; -1: never
    // CDROMMULTISESSION: the last session's first sector and the XA flag, as
    // the kernel answers for a disc of one session (0, no XA) unless set;
    // sessionError, when set, is the errno it fails with instead (ENOSYS: a
    // drive that cannot tell).
    int32_t lastSession = 0;
    bool xa = false;
    int sessionError = 0;

    // --- what it saw ----------------------------------------------------------
    uint32_t reads = 0;                   // every pread
    uint32_t readsWithoutDisc = 0;        // ... of them after the disc was gone
    uint32_t misaligned = 0;              // direct reads refused for their alignment
    std::map<uint32_t, uint32_t> touches; // per sector: reads whose range held it
    std::map<uint32_t, uint32_t> alone;   // per sector: reads of it alone
    std::vector<int> openFlags;           // the flags of every open
    uint32_t sessionAsks = 0;             // CDROMMULTISESSION calls
    int openNow = 0;                      // descriptors open

    // --- its tray: the states it goes through, in turn ----------------------
    // Each state is what CDROM_DRIVE_STATUS answers and the disc then in the
    // drive (none when empty); it lasts ms milliseconds of the test's clock
    // (*clockMs), or (ms 0) until the tray is opened. A disc taken out
    // while it is read ends its state after that many reads of it (reads
    // -1: never): the read after them finds no disc, as the next state
    // holds. An eject that opens the tray ends whatever state there is; the
    // last state lasts. A status below 0 is a drive that no longer answers
    // (unplugged: ENODEV).
    struct State {
        int status;                       // a CDS_ value
        std::string disc;                 // its bytes while in the drive
        int64_t ms = 0;
        int reads = -1;
    };
    std::vector<State> script;            // none: status and disc above, for ever
    const int64_t* clockMs = nullptr;     // the test's clock, which the states follow
    int ejectError = 0;                   // CDROMEJECT fails with this errno (ENOSYS, EBUSY)
    bool ejectMoves = true;               // ... or answers 0 and the tray opens (false: it stays shut)

    // --- what its tray saw ------------------------------------------------------
    size_t at = 0;                        // the state now
    int64_t enteredMs = 0;                // when it began
    uint32_t statusAsks = 0;              // CDROM_DRIVE_STATUS calls
    uint32_t ejects = 0;                  // CDROMEJECT calls
    std::vector<size_t> ejectedAt;        // the state each eject that opened the tray ended
    bool mediaChanged = false;            // another disc came since CDROM_MEDIA_CHANGED last answered

    // A disc of that many sectors, each one's bytes made from its number.
    static std::string PatternDisc(uint32_t sectors);
    static std::string SectorBytes(uint32_t lsn);

    int Open(const char* path, int flags) override;
    int Ioctl(int fd, unsigned long request, long arg) override;
    int IoctlData(int fd, unsigned long request, void* data) override;
    ssize_t Pread(int fd, void* dst, size_t bytes, off_t offset) override;
    int Close(int fd) override;

    // The script's first state, in place (nothing held before it changed).
    void Start();

private:
    bool Readable(uint32_t lsn);          // counts a try of a sector that fails first
    void Enter(size_t state);             // that state begins
    void Next();                          // the state after this one begins, unless this is the last
    void Follow();                        // the states whose time is up, ended
    uint32_t readsBefore_ = 0;            // reads before the state now began
    std::map<int, bool> direct_;          // open descriptors: opened with O_DIRECT
    int next_ = 100;
};
