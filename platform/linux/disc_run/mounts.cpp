// Mounted optical discs and their labels.
#include "platform/linux/disc_run/mounts.h"
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/linux/outputs/host_paths.h"
#include "platform/linux/outputs/mount_table.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace {

bool IsOptical(const std::string& fsType, const std::string& source) {
    return fsType == "iso9660" || fsType == "udf" || fsType == "fuse.fuseiso" ||
           (fsType == "fuse" && source == "fuseiso");
}

std::vector<OpticalMount> OpticalOf(const std::vector<MountEntry>& mounts) {
    std::vector<OpticalMount> optical;
    for (const MountEntry& m : mounts) {
        if (!IsOptical(m.fsType, m.source)) continue;
        OpticalMount o;
        o.mountPoint = m.mountPoint;
        o.fsType = m.fsType;
        o.source = m.source;
        o.major = m.major;
        o.minor = m.minor;
        optical.push_back(o);
    }
    return optical;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\0')) s.pop_back();
    return s;
}

// udev's names in /dev/disk/by-label write unsafe bytes as \xHH.
std::string UnescapeHex(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i + 3 < s.size() && s.compare(i, 2, "\\x") == 0) {
            char hex[3] = {s[i + 2], s[i + 3], 0};
            char* end = nullptr;
            long v = strtol(hex, &end, 16);
            if (end == hex + 2) {
                r += (char)v;
                i += 3;
                continue;
            }
        }
        r += s[i];
    }
    return r;
}

// The label the device manager gives a block device.
std::string KernelLabel(unsigned major, unsigned minor) {
    const dev_t dev = makedev(major, minor);
    DIR* d = opendir("/dev/disk/by-label");
    if (!d) return std::string();
    std::string label;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        std::string link = std::string("/dev/disk/by-label/") + e->d_name;
        if (stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
            label = UnescapeHex(e->d_name);
            break;
        }
    }
    closedir(d);
    return label;
}

}  // namespace

std::vector<OpticalMount> ParseOpticalMounts(const std::string& mountinfo) { return OpticalOf(ParseMountTable(mountinfo)); }

std::vector<OpticalMount> OpticalMounts() {
    const char* table = getenv("KORMILAN_MOUNTINFO");
    return OpticalOf(table ? ReadMountTable(table) : ReadMountTable());
}

const OpticalMount* MountAt(const std::vector<OpticalMount>& mounts, const std::string& dir) {
    // The last mount on a mount point is the one that shows there.
    for (size_t i = mounts.size(); i-- > 0;)
        if (mounts[i].mountPoint == dir) return &mounts[i];
    return nullptr;
}

std::string FuseisoImage(const std::string& mountPoint) {
    // fuseiso keeps the mounts it made in ~/.mtab.fuseiso, as a mount table.
    if (const char* home = getenv("HOME")) {
        const std::string table = std::string(home) + "/.mtab.fuseiso";
        if (FILE* f = setmntent(table.c_str(), "r")) {
            std::string image;
            while (struct mntent* e = getmntent(f))
                if (RealPath(e->mnt_dir) == mountPoint) image = e->mnt_fsname;
            endmntent(f);
            if (!image.empty()) return image;
        }
    }
    // Else the process serving it: "fuseiso [OPTION]... IMAGE MOUNTPOINT".
    DIR* proc = opendir("/proc");
    if (!proc) return std::string();
    std::string image;
    while (struct dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        const std::string cmdline = ReadWhole(dir + "/cmdline");
        std::vector<std::string> args;
        for (size_t at = 0; at < cmdline.size();) {
            size_t end = cmdline.find('\0', at);
            if (end == std::string::npos) end = cmdline.size();
            args.push_back(cmdline.substr(at, end - at));
            at = end + 1;
        }
        if (args.empty()) continue;
        if (BaseName(args[0]) != "fuseiso") continue;
        std::vector<std::string> plain;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-o" || args[i] == "-c") ++i;   // options with a value
            else if (!args[i].empty() && args[i][0] != '-') plain.push_back(args[i]);
        }
        if (plain.size() < 2) continue;
        const std::string cwd = RealPath(dir + "/cwd");
        auto resolve = [&](const std::string& p) {
            return RealPath(p[0] == '/' || cwd.empty() ? p : cwd + "/" + p);
        };
        if (resolve(plain[1]) == mountPoint) {
            image = resolve(plain[0]);
            break;
        }
    }
    closedir(proc);
    return image;
}

std::string MountLabel(const OpticalMount& m) {
    std::string label;
    if (m.fsType != "iso9660" && m.fsType != "udf") {
        const std::string image = FuseisoImage(m.mountPoint);
        if (!image.empty() && ReadIsoLabel(image, &label)) return label;
        return std::string();
    }
    // A loop device reads its image; a drive is read itself.
    char sys[64];
    snprintf(sys, sizeof sys, "/sys/dev/block/%u:%u/loop/backing_file", m.major, m.minor);
    const std::string backing = Trimmed(ReadWhole(sys));
    if (!backing.empty() && ReadIsoLabel(backing, &label)) return label;
    if (!m.source.empty() && m.source[0] == '/' && ReadIsoLabel(m.source, &label)) return label;
    return KernelLabel(m.major, m.minor);
}
