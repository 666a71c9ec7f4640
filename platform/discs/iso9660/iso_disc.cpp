// ISO 9660 discs (see iso_disc.h). The volume descriptor and the sectors come
// through iso_volume.h; a directory's records are read in libiso9660's
// record layout, sector by sector, as a redirector reads them, so that a
// sector that cannot be read costs only the entries it holds.
#include "platform/discs/iso9660/iso_disc.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/iso9660/iso_names.h"
#include "platform/discs/iso9660/iso_own_names.h"
#include "platform/discs/iso9660/iso_path_table.h"
#include "platform/discs/iso9660/iso_records.h"
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/sectors/mapfile.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/dos_rules/dos_date_time.h"

namespace {


struct Extent {
    uint32_t lsn = 0;
    uint32_t bytes = 0;
};

uint16_t RecordTime(const iso9660_dtime_t& t) {
    return DosFileTime(t.dt_hour, t.dt_minute, t.dt_second);
}

uint16_t RecordDate(const iso9660_dtime_t& t) {
    return DosFileDate((int)t.dt_year + 1900, t.dt_month, t.dt_day);
}

}  // namespace

struct IsoImage {
    std::unique_ptr<SectorReader> sectors;   // none for a drive without a disc
    // The sectors the disc holds; 0 when not known. No buffer is sized
    // beyond them.
    uint64_t sectorCount = 0;
    std::vector<Extent> extent;                 // per node: its (first) extent
    std::map<int32_t, std::vector<Extent>> more;  // multi-extent files: the further ones
    std::vector<uint8_t> sector;                // one sector, for the parts of one
    // The bytes of the directories met in records but not listed yet: room
    // for the entries they can hold is made at once (see Lister::MakeRoom).
    uint64_t unlistedBytes = 0;
    // The directories listed, by their first sector: a second directory
    // with the same extent is a loop, and is not listed again.
    std::unordered_map<uint32_t, int32_t> listedAt;
    // The path tables the volume descriptor names (type L and type M).
    std::vector<Extent> pathTables;
    uint32_t descriptorsAt = ISO_PVD_SECTOR;    // where its descriptor set begins
    bool checked = false;                       // the path table against the tree (CheckWhole)
    IsoNameStore names;                         // each entry's record, for the disc's own names

    // Reads count whole sectors from lsn; false when any of them cannot be read.
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
        return count == 0 || (sectors && sectors->Read(lsn, count, dst));
    }
    // Whether a drive's disc has gone: its reads fail as on a drive without one.
    bool DiscGone() const { return sectors && sectors->DiscGone(); }

    // How many of count sectors from lsn lie on the disc.
    uint32_t SectorsFrom(uint32_t lsn, uint32_t count) const {
        if (sectorCount == 0) return count;
        return lsn >= sectorCount ? 0 : (uint32_t)std::min<uint64_t>(count, sectorCount - lsn);
    }
    // A size from the disc, no more than the disc holds.
    uint64_t Clamped(uint64_t bytes) const {
        return sectorCount == 0 ? bytes : std::min<uint64_t>(bytes, sectorCount * kSector);
    }

    Extent& Of(int32_t node) {
        if ((size_t)node >= extent.size()) extent.resize((size_t)node + 1);
        return extent[(size_t)node];
    }
};

namespace {

// The first sector a directory or a file may begin at: sectors 0 to 15 are
// the system area, 16 the primary volume descriptor.
const uint32_t kFirstDataSector = ISO_PVD_SECTOR + 1;
const uint32_t kRecordMin = kIsoRecordMin;
const uint32_t kChunk = kIsoDirectoryChunk;

std::string Sector(uint32_t lsn) { return "sector " + std::to_string(lsn); }

// What was wrong with one directory's structure: the first thing in words,
// and how many more.
struct Faults {
    std::string first;
    uint32_t more = 0;
    void Add(const std::string& what) {
        if (first.empty()) first = what;
        else ++more;
    }
    std::string Words() const {
        if (more == 0) return first;
        return first + "; and " + std::to_string(more) + " more " + (more == 1 ? "fault" : "faults");
    }
};

// What a record with a name is to the listing: "." or "..", a further
// extent of the multi-extent file before it (further: one is open), an
// associated file, one whose name DOS cannot show or that no DOS path can
// carry, or an entry, whose DOS name is then in dosName.
enum class RecordIs : uint8_t { Dot, Further, Associated, NoDosName, Unpathable, Entry };

RecordIs Classify(const iso9660_dir_t* rec, uint32_t nameLength, bool further, char* dosName,
                  size_t* dosLength) {
    const char* id = &rec->filename.str[1];
    if (nameLength == 1 && (id[0] == 0 || id[0] == 1)) return RecordIs::Dot;
    if (further) return RecordIs::Further;
    if (rec->file_flags & ISO_ASSOCIATED) return RecordIs::Associated;
    *dosLength = IsoDosNameInto(id, nameLength, dosName);
    if (*dosLength == 0) return RecordIs::NoDosName;
    // A path separator in a name would make its path another's.
    if (memchr(dosName, '\\', *dosLength) || memchr(dosName, '/', *dosLength)) return RecordIs::Unpathable;
    return RecordIs::Entry;
}

}  // namespace

