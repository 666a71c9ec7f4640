// Reading host directories for host-tree discs: one directory's entries, with what a listing needs of them,
// in listing order; read when the walk asks, or ahead of it by a reader
// thread of the disc's own.
//
// Only the reading happens ahead: the listing a directory search sees is
// made from the entries when the program first asks for the directory, so
// what the program meets, and the notes the runner reports, are the same
// with or without reading ahead. The reader reads only, never follows a
// link (every directory is opened as OpenHostPath opens it) and stays a
// bounded number of directories ahead of the walk.
#pragma once
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct HostEntry {
    std::string host;        // the host name
    std::string base, ext;   // its sort keys (HostSortKeys)
    bool isDir = false;
    bool isLink = false;     // a symbolic link: listed as a file of 0 bytes
    off_t size = 0;
    time_t mtime = 0;
    // errno: the entry could not be examined (its stat failed); isDir is
    // then what the directory's listing says of it, size and mtime are 0.
    int error = 0;
};

struct HostListing {
    int error = 0;                       // errno: the directory could not be read at all
    int cut = 0;                         // errno: the listing broke off after entries
    std::vector<HostEntry> entries;   // in listing order; empty on an error
};

// Reads the host directory at path, in listing order (host_names.h): its
// directories, regular files and symbolic links (FIFOs, sockets and devices are left out), none followed.
// The damage of one entry stays with that entry: one whose stat fails (but
// for ENOENT: gone since the listing began) is kept with its error, a
// directory by the listing's d_type, anything else it does not call a
// FIFO, socket or device as a file. A listing that breaks off keeps what
// came before the break and says so in cut; one that gives nothing at all,
// not even "." or "..", has failed (error).
HostListing ReadHostDirectory(const std::string& path);

// Reads the directories below a host root ahead of a breadth-first walk in
// listing order, on a thread of its own, while the program works on what it
// has. Take gives a directory's listing, waiting for one being read, or
// reading it there and then when the reader has not come to it.
class HostReadAhead {
public:
    explicit HostReadAhead(const std::string& root);
    ~HostReadAhead();   // stops the reader and waits for it
    HostReadAhead(const HostReadAhead&) = delete;
    HostReadAhead& operator=(const HostReadAhead&) = delete;

    HostListing Take(const std::string& path);

    // How far ahead the reader goes: listings read and not taken yet, their
    // entries, and directories waiting to be read.
    static const size_t kListingsAhead = 64;
    static const size_t kEntriesAhead = 1 << 16;
    static const size_t kQueued = 1 << 16;

private:
    struct Slot {
        bool ready = false;
        HostListing listing;
    };
    void Run();
    void QueueSubdirectories(const std::string& path, const HostListing& listing);
    bool RoomAhead() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;                 // to read, in walk order
    std::unordered_map<std::string, Slot> slots_;   // being read or read, not taken
    std::unordered_set<std::string> taken_;         // given to the walk: never read again
    size_t listingsReady_ = 0;
    size_t entriesReady_ = 0;
    bool stop_ = false;
    std::thread reader_;
};
