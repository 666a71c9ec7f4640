// Host trees as discs: a host directory read as a CD made from it shows it
// (or as a hard disk), a directory listed once, on first use.
//
// Names and their order are as host_names.h gives them; entries whose host
// name starts with a dot are kept, with the hidden attribute. Files are read
// read-only on a CD-ROM, archived on a hard disk.
//
// A host tree is read as a CD made from it shows it, and nothing outside it
// is ever reached: a symbolic link is never followed, at any depth, and lists
// as a file of 0 bytes; FIFOs, sockets and devices are left out of listings
// and are never opened for reading (a file that turns into one during the run
// is opened without blocking, seen for what it is and refused). What the host
// refuses becomes the DOS error a real drive gives:
// - a directory that cannot be listed (no permission, I/O error) lists
//   nothing: a search of it answers no more files on a CD-ROM, access
//   denied (EACCES) or a read fault on a hard disk; one whose listing breaks
//   off part-way lists the entries before the break;
// - an entry the listing cannot examine (its stat fails: an inode a damaged
//   disc cannot give, or a directory we may read but not search) is kept, a
//   failure of its own: a directory, by the listing's d_type, lists nothing,
//   as an unreadable CD-ROM directory; anything else is a file of 1 byte
//   (the program opens only files above 0 bytes) whose open answers as the
//   host's error would (5, access denied, for EIO and EACCES);
// - a file the host does not let us open (EACCES, EPERM) gives 5 (access
//   denied) at open, so the program logs an open error for it; a file that
//   is gone or is no longer a regular file gives 2 (file not found);
// - a read the host fails gives 21 (15h, drive not ready: what a CD-ROM
//   drive's unreadable sector gives) on a CD-ROM, a read-fault critical
//   error on a hard disk;
// - a file of 4 GiB or more shows as 4,294,967,295 bytes (the largest DOS
//   size) and is read that far.
// Each is kept in the disc's notes for the runner's report.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/discs/source/disc_source.h"

class HostReadAhead;

// How a host tree is served: as a CD made from it, or as a hard disk (which
// the program may write to).
enum class HostMedium : uint8_t { Cdrom, Disk };

class HostDisc : public DiscSource {
public:
    // Serves the tree below root, a real path where no part is a link.
    HostDisc(const std::string& root, HostMedium medium, bool readAhead);
    ~HostDisc() override;

    DiscAnswer Open(int32_t node, DiscAccess access, DiscFile* file) override;
    DiscAnswer Create(int32_t parent, int32_t node, const std::string& name, const std::string& given,
                      uint8_t attr, DiscFile* file) override;

    // Whether its directories are read ahead of the walk.
    bool ReadsAhead() const { return readAhead_ != nullptr; }
    // The errno of an entry that could not be examined, 0 for any other.
    int ExamineError(int32_t node) const;

protected:
    void List(int32_t dir) override;
    DiscAnswer ListFailure(int32_t dir, int error) override;
    DiscAnswer ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) override;
    std::string HostPathOf(int32_t node) const override;
    DiscAnswer HostReadFailure() const override;

private:
    void Unexamined(int32_t node, int error);
    std::string& PathSlot(int32_t node);

    const HostMedium medium_;
    std::vector<std::string> hostPaths_;            // per node
    std::unordered_map<int32_t, int> examineErrors_;
    std::unique_ptr<HostReadAhead> readAhead_;
};

// The host directory dir as a disc: read below its real path; when readAhead,
// its directories read ahead of the walk on a thread of the disc's own
// (host_reader.h). nullptr when dir is no directory.
std::unique_ptr<HostDisc> OpenHostDisc(const std::string& dir, HostMedium medium,
                                       bool readAhead = false);