// One directory's records, listed as the redirector lists them (IsoDisc::List).
class IsoDisc::Lister {
public:
    Lister(IsoDisc& disc, IsoImage& iso, int32_t dir) : disc_(disc), iso_(iso), dir_(dir) {}

    void List() {
        DiscNode& node = disc_.NodeAt(dir_);
        node.listed = true;
        node.dots = 0;   // until its records show them
        const Extent at = iso_.Of(dir_);
        iso_.unlistedBytes -= std::min<uint64_t>(iso_.unlistedBytes, iso_.Clamped(at.bytes));
        if (!Sound(at)) return;
        const uint32_t claimed = (uint32_t)SectorsOf(at.bytes);
        const uint32_t sectors = iso_.SectorsFrom(at.lsn, claimed);
        if (sectors < claimed)
            unreadable_.Add("its extent (" + Sector(at.lsn) + ", " + std::to_string(claimed) +
                            " sectors) runs past the disc's end, " +
                            std::to_string(claimed - sectors) + " of them beyond it");
        iso_.listedAt[at.lsn] = dir_;
        // A chunk of the extent at a time, so that what a directory claims
        // never sizes the memory taken.
        data_ = DirectoryChunkBuffer();
        uint64_t left = at.bytes;   // the records lie within the directory's size
        for (uint32_t s = 0; s < sectors; s += kChunk) {
            const uint32_t n = std::min(kChunk, sectors - s);
            const uint32_t readable = ReadDirectoryChunk(iso_.sectors.get(), at.lsn + s, n, data_.get());
            if (iso_.DiscGone()) {   // answered by the search as a drive without a disc
                disc_.NodeAt(dir_).listError = ENOMEDIUM;
                return;
            }
            MakeRoom(readable);
            for (uint32_t k = 0; k < readable; ++k) {
                const uint32_t limit = (uint32_t)std::min<uint64_t>(left, kSector);
                left -= limit;
                Records(at.lsn + s + k, &data_[(size_t)k * kSector], limit, s + k == 0);
            }
            if (readable < n) {
                Unreadable(at.lsn, sectors, s + readable);
                break;
            }
        }
        if (open_ >= 0) {
            faults_.Add("its last record says more extents follow, and none do");
            CloseMultiExtent();
        }
        if (!faults_.first.empty()) disc_.Note(DiscNoteKind::Malformed, dir_, 0, faults_.Words());
        if (!unreadable_.first.empty())
            disc_.Note(DiscNoteKind::Unreadable, dir_, EIO, unreadable_.Words());
    }

private:
    // A directory whose extent cannot be one lists nothing, and says why.
    bool Sound(const Extent& at) {
        std::string wrong;
        if (at.bytes == 0) {
            wrong = "its size is 0: it holds no record, not even \".\"";
        } else if (at.lsn < kFirstDataSector) {
            wrong = "its extent begins at " + Sector(at.lsn) + ", within the system area or the "
                    "volume descriptor";
        } else if (iso_.listedAt.count(at.lsn)) {
            const int32_t other = iso_.listedAt[at.lsn];
            wrong = "its extent (" + Sector(at.lsn) + ") is that of " +
                    (other == 0 ? std::string("the root") : disc_.PathOf(other)) +
                    (IsAbove(other) ? ", a directory above it: a loop" : " too");
        } else if (iso_.SectorsFrom(at.lsn, 1) == 0) {
            unreadable_.Add("its extent (" + Sector(at.lsn) + ") lies past the disc's end");
            disc_.Note(DiscNoteKind::Unreadable, dir_, EIO, unreadable_.Words());
            disc_.NodeAt(dir_).listError = EIO;
            return false;
        }
        if (wrong.empty()) return true;
        disc_.Note(DiscNoteKind::Malformed, dir_, 0, wrong);
        return false;
    }

