// Host-directory discs of the emulated PC (internal to platform/emu).
// Host names become upper-case 8.3 names; a name that does not fit, or that
// would clash, gets a mangled name: its first six legal characters, "~" and a
// number, and the first three legal characters of its extension. Entries whose
// host name starts with a dot are kept, with the hidden attribute. Directories
// are listed sorted, not in readdir order (which differs between file systems
// and would make runs unrepeatable), and sorted as a CD-ROM's directory is:
// by the name before the first dot, then by the rest, each in upper case and
// compared as if filled up with blanks ("A.TXT" before "A-B.TXT").
#pragma once
#include <stdint.h>
#include <set>
#include <string>
#include "platform/emu/emu_pc.h"

// The listing order of two host names.
bool EmuHostNameBefore(const std::string& a, const std::string& b);
// Lists the host directory behind node dir of the disc (once).
void EmuHostList(EmuDisc& disc, int32_t dir);
// The 8.3 name a host name gets, unique among taken (upper-case names).
std::string EmuHostShortName(const std::string& hostName,
                             const std::set<std::string>& taken);
