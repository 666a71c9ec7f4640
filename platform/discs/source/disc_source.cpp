// What every disc source shares (see disc_source.h): the node table and its
// index, the notes, host files' reads and writes, a drive without a disc.
#include "platform/discs/source/disc_source.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/discs/host_io/host_read.h"
#include "platform/dos_rules/dos_date_time.h"
#include "platform/dos_rules/dos_names.h"

std::vector<std::string> DiscPathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

namespace {

// The directory and the name's bytes, eight at a time, multiplied in and
// folded to 32 bits.
uint32_t NameHash(int32_t dir, const std::string& name) {
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = ((uint64_t)(uint32_t)dir + name.size()) * k;
    const char* p = name.data();
    size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    if (left > 0) {
        // The last bytes as the low ones of a word; a name of eight or more
        // has them at the top of its last eight bytes, read at once.
        uint64_t w = 0;
        if (name.size() >= 8) {
            memcpy(&w, p + left - 8, 8);
            w >>= 8 * (8 - left);
        } else {
            while (left > 0) w = (w << 8) | (uint8_t)p[--left];
        }
        h = (h ^ w) * k;
    }
    h ^= h >> 32;
    return (uint32_t)(h * k >> 32);
}

void PutSlot(std::vector<std::pair<int32_t, uint32_t>>& index, int32_t node, uint32_t hash) {
    const size_t mask = index.size() - 1;
    size_t s = hash & mask;
    while (index[s].first >= 0) s = (s + 1) & mask;
    index[s] = std::make_pair(node, hash);
}

// The index at `slots` slots (a power of two), its entries put again.
void GrowIndex(std::vector<std::pair<int32_t, uint32_t>>& index, size_t slots) {
    std::vector<std::pair<int32_t, uint32_t>> old(slots, std::make_pair(-1, 0u));
    old.swap(index);
    for (const auto& slot : old)
        if (slot.first >= 0) PutSlot(index, slot.first, slot.second);
}

// An entry's time until its source gives one: 2000-01-01 12:00:00.
const uint16_t kNoonTime = DosFileTime(12, 0, 0);
const uint16_t kNewDate = DosFileDate(2000, 1, 1);

}  // namespace

void DiscFile::Release() {
    if (fd >= 0) close(fd);
    fd = -1;
}

DiscSource::DiscSource() {
    DiscNode root;
    root.attr = kAttrDirectory;
    nodes_.push_back(root);
}

DiscSource::~DiscSource() = default;

void DiscSource::SetLabel(std::string name) {
    label_ = std::move(name);
    hasLabel_ = true;
}

// The index is probed linearly from the slot of the hash and kept at most half
// full, so that a probe soon meets an empty slot (node -1).
// The slot of the entry, or the empty one where its probe ends (the index
// not empty).
size_t DiscSource::Probe(int32_t dir, const std::string& name, uint32_t hash) const {
    const size_t mask = index_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const std::pair<int32_t, uint32_t>& slot = index_[s];
        if (slot.first < 0) return s;
        if (slot.second != hash) continue;
        const DiscNode& n = nodes_[slot.first];
        if (n.parent == dir && n.name == name) return s;
    }
}

int32_t DiscSource::Indexed(int32_t dir, const std::string& name, uint32_t hash) const {
    if (index_.empty()) return -1;
    return index_[Probe(dir, name, hash)].first;
}

void DiscSource::Reserve(size_t entries) {
    if (entries > nodes_.capacity()) nodes_.reserve(entries);
    size_t slots = std::max<size_t>(64, index_.size());
    while (slots < 2 * entries) slots *= 2;
    if (slots > index_.size()) GrowIndex(index_, slots);
}

int32_t DiscSource::AddNode(int32_t parent, std::string name, uint8_t attr, int32_t* earlier) {
    const int32_t id = (int32_t)nodes_.size();
    const uint32_t hash = NameHash(parent, name);
    nodes_.emplace_back();
    DiscNode& n = nodes_.back();
    n.name = std::move(name);
    n.attr = attr;
    n.parent = parent;
    n.time = kNoonTime;
    n.date = kNewDate;
    nodes_[parent].children.push_back(id);
    // Of two entries with the same name, a lookup finds the first, as DOS
    // finds the first matching entry: a later one is not indexed.
    // The probe that finds no earlier one ends at the slot for this one,
    // unless the index has to grow first.
    if (earlier) *earlier = -1;
    if (!index_.empty()) {
        const size_t s = Probe(parent, nodes_[id].name, hash);
        if (index_[s].first >= 0) {
            if (earlier) *earlier = index_[s].first;
            return id;
        }
        if (2 * (indexed_ + 1) <= index_.size()) {
            index_[s] = std::make_pair(id, hash);
            ++indexed_;
            return id;
        }
    }
    GrowIndex(index_, std::max<size_t>(64, 2 * index_.size()));
    PutSlot(index_, id, hash);
    ++indexed_;
    return id;
}

const std::vector<int32_t>& DiscSource::Children(int32_t dir) {
    if (!nodes_[dir].listed) {
        nodes_[dir].listed = true;
        List(dir);
    }
    return nodes_[dir].children;
}