    bool IsAbove(int32_t other) const {
        for (int32_t n = disc_.Nodes()[dir_].parent; n >= 0; n = disc_.Nodes()[n].parent)
            if (n == other) return true;
        return false;
    }

    // The listing ends before the first sector that cannot be read, as the
    // redirector's does; every later one that cannot be read is counted.
    void Unreadable(uint32_t lsn, uint32_t sectors, uint32_t first) {
        uint32_t bad = 1;
        uint8_t spare[kSector];
        for (uint32_t s = first + 1; s < sectors; ++s)
            if (!iso_.Read(lsn + s, 1, spare)) ++bad;
        unreadable_.Add(Sector(lsn + first) + (bad > 1 ? " and " + std::to_string(bad - 1) + " more" : "") +
                        " of its " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors") +
                        " cannot be read: its entries from there on are lost");
        if (first == 0) disc_.NodeAt(dir_).listError = EIO;
    }

    // A record takes at least 34 bytes. When this directory's records may
    // not fit, room is made for those of every directory known and not
    // listed yet (a walk lists the next ones soon): the node table, whose
    // entries are large, then grows about once per level of the tree
    // rather than by doubling, each time into fresh memory. Up to
    // kRoomAhead entries.
    void MakeRoom(uint32_t sectors) {
        const size_t kRoomAhead = (size_t)1 << 18;
        const size_t most = (size_t)sectors * kSector / kRecordMin;
        const std::vector<DiscNode>& nodes = disc_.Nodes();
        const size_t need = nodes.size() + most;
        if (need > nodes.capacity()) {
            const size_t ahead = (size_t)std::min<uint64_t>(iso_.unlistedBytes / kRecordMin, kRoomAhead);
            disc_.Reserve(std::max(need + ahead, 2 * nodes.capacity()));
        }
        if (iso_.extent.size() < nodes.capacity()) iso_.extent.resize(nodes.capacity());
        disc_.NodeAt(dir_).children.reserve(nodes[dir_].children.size() + most);
    }

    std::string At(uint32_t lsn, uint32_t off) const {
        return Sector(lsn) + ", byte " + std::to_string(off);
    }

    // The records of one sector, up to limit bytes (the directory's size);
    // a record that cannot be one ends them, and is named.
    void Records(uint32_t lsn, const uint8_t* sec, uint32_t limit, bool first) {
        uint32_t end = 0;
        const RecordsEnd how = IsoSectorRecords(sec, limit, &end, [&](const iso9660_dir_t* rec, uint32_t nameLength,
                                                                   uint32_t off) {
            if (nameLength == 0) faults_.Add("a record without a name at " + At(lsn, off));
            else Record(rec, nameLength, first && records_ < 2, lsn, off);
            ++records_;
        });
        switch (how) {
        case RecordsEnd::Done:
            // A length of 0 ends a sector's records, and what follows it is
            // padding, zeros; anything else there is records the walk cannot
            // reach (a length byte zeroed), lost without a word otherwise.
            for (uint32_t k = end; k < limit; ++k)
                if (sec[k] != 0) {
                    faults_.Add("bytes after the end of the records at " + At(lsn, end) +
                                ", where only zeros stand: what they hold is not seen");
                    break;
                }
            break;
        case RecordsEnd::Short:
            faults_.Add("a record of " + std::to_string(sec[end]) + " bytes, fewer than 34, at " + At(lsn, end));
            break;
        case RecordsEnd::PastLimit:
            faults_.Add("a record that runs past " +
                        std::string(limit < kSector ? "the directory's size" : "its sector's end") + " at " +
                        At(lsn, end));
            break;
        case RecordsEnd::LongName:
            faults_.Add("a record whose name is longer than the record at " + At(lsn, end));
            break;
        }
        if (end == 0 && sec[0] == 0)
            faults_.Add(Sector(lsn) + " holds no record (zeros, as a rescue leaves what it could not read)");
    }

