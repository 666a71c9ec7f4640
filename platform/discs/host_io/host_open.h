// Opening a path of a host tree with no symbolic link followed in any of its
// parts: what every read of a host tree goes through, so that nothing
// outside the tree is ever reached.
#pragma once
#include <string>

// Opens path (absolute) as open does with flags; O_NOFOLLOW, O_NOCTTY (not
// with O_PATH) and O_CLOEXEC are added. -1 and errno on failure, ELOOP where a link stands.
// Through openat2 where the kernel has it, else part by part from the root.
int OpenHostPath(const std::string& path, int flags);
// Opens path relative to the directory open at dir (absolute: as
// OpenHostPath), with no link followed in any of its parts either.
int OpenHostPathAt(int dir, const std::string& path, int flags);
