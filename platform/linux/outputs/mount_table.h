// The host's mount table, /proc/self/mountinfo: each mount's device, the
// directory of its file system it shows (a bind mount of a subdirectory
// shows that subdirectory, not the file system's root) and where it is
// mounted. With it a directory is placed within its file system whatever
// mount it is reached through.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct MountEntry {
    uint64_t id = 0;          // the mount's own number, as statx gives it
    unsigned major = 0, minor = 0;
    std::string root;         // the directory of the file system it shows
    std::string mountPoint;   // where it is mounted
    std::string fsType;
    std::string source;       // a device, or whatever the file system names
};

// The mounts of a mountinfo text, in its order (the order they were
// mounted), paths and sources unescaped; lines that are no mount are left
// out.
std::vector<MountEntry> ParseMountTable(const std::string& mountinfo);
// Those of a mount table's file (/proc/self/mountinfo); none when it cannot
// be read.
std::vector<MountEntry> ReadMountTable(const std::string& path = "/proc/self/mountinfo");

// A directory within its file system: its device and its path from the
// file system's root.
struct FsPlace {
    bool known = false;
    uint64_t device = 0;
    std::string path;
};
// Where the directory open at directory lies in its file system: its mount,
// as the host names it (statx), shows the directory root of its file system
// at its mount point, and the host names the directory's path from there.
// Not known where the host does not name the mount or the table does not
// hold it.
FsPlace PlaceOf(const std::vector<MountEntry>& mounts, int directory);
// Whether the directory at inner is outer or lies below it.
bool PlaceWithin(const FsPlace& inner, const FsPlace& outer);