    void Record(const iso9660_dir_t* rec, uint32_t nameLength, bool dotPlace, uint32_t lsn, uint32_t off) {
        const char* id = &rec->filename.str[1];
        const uint8_t flags = rec->file_flags;
        char dosName[kIsoDosNameRoom];
        size_t dosLength = 0;
        const RecordIs is = Classify(rec, nameLength, open_ >= 0, dosName, &dosLength);
        if (is == RecordIs::Dot) {   // "." and ".."
            // The root's "." tells whether the disc has Rock Ridge.
            if (dir_ == 0 && records_ == 0 && id[0] == 0) iso_.names.RootDot((const uint8_t*)rec);
            if (dotPlace && records_ == (uint32_t)id[0]) disc_.NodeAt(dir_).dots |= (uint8_t)(1u << id[0]);
            else faults_.Add(std::string(id[0] == 0 ? "a \".\"" : "a \"..\"") +
                             " record out of its place at " + At(lsn, off));
            return;
        }
        if (records_ < 2 && disc_.Nodes()[dir_].dots != 3 && !dotsMissed_) {
            dotsMissed_ = true;
            faults_.Add(std::string("its records do not begin with \".\" and \"..\" (") + Sector(lsn) + ")");
        }
        const Extent piece = {(uint32_t)from_733(rec->extent), (uint32_t)from_733(rec->size)};
        switch (is) {
        case RecordIs::Further: {
            DiscNode& n = disc_.NodeAt(open_);
            openTotal_ += piece.bytes;
            n.size = openTotal_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)openTotal_;
            iso_.more[open_].push_back(piece);
            CheckData(open_, piece);
            if (!(flags & ISO_MULTIEXTENT)) CloseMultiExtent();
            return;
        }
        case RecordIs::Associated: return;
        case RecordIs::NoDosName: faults_.Add("a record whose name DOS cannot show at " + At(lsn, off)); return;
        case RecordIs::Unpathable:
            faults_.Add("a name that no DOS path can carry (it holds \\ or /) at " + At(lsn, off));
            return;
        case RecordIs::Dot:
        case RecordIs::Entry: break;
        }
        const bool isDir = (flags & ISO_DIRECTORY) != 0;
        uint8_t attr = isDir ? kAttrDirectory : kAttrReadOnly;
        if (flags & ISO_EXISTENCE) attr |= kAttrHidden;
        std::string name(dosName, dosLength);
        int32_t earlier = -1;
        const int32_t id32 = disc_.AddNode(dir_, std::move(name), attr, &earlier);
        DiscNode& n = disc_.NodeAt(id32);
        n.size = isDir ? 0 : piece.bytes;
        n.listed = !isDir;
        n.time = RecordTime(rec->recording_time);
        n.date = RecordDate(rec->recording_time);
        iso_.Of(id32) = piece;
        iso_.names.Keep(id32, (const uint8_t*)rec);
        if (isDir) iso_.unlistedBytes += iso_.Clamped(piece.bytes);
        else CheckData(id32, piece);
        // Of two records whose DOS names are the same, DOS finds the first:
        // no DOS name reaches the later one.
        if (earlier >= 0)
            Shadowed(id32, earlier, "its DOS name is that of an earlier entry of its directory, which opens instead");
        // A directory whose name begins with a dot is taken for "." or ".."
        // by a walk of DOS's listing: nothing below it is ever reached.
        else if (isDir && dosName[0] == '.')
            Shadowed(id32, -1, "its DOS name begins with a dot, which a walk takes for \".\" or \"..\"");
        if (!isDir && (flags & ISO_MULTIEXTENT)) {
            open_ = id32;
            openTotal_ = piece.bytes;
        }
    }

    // No DOS name reaches entry node: the one it opens instead (-1: none), and why.
    void Shadowed(int32_t node, int32_t opens, const char* why) {
        DiscNote shadowed{DiscNoteKind::Shadowed, node};
        shadowed.opens = opens;
        shadowed.detail = why;
        disc_.Note(std::move(shadowed));
    }

    void CloseMultiExtent() {
        if (openTotal_ > 0xFFFFFFFFu) {
            DiscNote big{DiscNoteKind::Oversized, open_};
            big.bytes = openTotal_;
            disc_.Note(std::move(big));
        }
        open_ = -1;
    }

    // A file's data past the disc's end cannot be read: named now, so that a
    // run that reads nothing (level 0) says so too.
    void CheckData(int32_t file, const Extent& piece) {
        if (piece.bytes == 0) return;
        const uint32_t sectors = (uint32_t)SectorsOf(piece.bytes);
        if (iso_.SectorsFrom(piece.lsn, sectors) < sectors)
            disc_.Note(DiscNoteKind::Unreadable, file, EIO,
                       "its data (" + Sector(piece.lsn) + ", " + std::to_string(sectors) +
                           " sectors) run past the disc's end");
    }

    IsoDisc& disc_;
    IsoImage& iso_;
    const int32_t dir_;
    std::unique_ptr<uint8_t[]> data_;
    Faults faults_, unreadable_;
    uint32_t records_ = 0;       // records met so far, the dots included
    bool dotsMissed_ = false;
    int32_t open_ = -1;          // a multi-extent file whose further records come next
    uint64_t openTotal_ = 0;
};

