// A disc source: what every kind of disc offers the machine above it (an
// in-memory tree, a host tree, an ISO 9660 image or optical drive), each
// kind in a class of its own beneath DiscSource.
//
// Every source keeps a table of the entries it has listed so far (node 0 is
// the root), with a hashed index of (directory, name) in which the first of
// equal names stands, as DOS finds the first matching entry; a directory is
// listed when it is first looked into. The table is the kind's to change;
// its users read it. What it offers: the listing of a directory and what a
// search of it answers, the open, create, read and write of a file, whether
// the drive holds a disc at all, the volume label, the host path behind an
// entry, notes of what DOS cannot say (the host's or the disc's own words
// for a failure), which the runner reports, and, for a disc of sectors,
// what only its sectors tell (Sectors(), sector_disc.h).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/discs/source/disc_answer.h"
#include "platform/machine.h"   // the DOS attribute bits

class SectorDisc;

// One directory entry. Names are upper-case 8.3 ("NAME.EXT").
struct DiscNode {
    std::string name;
    uint8_t attr = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    int32_t parent = -1;
    std::vector<int32_t> children;   // in directory order
    bool listed = true;              // a directory: whether its children are known
    // A directory: whether its listing begins with "." (bit 0) and ".."
    // (bit 1), as every directory's does but on a disc whose records lack them.
    uint8_t dots = 3;
    int listError = 0;               // a directory that lists nothing: why (errno)
    bool IsDir() const { return (attr & kAttrDirectory) != 0; }
};

// What a disc source met that the program sees only as a DOS error, or not
// at all: kept for the runner's report, one per node and kind.
enum class DiscNoteKind : uint8_t {
    // host trees
    List,       // the directory could not be listed (error: errno)
    ListCut,    // the listing broke off part-way: the entries before it are kept (errno)
    Examine,    // the entry could not be examined (its stat failed: errno)
    Open,       // the file could not be opened (errno; ENXIO: no longer a regular file)
    Read,       // a read of the file failed (errno)
    Write,      // a write failed or was cut short (errno; ENOSPC for a short write)
    // any disc
    Oversized,  // the file has 4 GiB or more: DOS sees 4 GiB - 1 (bytes: its size)
    // ISO 9660 discs and drives
    NoDisc,     // the drive holds no disc, or none that can be read (node 0; detail: why)
    Malformed,  // a structure of the directory (node) is malformed (detail: what and where)
    Unreadable, // sectors of the directory (node) could not be read (detail: which)
    Shadowed,   // no DOS name reaches the entry: an earlier one of its directory cuts
                // to the same 8.3 name (opens: the entry that name opens), or its name
                // begins with a dot, which a walk takes for "." or ".." (opens: -1)
    PathTable,  // the path table cannot be read or is malformed (node 0; error: EIO when
                // one could not be read; detail: what, and which table was used)
    Unreached,  // a directory the path table names that no directory record of the tree
                // reaches (path: its path as the table spells it; node: the entry of that
                // DOS path, -1 when none; firstSector: its first sector; detail: in words)
    // CD images
    Session,    // the disc has more sessions: the one served (node 0; detail: which)
    Tracks,     // tracks that hold no data DOS reads, audio (node 0; detail: which;
                // sectors: their sectors)
    NoDosData,  // a read of the file met a sound sector that holds no data DOS reads
                // (Mode 2 form 2: video or audio); detail: which
};
struct DiscNote {
    DiscNote(DiscNoteKind kind, int32_t node) : kind(kind), node(node) {}
    DiscNoteKind kind;
    int32_t node;
    int error = 0;
    std::string detail;
    // What the note names when it is no entry of the table: its root-relative
    // path as the disc's own structures spell it ("" otherwise).
    std::string path;
    // What one kind of note tells besides (0, or -1 for an entry, on the others):
    uint64_t bytes = 0;          // Oversized: the file's size
    int32_t opens = -1;          // Shadowed: the entry its DOS name opens instead
    uint32_t firstSector = 0;    // Unreached: the directory's first sector
    uint64_t sectors = 0;        // Tracks: the sectors of the tracks left out
};

// An open file: its node, and the host descriptor its bytes go through when
// they are a host file's (-1: none).
struct DiscFile {
    int32_t node = -1;
    int fd = -1;
    // Closes the host descriptor, if it has one.
    void Release();
};

enum class DiscAccess : uint8_t { Read, Write, ReadWrite };

// The names of a root-relative path ("SUB\\X.BIN", '/' as well), empty
// ones (doubled separators) left out.
std::vector<std::string> DiscPathParts(const std::string& path);

class DiscSource {
public:
    DiscSource();
    virtual ~DiscSource();
    DiscSource(const DiscSource&) = default;
    DiscSource& operator=(const DiscSource&) = default;

    // --- the entries listed so far ------------------------------------------
    // The table, by node: only the kind changes it, through AddNode and
    // NodeAt. A directory's entries are known once Children has listed it.
    const std::vector<DiscNode>& Nodes() const { return nodes_; }
    // The volume label, and whether the disc has one at all (a label entry
    // may have an empty name).
    const std::string& VolumeLabel() const { return label_; }
    bool HasLabel() const { return hasLabel_; }
    // The disc has the volume label name from now on.
    void SetLabel(std::string name);

