// The names an ISO 9660 disc gives its files itself (see iso_own_names.h).
#include "platform/discs/iso9660/iso_own_names.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "platform/discs/text/ascii_case.h"
#include "platform/discs/iso9660/iso_identifiers.h"
#include "platform/discs/iso9660/iso_records.h"
#include "platform/discs/sectors/sector_size.h"

namespace {


// IsoNameStore::Kept's marks.
const uint8_t kKept = 1, kRrKnown = 2, kMoved = 4, kPlaceholder = 8, kNotRegular = 16, kContinued = 32;

// Continuation areas followed for one record, and the most bytes of one:
// far beyond what a writer needs, a bound for a disc that loops.
const int kMostContinuations = 16;
const uint32_t kMostContinuationBytes = 8 * kSector;
// The deepest a path is followed: a bound for a disc whose directories
// nest without end, far below what a path on a real disc reaches.
const int kDeepestPath = 1024;

// A sector of continuation areas, read once for the disc (several
// records' areas share one): its bytes, or none when it cannot be read.
const std::string& ContinuationSector(IsoNameStore& store, SectorReader* sectors, uint32_t lsn) {
    auto found = store.continuationSectors.find(lsn);
    if (found != store.continuationSectors.end()) return found->second;
    std::string bytes(kSector, '\0');
    if (!sectors || !sectors->Read(lsn, 1, (uint8_t*)&bytes[0])) bytes.clear();
    return store.continuationSectors.emplace(lsn, std::move(bytes)).first->second;
}

// The fields' continuation areas read into them (CE after CE): false when
// one cannot be read, or they go on past the bound.
bool FollowContinuations(SuspFields& f, IsoNameStore& store, SectorReader* sectors, uint64_t sectorCount) {
    std::string area;
    for (int hop = 0; f.continued; ++hop) {
        if (hop == kMostContinuations || f.ceLength == 0 || f.ceLength > kMostContinuationBytes) return false;
        const uint64_t start = (uint64_t)f.ceLsn * kSector + f.ceOffset;
        const uint64_t first = start / kSector, last = (start + f.ceLength - 1) / kSector;
        if (last > 0xFFFFFFFFu || (sectorCount && last >= sectorCount)) return false;
        area.clear();
        for (uint64_t s = first; s <= last; ++s) {
            const std::string& sector = ContinuationSector(store, sectors, (uint32_t)s);
            if (sector.empty()) return false;
            area += sector;
        }
        ReadSuspEntries((const uint8_t*)area.data() + start % kSector, f.ceLength, &f);
    }
    return true;
}

// What a record's Rock Ridge fields (read whole, or not: whole false)
// make of its names: an entry without NM is named by its identifier.
void PutRockRidge(const SuspFields& f, bool whole, IsoRecordNames* n) {
    n->moved = f.relocated;
    n->placeholder = f.childLink;
    n->childLink = f.childLinkLsn;
    n->notRegular = f.NotRegular();
    n->rrKnown = whole && (f.NameWhole() || !f.nameSeen);
    n->rr = !n->rrKnown ? std::string() : f.nameSeen ? f.name : IsoNameWithoutVersion(n->iso.data(), n->iso.size());
}

// The record's names (rec, nameLength: as IsoSectorRecords gives it; skip:
// SP's, -1 for none), its continuation areas read.
IsoRecordNames RecordNames(const iso9660_dir_t* rec, uint32_t nameLength, int skip, IsoNameStore& store,
                           SectorReader* sectors, uint64_t sectorCount) {
    IsoRecordNames n;
    n.dir = (rec->file_flags & ISO_DIRECTORY) != 0;
    n.lsn = (uint32_t)from_733(rec->extent);
    n.bytes = (uint32_t)from_733(rec->size);
    n.iso.assign(&rec->filename.str[1], nameLength);
    if (skip < 0) return n;
    const uint8_t* bytes = (const uint8_t*)rec;
    SuspFields f;
    size_t at, length;
    SystemUseArea(bytes, skip, &at, &length);
    ReadSuspEntries(bytes + at, length, &f);
    PutRockRidge(f, FollowContinuations(f, store, sectors, sectorCount), &n);
    return n;
}

// What a directory's records hold beyond "." and "..", an associated
// record and a file's further extents: the entries, in order. *root: the
// root's "." record is handed to the store (a root the program never
// listed).
std::vector<IsoRecordNames> ReadDirectory(IsoNameStore& store, bool joliet, bool root, SectorReader* sectors,
                                          uint64_t sectorCount, DiscExtent at) {
    std::vector<IsoRecordNames> out;
    bool further = false;
    IsoDirectoryRecords(sectors, sectorCount, at.lsn, at.bytes, [&](const iso9660_dir_t* rec, uint32_t nameLength) {
        const uint8_t flags = rec->file_flags;
        const char* id = &rec->filename.str[1];
        if (nameLength == 1 && (id[0] == 0 || id[0] == 1)) {
            if (root && !joliet && id[0] == 0) store.RootDot((const uint8_t*)rec);
            return;
        }
        // As the lister takes them: a record after one that says more
        // extents follow is that file's; an associated one opens none.
        if (further) {
            further = (flags & ISO_MULTIEXTENT) != 0;
            return;
        }
        if (flags & ISO_ASSOCIATED) return;
        further = !(flags & ISO_DIRECTORY) && (flags & ISO_MULTIEXTENT);
        IsoRecordNames n = RecordNames(rec, nameLength, joliet ? -1 : store.skip, store, sectors, sectorCount);
        if (joliet) n.iso = JolietName((const uint8_t*)id, nameLength);
        out.push_back(std::move(n));
    });
    return out;
}

// The Joliet tree's root, from the supplementary volume descriptor of the
// set beginning at first (the primary one, which the volume was opened
// by); false when there is none.
bool FindJolietRoot(SectorReader* sectors, uint64_t sectorCount, uint32_t first, DiscExtent* root) {
    const uint32_t kMostDescriptors = 64;
    std::vector<uint8_t> sector(kSector);
    for (uint32_t s = first + 1; s < first + kMostDescriptors; ++s) {
        if (!sectors || (sectorCount && s >= sectorCount) || !sectors->Read(s, 1, sector.data())) return false;
        if (memcmp(sector.data() + 1, "CD001", 5) != 0 || sector[0] == 255) return false;
        if (!IsJolietDescriptor(sector.data())) continue;
        const iso9660_dir_t* rec = (const iso9660_dir_t*)(sector.data() + 156);
        root->lsn = (uint32_t)from_733(rec->extent);
        root->bytes = (uint32_t)from_733(rec->size);
        return root->bytes > 0;
    }
    return false;
}

// Keeps names (read for entry node) in k, compactly in the store.
void KeepNames(IsoNameStore& store, IsoNameStore::Kept& k, int32_t node, const IsoRecordNames& n) {
    k.at = (uint32_t)store.text.size();
    k.rrLength = 0;
    k.isoLength = (uint8_t)n.iso.size();
    store.text.append(n.iso);
    k.marks = kKept;
    if (n.rrKnown && n.rr.size() <= 0xFFFF) {
        k.marks |= kRrKnown;
        k.rrLength = (uint16_t)n.rr.size();
        store.text.append(n.rr);
    }
    if (n.moved) k.marks |= kMoved;
    if (n.notRegular) k.marks |= kNotRegular;
    if (n.placeholder) {
        k.marks |= kPlaceholder;
        store.childLinks[node] = n.childLink;
    }
}

// One call's reading: the primary tree as items (the program's entries
// and the records of directories it did not list), the tree as Rock Ridge
// places it, and the names of each form.
class Reading {
public:
    Reading(const DiscSource& disc, const SectorDisc& layout, IsoNameStore& store, SectorReader* sectors,
            uint32_t descriptorsAt)
        : disc_(disc), layout_(layout), store_(store), sectors_(sectors), sectorCount_(layout.SectorCount()),
          descriptorsAt_(descriptorsAt) {}