namespace {

// The directory records of the extent at that the listing would make
// directories of (Lister::Record's rules), into *dirs, making nothing of
// them: false when not all of its sectors could be read.
bool SurveyDirectory(IsoImage& iso, const Extent& at, std::vector<Extent>* dirs) {
    bool further = false;   // a multi-extent file's further records come next
    return IsoDirectoryRecords(iso.sectors.get(), iso.sectorCount, at.lsn, at.bytes,
                               [&](const iso9660_dir_t* rec, uint32_t nameLength) {
        char dosName[kIsoDosNameRoom];
        size_t dosLength = 0;
        const uint8_t flags = rec->file_flags;
        switch (Classify(rec, nameLength, further, dosName, &dosLength)) {
        case RecordIs::Further: further = (flags & ISO_MULTIEXTENT) != 0; return;
        case RecordIs::Entry:
            if (flags & ISO_DIRECTORY) dirs->push_back(Extent{(uint32_t)from_733(rec->extent), (uint32_t)from_733(rec->size)});
            else further = (flags & ISO_MULTIEXTENT) != 0;
            return;
        default: return;
        }
    });
}

// The path table against the tree (IsoDisc::CheckWhole): every directory it
// names whose first sector no directory record of the tree gives is noted
// (Unreached). The records are the tree's as the listing met them, and,
// beneath directories not listed, as SurveyDirectory reads them, each such
// directory once and only while a directory of the table is still not met:
// first those the table names as the parent of one not met, then any other.
// What lies beneath a directory that could not be read whole is not judged.
}  // namespace

class IsoDisc::Witness {
public:
    Witness(IsoDisc& disc, IsoImage& iso, const PathTable& table)
        : disc_(disc), iso_(iso), dirs_(table.dirs), type_(table.type), missing_(table.dirs.size(), true),
          left_(table.dirs.size()) {}

    void Run() {
        for (size_t i = 0; i < dirs_.size(); ++i) {
            at_.emplace(dirs_[i].lsn, i);
            if (i > 0) ++below_[ParentLsn(i)];
        }
        Reach(iso_.Of(0).lsn);   // the volume descriptor's root record
        const std::vector<DiscNode>& nodes = disc_.Nodes();
        for (size_t n = 0; n < nodes.size(); ++n) {
            if (!nodes[n].IsDir()) continue;
            const Extent e = iso_.Of((int32_t)n);
            Reach(e.lsn);
            if (!nodes[n].listed) Unread(e);
        }
        uint32_t lsn;
        while (left_ > 0 && Next(&lsn)) {
            std::vector<Extent> found;
            const Extent at = {lsn, unread_[lsn]};
            unread_.erase(lsn);
            read_.insert(lsn);
            if (!SurveyDirectory(iso_, at, &found)) partial_.insert(lsn);
            if (iso_.DiscGone()) return;
            for (const Extent& e : found) {
                Reach(e.lsn);
                Unread(e);
            }
        }
        NoteUnreached();
    }

private:
    uint32_t ParentLsn(size_t i) const { return dirs_[dirs_[i].parent].lsn; }

    // A directory record gives sector lsn: the table's directories there are met.
    void Reach(uint32_t lsn) {
        if (!reached_.insert(lsn).second) return;
        const auto there = at_.equal_range(lsn);
        for (auto e = there.first; e != there.second; ++e) {
            if (!missing_[e->second]) continue;
            missing_[e->second] = false;
            --left_;
            if (e->second > 0) --below_[ParentLsn(e->second)];
        }
    }

    // A directory whose records are not known yet, unless its extent
    // cannot be one (the listing names that where it lists it).
    void Unread(const Extent& e) {
        if (e.bytes == 0 || e.lsn < kFirstDataSector || iso_.listedAt.count(e.lsn) || read_.count(e.lsn) ||
            !unread_.emplace(e.lsn, e.bytes).second)
            return;
        if (below_.count(e.lsn)) wanted_.push_back(e.lsn);
    }

    // The next directory to read: one the table names as the parent of a
    // directory not met, or else the first of the others.
    bool Next(uint32_t* lsn) {
        while (!wanted_.empty()) {
            *lsn = wanted_.back();
            wanted_.pop_back();
            if (unread_.count(*lsn) && below_[*lsn] > 0) return true;
        }
        if (unread_.empty()) return false;
        *lsn = unread_.begin()->first;
        return true;
    }

