// Host trees as discs (see host_disc.h): a directory is listed once, on first
// use; files are read through a host descriptor that the open gives.
#include "platform/discs/host_tree/host_disc.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/discs/host_tree/host_names.h"
#include "platform/discs/host_io/host_open.h"
#include "platform/discs/host_tree/host_reader.h"
#include "platform/dos_rules/dos_date_time.h"
#include "platform/dos_rules/dos_names.h"

namespace {

// The DOS error of a host file that cannot be opened for errno error.
uint16_t OpenErrorOf(int error) {
    switch (error) {
    case ENOENT: case ENOTDIR: case ELOOP: case ENXIO: return kDosFileNotFound;
    case EMFILE: case ENFILE: return kDosTooManyOpen;
    default: return kDosAccessDenied;
    }
}

// The first day DOS knows: what an entry that cannot be examined shows.
const uint16_t kFirstDosDate = DosFileDate(1980, 1, 1);

}  // namespace

HostDisc::HostDisc(const std::string& root, HostMedium medium, bool readAhead) : medium_(medium) {
    hostPaths_.push_back(root);
    NodeAt(0).listed = false;
    if (readAhead) readAhead_.reset(new HostReadAhead(root));
}

HostDisc::~HostDisc() = default;

std::string& HostDisc::PathSlot(int32_t node) {
    if ((size_t)node >= hostPaths_.size()) hostPaths_.resize((size_t)node + 1);
    return hostPaths_[(size_t)node];
}

std::string HostDisc::HostPathOf(int32_t node) const {
    return (size_t)node < hostPaths_.size() ? hostPaths_[(size_t)node] : std::string();
}

int HostDisc::ExamineError(int32_t node) const {
    const auto it = examineErrors_.find(node);
    return it == examineErrors_.end() ? 0 : it->second;
}

DiscAnswer HostDisc::Open(int32_t node, DiscAccess access, DiscFile* file) {
    file->node = node;
    file->fd = -1;
    // An entry the listing could not examine is not opened: what it is and
    // how large is unknown. It was noted when listed.
    if (const int error = ExamineError(node)) return DiscError(OpenErrorOf(error));
    const int flags = access == DiscAccess::Read ? O_RDONLY : access == DiscAccess::Write ? O_WRONLY : O_RDWR;
    const std::string path = HostPathOf(node);
    const int got = OpenHostPath(path, flags | O_NONBLOCK);
    if (got < 0) {
        const int error = errno;
        // A link listed as a 0-byte file: it opens, and reads as 0 bytes.
        if (error == ELOOP && Nodes()[node].size == 0) {
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return DiscDone();
        }
        Note(DiscNoteKind::Open, node, error);
        return DiscError(OpenErrorOf(error));
    }
    struct stat st;
    if (fstat(got, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(got);
        Note(DiscNoteKind::Open, node, ENXIO);
        return DiscError(kDosFileNotFound);
    }
    file->fd = got;
    return DiscDone();
}

// A new host file keeps the spelling the program gave it.
DiscAnswer HostDisc::Create(int32_t parent, int32_t node, const std::string& name, const std::string& given,
                            uint8_t attr, DiscFile* file) {
    const std::string spelling = DosUpper(given) == name ? given : name;
    const std::string path = node >= 0 ? HostPathOf(node) : HostPathOf(parent) + "/" + spelling;
    const int fd = OpenHostPath(path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (fd < 0) return DiscError(errno == ENOENT ? kDosFileNotFound : kDosAccessDenied);
    if (node < 0) {
        node = AddNode(parent, name, attr);
        PathSlot(node) = path;
    }
    Empty(node, attr);
    file->node = node;
    file->fd = fd;
    return DiscDone();
}

// A link listed as a file of 0 bytes is read without a descriptor.
DiscAnswer HostDisc::ReadNode(int32_t, uint32_t, uint8_t* dst, uint32_t count) {
    memset(dst, 0, count);
    return DiscDone();
}

DiscAnswer HostDisc::HostReadFailure() const {
    return medium_ == HostMedium::Cdrom ? DiscError(kDosUnreadable) : DiscCritical(kCritReadFault);
}

DiscAnswer HostDisc::ListFailure(int32_t, int error) {
    if (medium_ == HostMedium::Cdrom) return DiscError(kDosNoMoreFiles);
    return error == EACCES ? DiscError(kDosAccessDenied) : DiscCritical(kCritReadFault);
}

// An entry whose stat failed stays in its directory as a failure of its
// own, where the program meets it: a directory (by the listing's d_type)
// as one whose sectors cannot be read, listing nothing, not even "."; any
// other entry as a read-only file of 1 byte (the program opens only files
// above 0 bytes) that does not open. It carries no time of its own.
void HostDisc::Unexamined(int32_t id, int error) {
    DiscNode& n = NodeAt(id);
    if (n.IsDir()) {
        n.listed = true;
        n.listError = error;
    } else {
        n.size = 1;
        examineErrors_[id] = error;
    }
    n.time = 0;
    n.date = kFirstDosDate;
    Note(DiscNoteKind::Examine, id, error);
}

void HostDisc::List(int32_t dir) {
    const std::string path = HostPathOf(dir);
    HostListing listing = readAhead_ ? readAhead_->Take(path) : ReadHostDirectory(path);
    if (listing.error) {
        NodeAt(dir).listError = listing.error;
        Note(DiscNoteKind::List, dir, listing.error);
        return;
    }
    // Broken off part-way: the entries before the break are the listing,
    // as a CD-ROM directory lists the records before an unreadable sector.
    if (listing.cut) Note(DiscNoteKind::ListCut, dir, listing.cut);
    const std::vector<HostEntry>& order = listing.entries;   // in listing order
    const size_t count = order.size();
    std::vector<std::string> hostNames(count);
    for (size_t i = 0; i < count; ++i) hostNames[i] = std::move(listing.entries[i].host);
    const std::vector<std::string> names = HostShortNames(hostNames);
    if (Nodes().capacity() < Nodes().size() + count)
        Reserve(std::max(Nodes().size() + count, 2 * Nodes().capacity()));
    NodeAt(dir).children.reserve(Nodes()[dir].children.size() + count);
    hostPaths_.reserve(Nodes().capacity());
    for (size_t i = 0; i < count; ++i) {
        const HostEntry& en = order[i];
        const std::string& host = hostNames[i];
        const bool isDir = en.isDir;
        uint8_t attr = isDir ? kAttrDirectory : medium_ == HostMedium::Cdrom ? kAttrReadOnly : kAttrArchive;
        if (host[0] == '.') attr |= kAttrHidden;
        const int32_t id = AddNode(dir, names[i], attr);
        std::string& hostPath = PathSlot(id);
        hostPath.reserve(path.size() + 1 + host.size());
        hostPath.append(path).append(1, '/').append(host);
        if (en.error) {
            Unexamined(id, en.error);
            continue;
        }
        DiscNode& n = NodeAt(id);
        n.listed = !isDir;
        n.size = isDir ? 0 : en.size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)en.size;
        DosFileTimeOfHost(en.mtime, &n.time, &n.date);
        if (!isDir && en.size > 0xFFFFFFFFll) {
            DiscNote big{DiscNoteKind::Oversized, id};
            big.bytes = (uint64_t)en.size;
            Note(std::move(big));
        }
    }
}

std::unique_ptr<HostDisc> OpenHostDisc(const std::string& dir, HostMedium medium, bool readAhead) {
    // The tree is read below its real path, where no part is a link.
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) return nullptr;
    const std::string root = real;
    free(real);
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return std::unique_ptr<HostDisc>(new HostDisc(root, medium, readAhead));
}