    DiscOwnNames Names(bool rootOnly) {
        DiscOwnNames out;
        out.given = true;
        const std::vector<DiscExtent> root = layout_.Extents(0);
        if (root.empty()) return out;
        Item r;
        r.node = 0;
        r.names.dir = true;
        r.names.lsn = root[0].lsn;
        r.names.bytes = root[0].bytes;
        items_.push_back(r);
        Expand(0, true);
        if (!rootOnly) ExpandAll();
        rockRidge_ = store_.skip >= 0;
        PlaceMoved();
        if (rockRidge_) NameTrueTree(0, std::string(), 0, out);
        NameJoliet(rootOnly, out);
        NameIso(0, std::string(), 0, out);
        for (const Item& it : items_)
            if (it.node >= 0 && !IsFile(it) && !it.names.dir) out.notFiles.push_back(it.node);
        return out;
    }

private:
    struct Item {
        int32_t node = -1;
        IsoRecordNames names;
        std::vector<uint32_t> children;   // a directory's, as its records stand
        bool expanded = false;
        // The tree as Rock Ridge places it: the directory the item is in
        // there (-1: none reached), and the item whose name it has there
        // (its placeholder's, for a moved directory).
        int64_t trueParent = -1;
        uint32_t nameFrom = 0;   // the root's own
        std::vector<uint32_t> trueChildren;
    };