    void NoteUnreached() {
        const std::string table = std::string("the type-") + type_ + " path table";
        std::vector<char> unjudged(dirs_.size(), 0);
        std::vector<int32_t> node(dirs_.size(), -1);
        node[0] = 0;
        for (size_t i = 1; i < dirs_.size(); ++i) {
            const uint32_t p = dirs_[i].parent;
            unjudged[i] = unjudged[p] || partial_.count(dirs_[p].lsn);
            node[i] = NodeNamed(node[p], dirs_[i].name);
        }
        for (size_t i = 0; i < dirs_.size(); ++i) {
            if (!missing_[i] || unjudged[i]) continue;
            const std::string where = Sector(dirs_[i].lsn);
            const std::string words =
                i == 0 ? table + " places the root at " + where + ", and the volume descriptor's root record gives " +
                             Sector(iso_.Of(0).lsn) + ": what the root holds there is not seen"
                       : table + " names it at " + where +
                             ", where no directory record of the tree leads: nothing in it is seen";
            DiscNote unreached{DiscNoteKind::Unreached, node[i]};
            unreached.detail = words;
            unreached.path = PathTablePath(dirs_, i);
            unreached.firstSector = dirs_[i].lsn;
            disc_.Note(std::move(unreached));
        }
    }

    // The entry of parent (a directory listed) whose DOS name is name's; -1
    // when none.
    int32_t NodeNamed(int32_t parent, const std::string& name) {
        if (parent < 0 || !disc_.Nodes()[parent].IsDir() || !disc_.Nodes()[parent].listed) return -1;
        const std::string dos = IsoDosName(name.data(), name.size());
        return dos.empty() ? -1 : disc_.ChildNamed(parent, dos);
    }

    IsoDisc& disc_;
    IsoImage& iso_;
    const std::vector<PathTableDir>& dirs_;
    const char type_;
    std::vector<bool> missing_;                           // per directory of the table: not met yet
    size_t left_;                                         // how many
    std::unordered_multimap<uint32_t, size_t> at_;        // the table's directories by their first sector
    std::unordered_map<uint32_t, uint32_t> below_;        // a sector: the directories not met whose parent's it is
    std::unordered_set<uint32_t> reached_;                // sectors a directory record gives
    std::map<uint32_t, uint32_t> unread_;                 // directories of the tree not read: first sector, bytes
    std::unordered_set<uint32_t> read_, partial_;         // those read since; those not read whole
    std::vector<uint32_t> wanted_;                        // of them, parents of directories not met
};

IsoDisc::IsoDisc(IsoVolume&& volume) : image_(new IsoImage), inputs_(std::move(volume.inputs)) {
    IsoImage& iso = *image_;
    iso.sector.resize(kSector);
    if (volume.state != IsoVolume::State::Volume) {
        LoseDisc(volume.error, volume.why.empty() ? "no disc in the drive" : volume.why);
        return;
    }
    iso.sectors = std::move(volume.sectors);
    iso.sectorCount = volume.sectorCount;
    iso.descriptorsAt = volume.descriptorsAt;
    const iso9660_pvd_t& pvd = volume.pvd;
    const std::string label = IsoVolumeLabel(pvd);
    if (!label.empty()) SetLabel(label);
    Extent& root = iso.Of(0);
    root.lsn = (uint32_t)from_733(pvd.root_directory_record.extent);
    root.bytes = (uint32_t)from_733(pvd.root_directory_record.size);
    iso.unlistedBytes = iso.Clamped(root.bytes);
    const uint32_t tableBytes = (uint32_t)from_733(pvd.path_table_size);
    iso.pathTables.push_back(Extent{(uint32_t)from_731(pvd.type_l_path_table), tableBytes});
    iso.pathTables.push_back(Extent{(uint32_t)from_732(pvd.type_m_path_table), tableBytes});
    DiscNode& rootEntry = NodeAt(0);
    rootEntry.listed = false;   // listed when the program first looks into it
    const iso9660_dtime_t& t = pvd.root_directory_record.recording_time;
    rootEntry.time = RecordTime(t);
    rootEntry.date = RecordDate(t);
    if (!volume.session.empty()) Note(DiscNoteKind::Session, 0, 0, volume.session);
    if (!volume.otherTracks.empty()) {
        DiscNote tracks{DiscNoteKind::Tracks, 0};
        tracks.detail = volume.otherTracks;
        tracks.sectors = volume.otherSectors;
        Note(std::move(tracks));
    }
}

IsoDisc::~IsoDisc() = default;

