// Host-directory discs of the emulated PC (internal to platform/emu).
// Host names become upper-case 8.3 names; a name that does not fit, or that
// would clash, gets a mangled name: its first six legal characters, "~" and a
// number, and the first three legal characters of its extension. Entries whose
// host name starts with a dot are kept, with the hidden attribute. Directories
// are listed sorted, not in readdir order (which differs between file systems
// and would make runs unrepeatable), and sorted as a CD-ROM's directory is:
// by the name before the first dot, then by the rest, each in upper case and
// compared as if filled up with blanks ("A.TXT" before "A-B.TXT").
//
// A host tree is read as a CD made from it shows it, and nothing outside it
// is ever reached: a symbolic link is never followed, at any depth, and lists
// as a file of 0 bytes; FIFOs, sockets and devices are left out of listings
// and are never opened for reading (a file that turns into one during the run
// is opened without blocking, seen for what it is and refused). What the host
// refuses becomes the DOS error a real drive gives:
// - a directory that cannot be listed (no permission, I/O error) keeps its
//   errno in listError; the directory search answers for it; one whose
//   listing breaks off part-way lists the entries before the break;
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
//   drive's unreadable sector gives) on a CD-ROM drive, a read-fault
//   critical error on other drives;
// - a file of 4 GiB or more shows as 4,294,967,295 bytes (the largest DOS
//   size) and is read that far.
// Each is kept in the disc's notes (EmuDisc::Note) for the runner's report.
#pragma once
#include <stdint.h>
#include <set>
#include <string>
#include "platform/discs/host_open.h"
#include "platform/discs/host_reader.h"
#include "platform/emu/emu_pc.h"

// Lists the host directory behind node dir of the disc (once).
void EmuHostList(EmuDisc& disc, int32_t dir);
// The 8.3 name a host name gets, unique among taken (upper-case names).
std::string EmuHostShortName(const std::string& hostName,
                             const std::set<std::string>& taken);

// Opens the host file behind a file node for a DOS open. Returns 0 with a
// descriptor of a regular file (-1 for a symbolic link: it reads as 0
// bytes), or the DOS error, noted.
uint16_t EmuHostOpen(EmuDisc& disc, int32_t node, int flags, int* fd);
// The DOS error of a host read of node that failed with errno error, noted.
uint16_t EmuHostReadError(EmuDisc& disc, int32_t node, int error);
// A host write of node that failed with error (ENOSPC: cut short), noted;
// returns the DOS error of a failed write.
uint16_t EmuHostWriteError(EmuDisc& disc, int32_t node, int error);