    bool IsFile(const Item& it) const {
        return !it.names.dir && !(rockRidge_ && (it.names.placeholder || it.names.notRegular));
    }

    // The names the store has of entry node, its continuation areas read
    // on first use.
    IsoRecordNames EntryNames(int32_t node) {
        const DiscNode& n = disc_.Nodes()[(size_t)node];
        IsoRecordNames out;
        out.dir = n.IsDir();
        const std::vector<DiscExtent> e = layout_.Extents(node);
        if (!e.empty()) {
            out.lsn = e[0].lsn;
            out.bytes = e[0].bytes;
        }
        const bool known = (size_t)node < store_.kept.size() && (store_.kept[(size_t)node].marks & kKept);
        if (!known) {
            out.iso = n.name;
            return out;
        }
        IsoNameStore::Kept& k = store_.kept[(size_t)node];
        out.iso.assign(store_.text, k.at, k.isoLength);
        if (k.marks & kContinued) {
            // Read once: the names then kept as any other entry's.
            SuspFields f = std::move(store_.continued[node]);
            store_.continued.erase(node);
            IsoRecordNames read;
            read.iso = out.iso;
            PutRockRidge(f, FollowContinuations(f, store_, sectors_, sectorCount_), &read);
            KeepNames(store_, k, node, read);
        }
        out.rrKnown = (k.marks & kRrKnown) != 0;
        if (out.rrKnown) out.rr.assign(store_.text, k.at + k.isoLength, k.rrLength);
        out.moved = (k.marks & kMoved) != 0;
        out.placeholder = (k.marks & kPlaceholder) != 0;
        out.notRegular = (k.marks & kNotRegular) != 0;
        if (out.placeholder) out.childLink = store_.childLinks[node];
        return out;
    }

    // A directory's children: the program's entries where it listed it,
    // else its records (read once for the disc).
    void Expand(uint32_t i, bool root) {
        items_[i].expanded = true;
        const int32_t node = items_[i].node;
        if (node >= 0 && disc_.Nodes()[(size_t)node].listed) {
            for (const int32_t c : disc_.Nodes()[(size_t)node].children) {
                Item child;
                child.node = c;
                child.names = EntryNames(c);
                Add(i, std::move(child));
            }
            return;
        }
        const DiscExtent at{items_[i].names.lsn, items_[i].names.bytes};
        auto found = store_.primaryDirs.find(at.lsn);
        if (found == store_.primaryDirs.end())
            found = store_.primaryDirs
                        .emplace(at.lsn, ReadDirectory(store_, false, root, sectors_, sectorCount_, at))
                        .first;
        for (const IsoRecordNames& n : found->second) {
            Item child;
            child.names = n;
            Add(i, std::move(child));
        }
    }

    void Add(uint32_t parent, Item&& child) {
        child.nameFrom = (uint32_t)items_.size();
        items_.push_back(std::move(child));
        items_[parent].children.push_back((uint32_t)(items_.size() - 1));
    }

    // Every directory beneath the root, each extent once (a second one of
    // the same extent is a loop, and holds nothing).
    void ExpandAll() {
        std::unordered_set<uint32_t> seen{items_[0].names.lsn};
        std::vector<uint32_t> todo(items_[0].children.rbegin(), items_[0].children.rend());
        while (!todo.empty()) {
            const uint32_t i = todo.back();
            todo.pop_back();
            if (!items_[i].names.dir || items_[i].names.bytes == 0 || !seen.insert(items_[i].names.lsn).second)
                continue;
            Expand(i, false);
            for (auto c = items_[i].children.rbegin(); c != items_[i].children.rend(); ++c) todo.push_back(*c);
        }
    }

