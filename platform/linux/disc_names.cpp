// The disc's own names of its files.
#include "platform/linux/disc_names.h"

#include <string.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include <cdio/iso9660.h>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// An ISO 9660 identifier without its version and a lone trailing dot.
std::string WithoutVersion(std::string name) {
    const size_t semicolon = name.find(';');
    if (semicolon != std::string::npos) name.erase(semicolon);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

// One file as libiso9660 lists it.
struct ImageFile {
    std::string path;
    uint32_t lsn, size;
    uint32_t dirLsn;   // its directory's records
};

// The files below dir (its records at dirLsn), each directory once.
void ListImage(iso9660_t* iso, const std::string& dir, uint32_t dirLsn, bool rootOnly, bool plainNames,
               std::set<uint32_t>& seen, std::vector<ImageFile>& out) {
    CdioList_t* list = iso9660_ifs_readdir(iso, (dir.empty() ? "/" : dir).c_str());
    if (!list) return;
    std::vector<std::pair<std::string, uint32_t>> dirs;
    CdioListNode_t* n;
    _CDIO_LIST_FOREACH (n, list) {
        const iso9660_stat_t* s = (const iso9660_stat_t*)_cdio_list_node_data(n);
        std::string name = s->filename;
        if (name == "." || name == ".." || name.empty()) continue;
        if (plainNames) name = WithoutVersion(name);
        const std::string path = dir.empty() ? name : dir + "/" + name;
        if (s->type == iso9660_stat_s::_STAT_DIR) dirs.push_back(std::make_pair(path, (uint32_t)s->lsn));
        else out.push_back(ImageFile{path, (uint32_t)s->lsn, s->size, dirLsn});
    }
    iso9660_filelist_free(list);
    if (rootOnly) return;
    for (const auto& d : dirs)
        if (seen.insert(d.second).second) ListImage(iso, d.first, d.second, false, plainNames, seen, out);
}

// The files of one reading of the image (mask: which names), or none.
std::vector<ImageFile> ImageFiles(const std::string& imagePath, iso_extension_mask_t mask, bool rootOnly,
                                  bool* rockRidge, uint8_t* joliet) {
    std::vector<ImageFile> files;
    iso9660_t* iso = iso9660_open_ext(imagePath.c_str(), mask);
    if (!iso) return files;
    *joliet = iso9660_ifs_get_joliet_level(iso);
    iso9660_stat_t* root = iso9660_ifs_stat(iso, "/");
    *rockRidge = root && root->rr.b3_rock == yep;
    if (root) {
        std::set<uint32_t> seen{(uint32_t)root->lsn};
        ListImage(iso, "", (uint32_t)root->lsn, rootOnly, mask == ISO_EXTENSION_NONE && !*rockRidge, seen, files);
        iso9660_stat_free(root);
    }
    iso9660_close(iso);
    return files;
}

}  // namespace

DiscNames::DiscNames(DiscSource& disc, const std::string& imagePath, bool rootOnly) {
    if (imagePath.empty()) ReadTree(disc, rootOnly);
    else ReadImage(disc, imagePath, rootOnly);
}

void DiscNames::Add(const std::string& path, int32_t node) {
    if (path.empty() || !names_.emplace(path, node).second) return;
    lower_[Lower(path)].push_back(path);
    if (node >= 0) preferred_.emplace(node, path);
}

void DiscNames::ReadTree(DiscSource& disc, bool rootOnly) {
    root_ = disc.HostPath(0);
    if (root_.empty()) return;
    if (rootOnly) disc.Children(0);
    for (size_t i = 1; i < disc.nodes.size(); ++i) {
        const DiscNode& n = disc.nodes[i];
        if (n.IsDir() || (rootOnly && n.parent != 0)) continue;
        const std::string host = disc.HostPath((int32_t)i);
        if (host.size() > root_.size() + 1 && host.compare(0, root_.size(), root_) == 0 &&
            host[root_.size()] == '/')
            Add(host.substr(root_.size() + 1), (int32_t)i);
    }
}