std::vector<DiscExtent> IsoDisc::Extents(int32_t node) const {
    std::vector<DiscExtent> out;
    if (node < 0 || (size_t)node >= image_->extent.size()) return out;
    const auto add = [&](const Extent& e) {
        if (e.bytes) out.push_back(DiscExtent{e.lsn, e.bytes});
    };
    add(image_->extent[(size_t)node]);
    const auto more = image_->more.find(node);
    if (more != image_->more.end())
        for (const Extent& e : more->second) add(e);
    return out;
}

uint64_t IsoDisc::SectorCount() const { return image_->sectorCount; }

bool IsoDisc::ReadSectors(uint32_t lsn, uint32_t count, uint8_t* dst) {
    return image_->SectorsFrom(lsn, count) == count && image_->Read(lsn, count, dst);
}

std::vector<DiscInputFile> IsoDisc::InputFiles() const { return inputs_; }

// The descriptors are read again from the served session's sector 16 on
// (the disc's, for a disc of one session), up to the terminator
// (type 255), the first sector that cannot be read or holds no descriptor,
// or a bound that no real disc's set comes near.
std::vector<DiscExtent> IsoDisc::VolumeExtents() const {
    IsoImage& iso = *image_;
    std::vector<DiscExtent> out;
    if (!iso.sectors) return out;
    const uint32_t first = iso.descriptorsAt, kMost = 64;
    uint32_t count = 0;
    while (count < kMost && iso.SectorsFrom(first + count, 1) == 1 &&
           iso.Read(first + count, 1, iso.sector.data()) &&
           memcmp(iso.sector.data() + 1, ISO_STANDARD_ID, sizeof ISO_STANDARD_ID - 1) == 0) {
        ++count;
        if (iso.sector[0] == ISO_VD_END) break;
    }
    if (count) out.push_back(DiscExtent{first, count * kSector});
    for (const Extent& t : iso.pathTables)
        if (t.bytes && iso.SectorsFrom(t.lsn, 1) == 1) out.push_back(DiscExtent{t.lsn, t.bytes});
    return out;
}

std::vector<std::pair<uint64_t, uint64_t>> IsoDisc::UnrescuedRuns() const {
    return image_->sectors ? image_->sectors->UnrescuedRuns() : std::vector<std::pair<uint64_t, uint64_t>>();
}

// Once: the path table read, and what is wrong with it noted; the
// directories it names that no record reaches noted (Witness).
void IsoDisc::CheckWhole() {
    IsoImage& iso = *image_;
    if (iso.checked || !iso.sectors || !Ready()) return;
    iso.checked = true;
    const PathTable table =
        ReadPathTable(*iso.sectors, iso.sectorCount, iso.pathTables[0].lsn, iso.pathTables[1].lsn, iso.pathTables[0].bytes);
    if (iso.DiscGone()) {
        Gone();
        return;
    }
    if (!table.fault.empty()) Note(DiscNoteKind::PathTable, 0, table.unreadable ? EIO : 0, table.fault);
    if (table.dirs.empty()) return;
    Witness(*this, iso, table).Run();
    if (iso.DiscGone()) Gone();
}

DiscOwnNames IsoDisc::OwnNames(bool rootOnly) {
    IsoImage& iso = *image_;
    if (!iso.sectors || !Ready()) return DiscOwnNames();
    DiscOwnNames names = IsoOwnNames(*this, *this, iso.names, iso.sectors.get(), iso.descriptorsAt, rootOnly);
    if (iso.DiscGone()) Gone();
    return names;
}

void IsoDisc::List(int32_t dir) {
    Lister(*this, *image_, dir).List();
}

// A directory whose listing met a drive without its disc is answered as a
// drive without one; any other that lists nothing answers no more files.
DiscAnswer IsoDisc::ListFailure(int32_t, int error) {
    return error == ENOMEDIUM ? Gone() : DiscError(kDosNoMoreFiles);
}

DiscAnswer IsoDisc::Gone() {
    LoseDisc(ENOMEDIUM, "the disc was taken out of the drive during the run");
    return DiscCritical(kCritNotReady);
}