    // The tree as Rock Ridge places it: a placeholder's directory (one
    // marked moved, else any of that extent) in the placeholder's place, no
    // longer where it lies; a placeholder whose directory is not found
    // leaves nothing. Without Rock Ridge, the tree as it stands.
    void PlaceMoved() {
        std::unordered_map<uint32_t, uint32_t> dirAt;
        std::vector<int64_t> target(items_.size(), -1);   // a placeholder's directory
        std::vector<char> placed(items_.size(), 0);
        if (rockRidge_) {
            for (uint32_t i = 1; i < items_.size(); ++i) {
                const IsoRecordNames& n = items_[i].names;
                if (!n.dir) continue;
                auto it = dirAt.find(n.lsn);
                if (it == dirAt.end()) dirAt.emplace(n.lsn, i);
                else if (n.moved && !items_[it->second].names.moved) it->second = i;
            }
            for (uint32_t i = 1; i < items_.size(); ++i) {
                if (!items_[i].names.placeholder) continue;
                const auto found = dirAt.find(items_[i].names.childLink);
                if (found == dirAt.end() || placed[found->second]) continue;
                target[i] = found->second;
                placed[found->second] = 1;
                items_[found->second].nameFrom = i;
            }
        }
        for (Item& it : items_)
            for (const uint32_t c : it.children) {
                if (rockRidge_ && items_[c].names.placeholder) {
                    if (target[c] >= 0) it.trueChildren.push_back((uint32_t)target[c]);
                } else if (!placed[c]) {
                    it.trueChildren.push_back(c);
                }
            }
        // Each reached once from the root, whatever loops the links make.
        std::vector<uint32_t> todo{0};
        std::vector<char> reached(items_.size(), 0);
        reached[0] = 1;
        while (!todo.empty()) {
            const uint32_t d = todo.back();
            todo.pop_back();
            std::vector<uint32_t> kids;
            for (const uint32_t c : items_[d].trueChildren) {
                if (reached[c]) continue;
                reached[c] = 1;
                items_[c].trueParent = d;
                kids.push_back(c);
                if (items_[c].names.dir) todo.push_back(c);
            }
            items_[d].trueChildren = std::move(kids);
        }
    }

    static std::string Joined(const std::string& dir, const std::string& name) {
        return dir.empty() ? name : dir + "/" + name;
    }

    // A name no path can carry as one component: empty, "." or "..", or
    // holding a '/' or a NUL.
    static bool Component(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos;
    }

    void Put(DiscNameForm form, const std::string& path, int32_t node, DiscOwnNames& out) {
        out.names.push_back(DiscOwnName{form, path, node});
    }

    void NameTrueTree(uint32_t d, const std::string& path, int depth, DiscOwnNames& out) {
        if (depth == kDeepestPath) return;
        for (const uint32_t c : items_[d].trueChildren) {
            const IsoRecordNames& n = items_[items_[c].nameFrom].names;
            if (!n.rrKnown || !Component(n.rr)) continue;
            const std::string p = Joined(path, n.rr);
            if (items_[c].names.dir) NameTrueTree(c, p, depth + 1, out);
            else if (IsFile(items_[c])) Put(DiscNameForm::RockRidge, p, items_[c].node, out);
        }
    }

    void NameIso(uint32_t d, const std::string& path, int depth, DiscOwnNames& out) {
        if (depth == kDeepestPath) return;
        for (const uint32_t c : items_[d].children) {
            const IsoRecordNames& n = items_[c].names;
            if (rockRidge_ && n.placeholder) continue;
            const std::string name = IsoNameWithoutVersion(n.iso.data(), n.iso.size());
            if (!Component(name)) continue;
            const std::string p = Joined(path, name);
            if (n.dir) NameIso(c, p, depth + 1, out);
            else if (IsFile(items_[c])) Put(DiscNameForm::Iso9660, p, items_[c].node, out);
        }
    }

    // --- Joliet -----------------------------------------------------------
    const std::vector<IsoRecordNames>& JolietDirectory(const DiscExtent& at) {
        auto found = store_.jolietDirs.find(at.lsn);
        if (found == store_.jolietDirs.end())
            found = store_.jolietDirs.emplace(at.lsn, ReadDirectory(store_, true, false, sectors_, sectorCount_, at)).first;
        return found->second;
    }