int32_t DiscSource::ChildNamed(int32_t dir, const std::string& upperName) {
    Children(dir);
    return Indexed(dir, upperName, NameHash(dir, upperName));
}

std::string DiscSource::PathOf(int32_t node) const {
    std::string path;
    for (int32_t n = node; n > 0; n = nodes_[n].parent)
        path = nodes_[n].name + (path.empty() ? "" : "\\") + path;
    return path;
}

int32_t DiscSource::Find(const std::string& path) {
    int32_t cur = 0;
    for (const std::string& part : DiscPathParts(path)) {
        if (!nodes_[cur].IsDir()) return -1;
        cur = ChildNamed(cur, DosUpper(part));
        if (cur < 0) return -1;
    }
    return cur;
}

// One note per node, path and kind: a file read at every level and by the
// speed test fails more than once.
void DiscSource::Note(DiscNote note) {
    if (!noted_.insert(std::make_tuple(note.kind, note.node, note.path)).second) return;
    notes_.push_back(std::move(note));
}

void DiscSource::Note(DiscNoteKind kind, int32_t node, int error, std::string detail) {
    DiscNote note{kind, node};
    note.error = error;
    note.detail = std::move(detail);
    Note(std::move(note));
}

void DiscSource::LoseDisc(int error, const std::string& why) {
    if (!ready_) return;
    ready_ = false;
    Note(DiscNoteKind::NoDisc, 0, error, why);
}

DiscAnswer DiscSource::Listing(int32_t dir) {
    Children(dir);
    const int error = nodes_[dir].listError;
    return error ? ListFailure(dir, error) : DiscDone();
}

void DiscSource::List(int32_t) {}

DiscAnswer DiscSource::ListFailure(int32_t, int) { return DiscError(kDosNoMoreFiles); }

DiscAnswer DiscSource::Open(int32_t node, DiscAccess, DiscFile* file) {
    file->node = node;
    file->fd = -1;
    return DiscDone();
}

DiscAnswer DiscSource::Create(int32_t, int32_t, const std::string&, const std::string&, uint8_t,
                              DiscFile*) {
    return DiscError(kDosAccessDenied);
}

void DiscSource::Empty(int32_t node, uint8_t attr) {
    nodes_[node].attr = attr;
    nodes_[node].size = 0;
    Emptied(node);
}

void DiscSource::Emptied(int32_t) {}

DiscFile DiscSource::CreateOnHost(int32_t parent, int32_t node, const std::string& name, uint8_t attr,
                                  int fd, const std::string& hostPath) {
    if (node < 0) node = AddNode(parent, name, attr);
    hostFiles_[node] = hostPath;
    Empty(node, attr);
    DiscFile file;
    file.node = node;
    file.fd = fd;
    return file;
}

DiscAnswer DiscSource::Read(const DiscFile& file, uint32_t pos, uint8_t* dst, uint32_t count,
                            uint32_t* got) {
    *got = 0;
    if (file.fd < 0) {
        const DiscAnswer a = ReadNode(file.node, pos, dst, count);
        if (!a.Failed()) *got = count;
        return a;
    }
    // As far as the directory entry's size goes, as DOS reads: a host file
    // past 4 GiB ends at 4 GiB - 1 and a position never wraps.
    int error = 0;
    const size_t done = PreadFull(file.fd, dst, count, pos, &error);
    if (error) {
        Note(DiscNoteKind::Read, file.node, error);
        return HostReadFailure();
    }
    *got = (uint32_t)done;
    return DiscDone();
}

DiscAnswer DiscSource::HostReadFailure() const { return DiscCritical(kCritReadFault); }

DiscAnswer DiscSource::Write(const DiscFile& file, uint32_t pos, const void* data, uint16_t count,
                             uint16_t* written) {
    *written = 0;
    if (file.fd < 0) return WriteNode(file.node, pos, data, count, written);
    DiscNode& n = nodes_[file.node];
    if (count == 0) {
        if (ftruncate(file.fd, pos) != 0) return DiscCritical(kCritWriteFault);
        n.size = pos;
        return DiscDone();
    }
    const ssize_t r = pwrite(file.fd, data, count, (off_t)pos);
    if (r < 0) {
        Note(DiscNoteKind::Write, file.node, errno);
        return DiscCritical(kCritWriteFault);
    }
    if (r < count) Note(DiscNoteKind::Write, file.node, ENOSPC);
    const uint32_t end = pos + (uint32_t)r;
    if (end > n.size) n.size = end;
    *written = (uint16_t)r;
    return DiscDone();
}

DiscAnswer DiscSource::WriteNode(int32_t, uint32_t, const void*, uint16_t, uint16_t*) {
    return DiscError(kDosAccessDenied);
}

std::string DiscSource::HostPath(int32_t node) const {
    const auto made = hostFiles_.find(node);
    return made != hostFiles_.end() ? made->second : HostPathOf(node);
}

std::string DiscSource::HostPathOf(int32_t) const { return std::string(); }

const SectorDisc* DiscSource::Sectors() const { return nullptr; }
