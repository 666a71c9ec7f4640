// The host's mount table (see mount_table.h).
#include "platform/linux/outputs/mount_table.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>


namespace {

// The mount table's escapes of a blank, a tab, a line end and a backslash:
// "\040".
std::string Unescape(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool octal = i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
                           s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7';
        if (s[i] == '\\' && octal) {
            r += (char)((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Whether path is dir or lies below it (both real paths).
bool Below(const std::string& path, const std::string& dir) {
    if (dir == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& mountinfo) {
    std::vector<MountEntry> mounts;
    std::istringstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        size_t dash = 0;
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        if (dash == 0 || dash + 1 >= f.size()) continue;
        MountEntry m;
        m.id = strtoull(f[0].c_str(), nullptr, 10);
        if (sscanf(f[2].c_str(), "%u:%u", &m.major, &m.minor) != 2) m.major = m.minor = 0;
        m.root = Unescape(f[3]);
        m.mountPoint = Unescape(f[4]);
        m.fsType = f[dash + 1];
        m.source = dash + 2 < f.size() ? Unescape(f[dash + 2]) : std::string();
        mounts.push_back(m);
    }
    return mounts;
}

std::vector<MountEntry> ReadMountTable(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return ParseMountTable(text.str());
}

FsPlace PlaceOf(const std::vector<MountEntry>& mounts, int directory) {
    FsPlace place;
    struct statx st;
    if (statx(directory, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || !(st.stx_mask & STATX_MNT_ID)) return place;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return place;
    path[n] = 0;
    const std::string realPath(path);
    for (const MountEntry& m : mounts) {
        if (m.id != st.stx_mnt_id) continue;
        if (!Below(realPath, m.mountPoint)) return place;
        const std::string rest = m.mountPoint == "/" ? realPath : realPath.substr(m.mountPoint.size());
        place.known = true;
        place.device = makedev(m.major, m.minor);   // the file system's, whatever its subvolume
        place.path = m.root == "/" ? (rest.empty() ? "/" : rest) : m.root + (rest == "/" ? "" : rest);
        return place;
    }
    return place;
}

bool PlaceWithin(const FsPlace& inner, const FsPlace& outer) {
    return inner.known && outer.known && inner.device == outer.device && Below(inner.path, outer.path);
}