void DiscNames::ReadImage(DiscSource& disc, const std::string& imagePath, bool rootOnly) {
    // The program's files by their first sector; empty files (which have
    // none) by their directory's records.
    if (rootOnly) disc.Children(0);
    std::map<uint32_t, std::vector<int32_t>> byLsn, emptyByDir;
    for (size_t i = 1; i < disc.nodes.size(); ++i) {
        const DiscNode& n = disc.nodes[i];
        if (n.IsDir() || (rootOnly && n.parent != 0)) continue;
        if (n.size == 0) {
            const std::vector<DiscExtent> dir = disc.Extents(n.parent);
            if (!dir.empty()) emptyByDir[dir[0].lsn].push_back((int32_t)i);
            continue;
        }
        const std::vector<DiscExtent> e = disc.Extents((int32_t)i);
        if (!e.empty()) byLsn[e[0].lsn].push_back((int32_t)i);
    }
    // Rock Ridge names where the disc has them (libiso9660 gives them in
    // place of the ISO names), Joliet's, the ISO names, and the ISO names as
    // DOS shows them: the order --write-sums prefers them in.
    bool rockRidge = false;
    uint8_t joliet = 0;
    std::vector<ImageFile> primary = ImageFiles(imagePath, ISO_EXTENSION_NONE, rootOnly, &rockRidge, &joliet);
    bool unused = false;
    std::vector<ImageFile> jolietFiles = ImageFiles(imagePath, ISO_EXTENSION_JOLIET, rootOnly, &unused, &joliet);
    if (!joliet) jolietFiles.clear();
    std::vector<const std::vector<ImageFile>*> readings{&primary, &jolietFiles};
    if (!rockRidge) std::swap(readings[0], readings[1]);
    for (const std::vector<ImageFile>* files : readings) {
        // Joliet's directories lie apart from the primary ones: each is
        // known by the directory of a file with data in it.
        std::map<uint32_t, uint32_t> dirOf;
        for (const ImageFile& f : *files) {
            const auto it = f.size ? byLsn.find(f.lsn) : byLsn.end();
            if (it == byLsn.end()) continue;
            const std::vector<DiscExtent> dir = disc.Extents(disc.nodes[(size_t)it->second.front()].parent);
            if (!dir.empty()) dirOf.emplace(f.dirLsn, dir[0].lsn);
        }
        std::map<uint32_t, size_t> nth;
        for (const ImageFile& f : *files) {
            int32_t node = -1;
            if (f.size == 0) {
                // Empty files hold no sector to tell them apart (and are
                // alike): the nth of a directory is its nth empty entry.
                const auto dir = dirOf.find(f.dirLsn);
                const uint32_t dirLsn = dir != dirOf.end() ? dir->second : f.dirLsn;
                const auto it = emptyByDir.find(dirLsn);
                const size_t k = nth[dirLsn]++;
                if (it != emptyByDir.end() && k < it->second.size()) node = it->second[k];
            } else {
                const auto it = byLsn.find(f.lsn);
                if (it != byLsn.end()) node = it->second.front();
            }
            Add(f.path, node);
        }
    }
    // The program's own names, its DOS paths.
    for (size_t i = 1; i < disc.nodes.size(); ++i) {
        if (disc.nodes[i].IsDir() || (rootOnly && disc.nodes[i].parent != 0)) continue;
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
    const auto any = lower_.find(Lower(path));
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

std::vector<std::pair<std::string, int32_t>> DiscNames::RootFiles() const {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& n : names_)
        if (n.second >= 0 && n.first.find('/') == std::string::npos) out.push_back(n);
    return out;
}

std::vector<std::pair<std::string, int32_t>> DiscNames::Files() const {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& n : names_)
        if (n.second >= 0) out.push_back(n);
    return out;
}