    // The root-relative DOS path of a node ("SUB\\X.BIN"; "" for the root).
    std::string PathOf(int32_t node) const;
    // Node of a root-relative path (no drive, no leading '\'), -1 when absent;
    // '/' separates as '\' does, and names are found in any case.
    int32_t Find(const std::string& path);
    // Children of a directory node, listed on first use.
    const std::vector<int32_t>& Children(int32_t dir);
    int32_t ChildNamed(int32_t dir, const std::string& upperName);

    // --- what the source answers ---------------------------------------------
    // False for a drive that holds no disc, or whose disc was taken out: DOS
    // answers every call on it as on a drive that is not ready.
    bool Ready() const { return ready_; }
    // Lists directory dir (once) and says what a search of it meets: done,
    // its entries Children(dir); or the answer for a directory that lists
    // nothing at all.
    DiscAnswer Listing(int32_t dir);
    // Opens file node for access (a DOS open).
    virtual DiscAnswer Open(int32_t node, DiscAccess access, DiscFile* file);
    // Creates file name (upper case 8.3; given: as the program spelled it)
    // in parent, or empties node, its entry there already (-1: none), with
    // the attributes attr: a DOS create.
    virtual DiscAnswer Create(int32_t parent, int32_t node, const std::string& name,
                              const std::string& given, uint8_t attr, DiscFile* file);
    // The same, where the host has made the file: its writes go to fd, a
    // descriptor of hostPath, which the file then owns.
    DiscFile CreateOnHost(int32_t parent, int32_t node, const std::string& name, uint8_t attr,
                          int fd, const std::string& hostPath);
    // Reads count bytes of an open file from pos (all within its size): *got
    // of them, fewer only where a host file ends sooner.
    DiscAnswer Read(const DiscFile& file, uint32_t pos, uint8_t* dst, uint32_t count,
                    uint32_t* got);
    // Writes count bytes at pos (count 0: the file ends at pos).
    DiscAnswer Write(const DiscFile& file, uint32_t pos, const void* data, uint16_t count,
                     uint16_t* written);
    // The host file or directory behind a node; empty when none.
    std::string HostPath(int32_t node) const;
    // The disc's sectors and what only they tell (sector_disc.h), for a
    // disc that has them: an ISO 9660 image or drive, a CD image. Null for
    // a host tree or a disc in memory.
    virtual const SectorDisc* Sectors() const;
    SectorDisc* Sectors() {
        return const_cast<SectorDisc*>(static_cast<const DiscSource*>(this)->Sectors());
    }

    // --- what the source met ---------------------------------------------
    const std::vector<DiscNote>& Notes() const { return notes_; }

protected:
    // A new entry of parent; *earlier (when given) the entry that has its
    // name already, which a lookup finds instead, or -1.
    int32_t AddNode(int32_t parent, std::string name, uint8_t attr, int32_t* earlier = nullptr);
    // Entry node, for the kind to change (its name and parent stay: the
    // index keeps them).
    DiscNode& NodeAt(int32_t node) { return nodes_[(size_t)node]; }
    // Room for this many entries in all, so that the table and the index
    // grow once rather than again and again.
    void Reserve(size_t entries);
    // Keeps a note: one per node, path and kind, the first.
    void Note(DiscNote note);
    // The same, of a note that tells an error and words alone.
    void Note(DiscNoteKind kind, int32_t node, int error = 0, std::string detail = std::string());

    // Lists directory dir from the source: its entries through AddNode.
    virtual void List(int32_t dir);
    // What a search of directory dir answers when it lists nothing for
    // error (its listError): by default, no more files.
    virtual DiscAnswer ListFailure(int32_t dir, int error);
    // Reads count bytes of file node from pos, all of them or none.
    virtual DiscAnswer ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) = 0;
    // Writes a file that is no host file's; by default, access denied.
    virtual DiscAnswer WriteNode(int32_t node, uint32_t pos, const void* data, uint16_t count,
                                 uint16_t* written);
    // A file was created, or emptied, with nothing of it held yet.
    virtual void Emptied(int32_t node);
    virtual std::string HostPathOf(int32_t node) const;
    // What a host file's failed read answers: by default, a read fault.
    virtual DiscAnswer HostReadFailure() const;
    // From now on the drive holds no disc, for error and why (the note).
    void LoseDisc(int error, const std::string& why);
    // The attributes and size of a created file (the create's common part).
    void Empty(int32_t node, uint8_t attr);

private:
    std::vector<DiscNode> nodes_;
    std::string label_;
    bool hasLabel_ = false;
    // (directory, name) -> node: an open-addressing table of node and hash,
    // the first entry of each name only (disc_source.cpp).
    std::vector<std::pair<int32_t, uint32_t>> index_;
    size_t indexed_ = 0;
    std::vector<DiscNote> notes_;
    std::set<std::tuple<DiscNoteKind, int32_t, std::string>> noted_;   // each note's kind, node and path
    std::unordered_map<int32_t, std::string> hostFiles_;   // files the host made (CreateOnHost)
    bool ready_ = true;

    size_t Probe(int32_t dir, const std::string& name, uint32_t hash) const;
    int32_t Indexed(int32_t dir, const std::string& name, uint32_t hash) const;
};
