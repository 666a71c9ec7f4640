// Host directories read for host-directory discs: now, or ahead of the walk.
#include "platform/discs/host_tree/host_reader.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/discs/host_tree/host_names.h"
#include "platform/discs/host_io/host_open.h"

HostListing ReadHostDirectory(const std::string& path) {
    HostListing listing;
    const int dfd = OpenHostPath(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    DIR* d = dfd < 0 ? nullptr : fdopendir(dfd);
    if (!d) {
        listing.error = errno ? errno : EIO;
        if (dfd >= 0) close(dfd);
        return listing;
    }
    // Each entry is looked up relative to the open directory, never through
    // a link.
    std::vector<HostEntry>& all = listing.entries;
    bool gaveAny = false;   // readdir gave an entry, if only "." or ".."
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e) {
            (gaveAny ? listing.cut : listing.error) = errno;
            break;
        }
        gaveAny = true;
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT) continue;   // gone since the listing began
            // Unreadable on the disc (EIO), or in a directory we may read
            // but not search (EACCES): kept, for what the listing calls it.
            switch (e->d_type) {
            case DT_FIFO: case DT_SOCK: case DT_CHR: case DT_BLK: continue;
            default: break;
            }
            all.emplace_back();
            HostEntry& en = all.back();
            en.host = e->d_name;
            HostSortKeys(en.host, &en.base, &en.ext);
            en.isDir = e->d_type == DT_DIR;
            en.error = error;
            continue;
        }
        const bool isLink = S_ISLNK(st.st_mode);
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !isLink) continue;
        all.emplace_back();
        HostEntry& en = all.back();
        en.host = e->d_name;
        HostSortKeys(en.host, &en.base, &en.ext);
        en.isDir = S_ISDIR(st.st_mode);
        en.isLink = isLink;
        en.size = isLink ? 0 : st.st_size;
        en.mtime = st.st_mtime;
    }
    closedir(d);
    if (listing.error) return listing;   // nothing was read
    std::sort(all.begin(), all.end(), [](const HostEntry& a, const HostEntry& b) {
        return HostKeysBefore(a.base, a.ext, a.host, b.base, b.ext, b.host);
    });
    return listing;
}

HostReadAhead::HostReadAhead(const std::string& root) {
    queue_.push_back(root);
    reader_ = std::thread([this] { Run(); });
}

HostReadAhead::~HostReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

bool HostReadAhead::RoomAhead() const {
    return listingsReady_ < kListingsAhead && entriesReady_ < kEntriesAhead;
}

// The sub-directories of a listing join the queue in listing order, as the
// walk will come to them. Links are not directories here, nor are entries
// that could not be examined: they are never listed.
void HostReadAhead::QueueSubdirectories(const std::string& path,
                                           const HostListing& listing) {
    for (const HostEntry& e : listing.entries) {
        if (!e.isDir || e.error || queue_.size() >= kQueued) continue;
        queue_.push_back(path + "/" + e.host);
    }
}

void HostReadAhead::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || (!queue_.empty() && RoomAhead()); });
        if (stop_) return;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        if (taken_.count(path) || slots_.count(path)) continue;
        slots_[path];   // being read: Take waits for it
        lock.unlock();
        HostListing listing = ReadHostDirectory(path);
        lock.lock();
        QueueSubdirectories(path, listing);
        Slot& slot = slots_[path];
        ++listingsReady_;
        entriesReady_ += listing.entries.size();
        slot.listing = std::move(listing);
        slot.ready = true;
        changed_.notify_all();
    }
}

HostListing HostReadAhead::Take(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (slots_.count(path)) {
        changed_.wait(lock, [&] { return slots_[path].ready; });
        auto it = slots_.find(path);
        HostListing listing = std::move(it->second.listing);
        slots_.erase(it);
        --listingsReady_;
        entriesReady_ -= listing.entries.size();
        taken_.insert(path);
        changed_.notify_all();   // room ahead again
        return listing;
    }
    // Not come to yet: read here, and the reader goes on below it.
    taken_.insert(path);
    lock.unlock();
    HostListing listing = ReadHostDirectory(path);
    lock.lock();
    QueueSubdirectories(path, listing);
    changed_.notify_all();
    return listing;
}