// A read of count sectors from lsn failed: 21, as a drive answers a bad
// sector, the first of them that cannot be read named on the file for the
// report; or, when the drive's disc has gone, what a drive without one answers.
DiscAnswer IsoDisc::ReadFault(int32_t node, uint32_t lsn, uint32_t count) {
    IsoImage& iso = *image_;
    if (iso.DiscGone()) return Gone();
    uint32_t bad = lsn;
    for (uint32_t s = lsn; count > 1 && s < lsn + count; ++s)
        if (!iso.Read(s, 1, iso.sector.data())) {
            bad = s;
            break;
        }
    // A sound sector of video or audio (Mode 2 form 2): the read fails as
    // a drive's does, but nothing of the disc is damaged, and no map marks
    // it failed.
    if (iso.sectors && iso.sectors->HoldsNoDosData(bad)) {
        Note(DiscNoteKind::NoDosData, node, 0,
             Sector(bad) + " holds Mode 2 form 2 data (video or audio), which no DOS read of 2,048-byte sectors gives");
        return DiscError(kDosUnreadable);
    }
    readFailures_.push_back(DiscReadFailure{node, bad});
    Note(DiscNoteKind::Unreadable, node, EIO,
         iso.sectors ? iso.sectors->CannotRead(bad) : Sector(bad) + " cannot be read");
    return DiscError(kDosUnreadable);
}

DiscAnswer IsoDisc::ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) {
    IsoImage& iso = *image_;
    auto further = iso.more.find(node);
    const size_t pieces = 1 + (further == iso.more.end() ? 0 : further->second.size());
    uint64_t skip = pos;
    for (size_t k = 0; k < pieces && count > 0; ++k) {
        const Extent& e = k == 0 ? iso.Of(node) : further->second[k - 1];
        if (skip >= e.bytes) {
            skip -= e.bytes;
            continue;
        }
        const uint64_t at = (uint64_t)e.lsn * kSector + skip;
        const uint32_t take = (uint32_t)std::min<uint64_t>(count, e.bytes - skip);
        skip = 0;
        // The piece of the extent at once, straight into the caller's bytes.
        if (!iso.sectors || !iso.sectors->ReadBytes(at, take, dst)) {
            const uint32_t first = (uint32_t)(at / kSector);
            return ReadFault(node, first, (uint32_t)(SectorsOf(at + take) - first));
        }
        dst += take;
        count -= take;
    }
    return DiscDone();
}

namespace {

// OpenIsoDisc and OpenIsoDeviceDisc: the disc opened (input_open.h), and
// its mapfile (empty: none).
std::unique_ptr<IsoDisc> Serve(InputOpen&& disc, const std::string& mapfile, const std::shared_ptr<DriveCalls>& calls,
                               std::string* error) {
    const std::string path = disc.file.path;
    Mapfile map;
    DiscInputFile mapInput;
    if (!mapfile.empty() && !LoadMapfile(mapfile, &map, error, &mapInput)) {
        *error = "mapfile " + *error;
        return nullptr;
    }
    IsoVolume volume = OpenIsoVolume(std::move(disc), mapfile.empty() ? nullptr : &map, calls);
    switch (volume.state) {
    case IsoVolume::State::Failed:
        *error = "cannot read " + path + ": " + strerror(volume.error);
        return nullptr;
    case IsoVolume::State::NoVolume:
        *error = path + (volume.why.empty() ? " holds no ISO 9660 volume" : " " + volume.why);
        return nullptr;
    case IsoVolume::State::Volume:
    case IsoVolume::State::NoDisc:
        break;
    }
    mapInput.role = DiscInputRole::Mapfile;
    if (!mapfile.empty()) volume.inputs.push_back(mapInput);
    return std::unique_ptr<IsoDisc>(new IsoDisc(std::move(volume)));
}

}  // namespace

std::unique_ptr<IsoDisc> OpenIsoDisc(const std::string& path, const std::string& mapfile,
                                     std::string* error) {
    InputOpen disc = OpenInput(path, InputKind::FileOrDevice);
    if (disc.fd < 0 && disc.error == ENOMEDIUM) {
        // A drive that will not open without its medium (a card reader):
        // a drive without a disc.
        IsoVolume none;
        none.state = IsoVolume::State::NoDisc;
        none.error = ENOMEDIUM;
        none.why = "no disc in the drive";
        return std::unique_ptr<IsoDisc>(new IsoDisc(std::move(none)));
    }
    if (disc.fd < 0) {
        *error = disc.error ? "cannot read " + path + ": " + strerror(disc.error) : path + " " + disc.why;
        return nullptr;
    }
    if (disc.device && !mapfile.empty()) {
        *error = "a mapfile goes with an image file, not with " + path;
        return nullptr;
    }
    return Serve(std::move(disc), mapfile, KernelDriveCalls(), error);
}

std::unique_ptr<IsoDisc> OpenIsoDeviceDisc(const std::string& path, std::shared_ptr<DriveCalls> calls,
                                           std::string* error) {
    InputOpen drive;
    drive.file.path = path;
    drive.device = true;
    return Serve(std::move(drive), "", calls, error);
}