    void NameJoliet(bool rootOnly, DiscOwnNames& out) {
        if (!store_.jolietSought) {
            store_.jolietSought = true;
            store_.hasJoliet = FindJolietRoot(sectors_, sectorCount_, descriptorsAt_, &store_.jolietRoot);
        }
        if (!store_.hasJoliet) return;
        for (uint32_t i = 0; i < items_.size(); ++i)
            if (!items_[i].names.dir && items_[i].names.bytes) byLsn_.emplace(items_[i].names.lsn, i);
        jolietSeen_.insert(store_.jolietRoot.lsn);
        NameJolietDir(store_.jolietRoot, 0, std::string(), rootOnly, 0, out);
    }

    // A Joliet directory's files and directories, matched to those of
    // item d (-1: none), named below path.
    void NameJolietDir(DiscExtent at, int64_t d, const std::string& path, bool rootOnly, int depth,
                       DiscOwnNames& out) {
        const std::vector<IsoRecordNames>& records = JolietDirectory(at);   // the map's, never moved
        std::vector<char> used(d >= 0 ? items_[(size_t)d].trueChildren.size() : 0, 0);
        std::vector<const IsoRecordNames*> dirs;
        for (const IsoRecordNames& r : records) {
            if (r.dir) {
                dirs.push_back(&r);
                continue;
            }
            if (!Component(r.iso)) continue;
            const int64_t item = d >= 0 ? MatchFile(items_[(size_t)d].trueChildren, used, r) : -1;
            if (item >= 0 && !IsFile(items_[(size_t)item])) continue;
            Put(DiscNameForm::Joliet, Joined(path, r.iso), item >= 0 ? items_[(size_t)item].node : -1, out);
        }
        if (rootOnly || depth + 1 == kDeepestPath) return;
        // Directories by a file of data beneath them, then those left in order.
        std::vector<int64_t> match(dirs.size(), -1);
        for (size_t k = 0; k < dirs.size() && d >= 0; ++k) match[k] = MatchDirByData(*dirs[k], (uint32_t)d, used);
        for (size_t k = 0; k < dirs.size() && d >= 0; ++k)
            if (match[k] < 0) match[k] = MatchDirWithoutData(*dirs[k], (uint32_t)d, used);
        for (size_t k = 0; k < dirs.size(); ++k) {
            if (!Component(dirs[k]->iso) || dirs[k]->bytes == 0 || !jolietSeen_.insert(dirs[k]->lsn).second) continue;
            NameJolietDir(DiscExtent{dirs[k]->lsn, dirs[k]->bytes}, match[k], Joined(path, dirs[k]->iso), false,
                          depth + 1, out);
        }
    }

    // The file of kids (not used yet) of r's extent and size; for an
    // empty one with none of its extent, the first empty file left.
    int64_t MatchFile(const std::vector<uint32_t>& kids, std::vector<char>& used, const IsoRecordNames& r) {
        int64_t empty = -1;
        for (size_t j = 0; j < kids.size(); ++j) {
            const IsoRecordNames& n = items_[kids[j]].names;
            if (used[j] || n.dir || n.bytes != r.bytes) continue;
            if (n.lsn == r.lsn || (r.bytes == 0 && empty < 0)) empty = (int64_t)j;
            if (n.lsn == r.lsn) break;
        }
        if (empty < 0) return -1;
        used[(size_t)empty] = 1;
        return kids[(size_t)empty];
    }

    // The directory of d (not used yet, holding no data) most like the
    // Joliet directory j, which holds none either: by the letters and
    // digits of their names (the one's a beginning of the other's, as an
    // ISO 9660 identifier cuts a name), then by how many entries they hold,
    // then by their place.
    int64_t MatchDirWithoutData(const IsoRecordNames& j, uint32_t d, std::vector<char>& used) {
        const std::vector<uint32_t>& kids = items_[d].trueChildren;
        const std::string key = Letters(j.iso);
        const size_t entries = JolietDirectory(DiscExtent{j.lsn, j.bytes}).size();
        int best = -1;
        size_t at = 0;
        for (size_t k = 0; k < kids.size(); ++k) {
            const Item& c = items_[kids[k]];
            if (used[k] || !c.names.dir || HoldsData(kids[k])) continue;
            const std::string other = Letters(c.names.iso);
            const size_t common = std::min(key.size(), other.size());
            const int score = (key.compare(0, common, other, 0, common) == 0 ? 2 : 0) +
                              (c.trueChildren.size() == entries ? 1 : 0);
            if (score > best) {
                best = score;
                at = k;
            }
        }
        if (best < 0) return -1;
        used[at] = 1;
        return kids[at];
    }

