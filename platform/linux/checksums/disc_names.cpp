// The disc's own names of its files.
#include "platform/linux/checksums/disc_names.h"

#include <string.h>
#include <sys/stat.h>

#include "platform/discs/text/ascii_case.h"

DiscNames::DiscNames(DiscSource& disc) {
    SectorDisc* sectors = disc.Sectors();
    const DiscOwnNames own = sectors ? sectors->OwnNames(false) : DiscOwnNames();
    if (own.given) ReadOwn(disc, own);
    else ReadTree(disc);
}

void DiscNames::Add(const std::string& path, int32_t node) {
    if (path.empty() || !names_.emplace(path, node).second) return;
    lower_[AsciiLower(path)].push_back(path);
    if (node >= 0) preferred_.emplace(node, path);
}

void DiscNames::ReadTree(DiscSource& disc) {
    root_ = disc.HostPath(0);
    if (root_.empty()) return;
    for (size_t i = 1; i < disc.Nodes().size(); ++i) {
        if (disc.Nodes()[i].IsDir()) continue;
        const std::string host = disc.HostPath((int32_t)i);
        if (host.size() > root_.size() + 1 && host.compare(0, root_.size(), root_) == 0 &&
            host[root_.size()] == '/')
            Add(host.substr(root_.size() + 1), (int32_t)i);
    }
}

// The disc's names, Rock Ridge's first (the order --write-sums prefers
// them in), then the program's own, its DOS paths, for every entry that
// is a file of the disc.
void DiscNames::ReadOwn(DiscSource& disc, const DiscOwnNames& own) {
    for (const DiscOwnName& n : own.names) Add(n.path, n.node);
    notFiles_.insert(own.notFiles.begin(), own.notFiles.end());
    for (size_t i = 1; i < disc.Nodes().size(); ++i) {
        if (disc.Nodes()[i].IsDir() || !IsFile((int32_t)i)) continue;
        std::string path = disc.PathOf((int32_t)i);
        for (char& c : path)
            if (c == '\\') c = '/';
        Add(path, (int32_t)i);
    }
}

DiscNames::Match DiscNames::Find(const std::string& path) const {
    const auto exact = names_.find(path);
    if (exact != names_.end())
        return Match{exact->second >= 0 ? Match::Found : Match::NotReached, exact->second};
    const auto any = lower_.find(AsciiLower(path));
    if (any != lower_.end()) {
        std::set<int32_t> nodes;
        bool unreached = false;
        for (const std::string& name : any->second) {
            const int32_t node = names_.at(name);
            if (node >= 0) nodes.insert(node);
            else unreached = true;
        }
        if (nodes.size() == 1 && !unreached) return Match{Match::Found, *nodes.begin()};
        if (nodes.empty() && unreached) return Match{Match::NotReached, -1};
        return Match{Match::Ambiguous, -1};
    }
    // A tree's file the program never met (beyond its table, no DOS name).
    struct stat st;
    if (!root_.empty() && lstat((root_ + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return Match{Match::NotReached, -1};
    return Match{Match::Missing, -1};
}

std::string DiscNames::NameOf(int32_t node) const {
    const auto it = preferred_.find(node);
    return it == preferred_.end() ? std::string() : it->second;
}

std::vector<std::pair<std::string, int32_t>> DiscNames::Files() const {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& n : names_)
        if (n.second >= 0) out.push_back(n);
    return out;
}