    // A name's ASCII letters, in upper case, and digits.
    static std::string Letters(const std::string& name) {
        std::string out;
        for (const char c : name)
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += AsciiUpper(c);
        return out;
    }

    bool HoldsData(uint32_t i) {
        for (const uint32_t c : items_[i].trueChildren)
            if (items_[c].names.dir ? HoldsData(c) : items_[c].names.bytes != 0) return true;
        return false;
    }

    // The directory of d (not used yet) that holds, at any depth, a file of
    // data that the Joliet directory j holds; -1 when none does.
    int64_t MatchDirByData(const IsoRecordNames& j, uint32_t d, std::vector<char>& used) {
        std::vector<uint32_t> samples;
        Samples(DiscExtent{j.lsn, j.bytes}, samples, 0);
        const std::vector<uint32_t>& kids = items_[d].trueChildren;
        for (const uint32_t lsn : samples) {
            const auto range = byLsn_.equal_range(lsn);
            for (auto it = range.first; it != range.second; ++it) {
                int64_t up = it->second;
                while (up >= 0 && items_[(size_t)up].trueParent != (int64_t)d) up = items_[(size_t)up].trueParent;
                if (up < 0) continue;
                for (size_t k = 0; k < kids.size(); ++k)
                    if (kids[k] == (uint32_t)up && !used[k] && items_[(size_t)up].names.dir) {
                        used[k] = 1;
                        return up;
                    }
            }
        }
        return -1;
    }

    // A few first sectors of files of data beneath the Joliet directory at.
    void Samples(DiscExtent at, std::vector<uint32_t>& out, int depth) {
        const size_t kSamples = 4;
        if (depth == kDeepestPath) return;
        const std::vector<IsoRecordNames>& records = JolietDirectory(at);
        for (const IsoRecordNames& r : records)
            if (!r.dir && r.bytes && out.size() < kSamples) out.push_back(r.lsn);
        for (const IsoRecordNames& r : records)
            if (r.dir && r.bytes && r.lsn != at.lsn && out.size() < kSamples)
                Samples(DiscExtent{r.lsn, r.bytes}, out, depth + 1);
    }

    const DiscSource& disc_;
    const SectorDisc& layout_;
    IsoNameStore& store_;
    SectorReader* sectors_;
    const uint64_t sectorCount_;
    const uint32_t descriptorsAt_;
    std::vector<Item> items_;
    bool rockRidge_ = false;
    std::unordered_multimap<uint32_t, uint32_t> byLsn_;   // files of data by their first sector
    std::unordered_set<uint32_t> jolietSeen_;
};

}  // namespace

void IsoNameStore::Keep(int32_t node, const uint8_t* record) {
    if ((size_t)node >= kept.size()) kept.resize((size_t)node + 1);
    Kept& k = kept[(size_t)node];
    IsoRecordNames n;
    n.iso.assign((const char*)record + 33, record[32]);
    if (skip >= 0) {
        SuspFields f;
        size_t at, length;
        SystemUseArea(record, skip, &at, &length);
        ReadSuspEntries(record + at, length, &f);
        if (f.continued) {   // its areas read when the names are first asked for
            k.at = (uint32_t)text.size();
            k.isoLength = record[32];
            text.append(n.iso);
            k.marks = kKept | kContinued;
            continued[node] = std::move(f);
            return;
        }
        PutRockRidge(f, true, &n);
    }
    KeepNames(*this, k, node, n);
}

DiscOwnNames IsoOwnNames(const DiscSource& disc, const SectorDisc& layout, IsoNameStore& store, SectorReader* sectors,
                         uint32_t descriptorsAt, bool rootOnly) {
    return Reading(disc, layout, store, sectors, descriptorsAt).Names(rootOnly);
}
