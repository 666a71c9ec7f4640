// The facts of a disc map (see disc_map.h): the recorder's watcher, and the
// map made from what it kept and what the disc source says of its sectors.
#include "platform/linux/reports/disc_map.h"

#include <stdint.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "platform/discs/source/sector_disc.h"
#include "platform/discs/sectors/sector_size.h"

namespace {

uint64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

// A stretch of the map in one state, before overlaps are settled.
struct Span {
    uint64_t first, end;
    MapState state;
};

// The runs of spans that may overlap, each unit in the worst state of the
// spans over it (Unused where none is), neighbours of one state joined.
std::vector<MapRun> Settle(const std::vector<Span>& spans, uint64_t units) {
    struct Edge {
        uint64_t at;
        uint8_t state;
        bool opens;
    };
    std::vector<Edge> edges;
    edges.reserve(spans.size() * 2);
    for (const Span& s : spans) {
        const uint64_t end = std::min(s.end, units);
        if (s.first >= end) continue;
        edges.push_back(Edge{s.first, (uint8_t)s.state, true});
        edges.push_back(Edge{end, (uint8_t)s.state, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::vector<MapRun> runs;
    const auto add = [&runs](uint64_t first, uint64_t end, MapState state) {
        if (first >= end) return;
        if (!runs.empty() && runs.back().state == state && runs.back().end == first)
            runs.back().end = end;
        else
            runs.push_back(MapRun{first, end, state});
    };
    uint32_t open[kMapStates] = {};
    uint64_t at = 0;
    for (size_t i = 0; i < edges.size();) {
        const uint64_t here = edges[i].at;
        int worst = 0;
        for (int s = kMapStates - 1; s > 0; --s)
            if (open[s]) {
                worst = s;
                break;
            }
        add(at, here, (MapState)worst);
        at = here;
        for (; i < edges.size() && edges[i].at == here; ++i) {
            if (edges[i].opens) ++open[edges[i].state];
            else --open[edges[i].state];
        }
    }
    add(at, units, MapState::Unused);
    return runs;
}

// Bytes [from, to) of a file as spans in state: the sectors they lie in,
// through the file's extents on a disc (extents given), or units from at on
// a tree. Returns the first unit, or none (UINT64_MAX) when they lie nowhere.
uint64_t AddBytes(std::vector<Span>& spans, const std::vector<DiscExtent>* extents, uint64_t at, uint64_t from,
                  uint64_t to, MapState state) {
    if (from >= to) return UINT64_MAX;
    if (!extents) {
        spans.push_back(Span{at + from, at + to, state});
        return at + from;
    }
    uint64_t first = UINT64_MAX, skip = from, left = to - from;
    for (const DiscExtent& e : *extents) {
        if (left == 0) break;
        if (skip >= e.bytes) {
            skip -= e.bytes;
            continue;
        }
        const uint64_t take = std::min<uint64_t>(left, e.bytes - skip);
        const uint64_t begin = e.lsn + skip / kSector, end = e.lsn + SectorsOf(skip + take);
        if (first == UINT64_MAX) first = begin;
        spans.push_back(Span{begin, end, state});
        skip = 0;
        left -= take;
    }
    return first;
}

}  // namespace

const char* MapStateWords(MapState state) {
    switch (state) {
    case MapState::Unused: return "not referenced";
    case MapState::Volume: return "volume descriptors, path tables";
    case MapState::Directory: return "directories";
    case MapState::Good: return "read good";
    case MapState::Opened: return "opened only";
    case MapState::NotReached: return "not reached";
    case MapState::Unrescued: return "unrescued (mapfile)";
    case MapState::Mismatch: return "checksum mismatch";
    case MapState::Failed: return "read failed";
    }
    return "?";
}

struct MapRecorder::Drive {
    enum : uint8_t { kOpened = 1, kRead = 2, kMismatch = 4 };
    static const int kBuckets = 256;

    struct Failure {
        int32_t node;
        uint32_t pos, want;
    };

    std::vector<uint8_t> seen;        // per node: kOpened | kRead | kMismatch
    std::vector<uint32_t> firstLsn;   // per node opened: where its data begins
    std::vector<uint32_t> readTo;     // per node: the end of its furthest read
    std::vector<int32_t> order;       // the files in the order first opened
    std::vector<Failure> failures;
    uint64_t sectors = 0;             // the disc's, for the speed's buckets
    uint64_t lastNs = 0;              // the drive's latest event
    uint64_t bucketBytes[kBuckets] = {}, bucketNs[kBuckets] = {};

    uint8_t Seen(int32_t node) const {
        return node >= 0 && (size_t)node < seen.size() ? seen[(size_t)node] : 0;
    }
    void Mark(int32_t node, uint8_t flag, size_t nodes) {
        if (node < 0) return;
        if ((size_t)node >= seen.size()) {
            seen.resize(std::max(nodes, (size_t)node + 1));
            firstLsn.resize(seen.size());
            readTo.resize(seen.size());
        }
        seen[(size_t)node] |= flag;
    }
};

MapRecorder::MapRecorder(EmuPc& pc) : pc_(pc) {
    pc_.fileWatchers.push_back([this](const EmuFileEvent& e) { Watch(e); });
}

MapRecorder::~MapRecorder() = default;

void MapRecorder::Watch(const EmuFileEvent& e) {
    const int d = e.drive - 'A';
    if (d < 0 || d >= 26 || e.node < 0) return;
    DiscSource* disc = pc_.Disc(e.drive);
    if (!disc) return;
    const SectorDisc* layout = disc->Sectors();
    if (!drives_[d]) {
        drives_[d].reset(new Drive);
        drives_[d]->sectors = layout ? layout->SectorCount() : 0;
        drives_[d]->lastNs = NowNs();
    }
    Drive& drive = *drives_[d];
    switch (e.kind) {
    case EmuFileEvent::Kind::Opened:
        if (!(drive.Seen(e.node) & Drive::kOpened)) {
            drive.Mark(e.node, Drive::kOpened, disc->Nodes().size());
            drive.order.push_back(e.node);
            const std::vector<DiscExtent> extents = layout ? layout->Extents(e.node) : std::vector<DiscExtent>();
            if (!extents.empty()) drive.firstLsn[(size_t)e.node] = extents[0].lsn;
        }
        drive.lastNs = NowNs();
        break;
    case EmuFileEvent::Kind::Read: {
        drive.Mark(e.node, Drive::kRead, disc->Nodes().size());
        drive.readTo[(size_t)e.node] = std::max<uint32_t>(drive.readTo[(size_t)e.node], e.pos + e.count);
        const uint64_t now = NowNs();
        if (e.count && drive.sectors) {
            const uint64_t lsn = drive.firstLsn[(size_t)e.node] + e.pos / kSector;
            const uint64_t b = std::min<uint64_t>(lsn * Drive::kBuckets / drive.sectors, Drive::kBuckets - 1);
            drive.bucketBytes[b] += e.count;
            drive.bucketNs[b] += now - drive.lastNs;
        }
        drive.lastNs = now;
        break;
    }
    case EmuFileEvent::Kind::Failed:
        drive.failures.push_back(Drive::Failure{e.node, e.pos, e.count});
        drive.lastNs = NowNs();
        break;
    case EmuFileEvent::Kind::Closed:
        drive.lastNs = NowNs();
        break;
    }
}

void MapRecorder::MarkMismatched(char drive, int32_t node) {
    const int d = drive - 'A';
    if (d < 0 || d >= 26 || !pc_.Disc(drive)) return;
    if (!drives_[d]) {
        drives_[d].reset(new Drive);
        const SectorDisc* layout = pc_.Disc(drive)->Sectors();
        drives_[d]->sectors = layout ? layout->SectorCount() : 0;
    }
    drives_[d]->Mark(node, Drive::kMismatch, pc_.Disc(drive)->Nodes().size());
}

namespace {

using Failure = MapRecorder::Drive::Failure;

bool ByNode(const Failure& a, const Failure& b) { return a.node < b.node; }
bool ReadFailureByNode(const DiscReadFailure& a, const DiscReadFailure& b) { return a.node < b.node; }

// The map of one disc, made from what the recorder kept of its drive and
// what the disc source says of its sectors: the spans of each file and
// structure as the run left them, settled into runs.
class MapMaker {
public:
    MapMaker(DiscSource& disc, const MapRecorder::Drive& drive, DiscMap& map)
        : disc_(disc), layout_(disc.Sectors()), drive_(drive), m_(map), failures_(drive.failures),
          badAt_(layout_ ? layout_->ReadFailures() : std::vector<DiscReadFailure>()) {
        std::stable_sort(failures_.begin(), failures_.end(), ByNode);
        std::stable_sort(badAt_.begin(), badAt_.end(), ReadFailureByNode);
        spans_.reserve(disc.Nodes().size() + 16);
    }

    // A disc: what the mapfile marks unrescued, the volume's structures,
    // the directories' records and each file where its extents lie, the
    // files in sector order.
    void LayOutSectors() {
        m_.units = layout_->SectorCount();
        unrescued_ = UnrescuedOf(disc_);
        for (const auto& r : unrescued_) spans_.push_back(Span{r.first, r.second, MapState::Unrescued});
        for (const DiscExtent& e : layout_->VolumeExtents())
            spans_.push_back(Span{e.lsn, e.lsn + SectorsOf(e.bytes), MapState::Volume});
        for (size_t n = 0; n < disc_.Nodes().size(); ++n) {
            const std::vector<DiscExtent> extents = layout_->Extents((int32_t)n);
            if (disc_.Nodes()[n].IsDir())
                for (const DiscExtent& e : extents)
                    spans_.push_back(Span{e.lsn, e.lsn + SectorsOf(e.bytes), MapState::Directory});
            else
                AddFile((int32_t)n, &extents, 0);
        }
        std::stable_sort(m_.files.begin(), m_.files.end(),
                         [](const MapFile& a, const MapFile& b) { return a.at < b.at; });
    }

    // A tree: the files in test order, then those never opened, one after
    // another.
    void LayOutTree() {
        uint64_t at = 0;
        for (int32_t node : drive_.order)
            if ((size_t)node < disc_.Nodes().size() && !disc_.Nodes()[(size_t)node].IsDir())
                at += AddFile(node, nullptr, at);
        for (size_t n = 0; n < disc_.Nodes().size(); ++n)
            if (!disc_.Nodes()[n].IsDir() && !(drive_.Seen((int32_t)n) & MapRecorder::Drive::kOpened))
                at += AddFile((int32_t)n, nullptr, at);
        m_.units = at;
    }

    // The files' names and counts, the runs and the units in each state.
    void Finish() {
        for (MapFile& f : m_.files) {
            f.dosPath = disc_.PathOf(f.node);
            ++m_.filesIn[(int)f.state];
        }
        m_.runs = Settle(spans_, m_.units);
        for (const MapRun& r : m_.runs) m_.unitsIn[(int)r.state] += r.end - r.first;
    }

private:
    // A file (from unit at, on a tree) with its bytes, its failed reads and
    // what the mapfile marks of it; its length in units.
    uint64_t AddFile(int32_t node, const std::vector<DiscExtent>* extents, uint64_t at) {
        MapFile f;
        f.node = node;
        f.bytes = disc_.Nodes()[(size_t)node].size;
        f.at = at;
        uint64_t length = 0;
        if (extents) {
            for (const DiscExtent& e : *extents) length += e.bytes;
            if (!extents->empty()) f.at = (*extents)[0].lsn;
        } else {
            length = std::max<uint64_t>(f.bytes, 1);   // an empty file still has its place
        }
        AddFileBytes(f, extents, at, length);
        AddFailedReads(f, extents, at, length);
        if (extents) {
            f.gap = RescueGapOf(*extents, unrescued_);
            if (f.gap.Any()) f.state = MapState::Unrescued;
        }
        m_.files.push_back(std::move(f));
        return length;
    }

    // A file's bytes as the run left them: all mismatched, or read good as
    // far as it was read and opened only beyond, or never reached.
    void AddFileBytes(MapFile& f, const std::vector<DiscExtent>* extents, uint64_t at, uint64_t length) {
        const uint8_t seen = drive_.Seen(f.node);
        const uint64_t readTo = (size_t)f.node < drive_.readTo.size() ? drive_.readTo[(size_t)f.node] : 0;
        if (seen & MapRecorder::Drive::kMismatch) {
            f.state = MapState::Mismatch;
            AddBytes(spans_, extents, at, 0, length, f.state);
        } else if ((seen & MapRecorder::Drive::kRead) && readTo >= f.bytes) {
            f.state = MapState::Good;
            AddBytes(spans_, extents, at, 0, length, f.state);
        } else if (seen & MapRecorder::Drive::kOpened) {
            f.state = MapState::Opened;
            const uint64_t good = std::min(readTo, length);
            AddBytes(spans_, extents, at, 0, good, MapState::Good);
            AddBytes(spans_, extents, at, good, length, MapState::Opened);
        } else {
            f.state = MapState::NotReached;
            AddBytes(spans_, extents, at, 0, length, f.state);
        }
    }

    // The sectors of each failed read of a file: the one the disc found the
    // read failed on, where it says (the sectors before it read well, those
    // after it the read never reached), else all of the read's.
    void AddFailedReads(MapFile& f, const std::vector<DiscExtent>* extents, uint64_t at, uint64_t length) {
        const auto failed = std::equal_range(failures_.begin(), failures_.end(), Failure{f.node, 0, 0}, ByNode);
        const auto named =
            std::equal_range(badAt_.begin(), badAt_.end(), DiscReadFailure{f.node, 0}, ReadFailureByNode);
        for (auto it = failed.first; it != failed.second; ++it) {
            const uint64_t from = std::min<uint64_t>(it->pos, length ? length - 1 : 0);
            const uint64_t to = std::min<uint64_t>(from + std::max<uint32_t>(it->want, 1), length);
            std::vector<Span> read;
            const uint64_t first = AddBytes(read, extents, at, from, to, MapState::Failed);
            uint64_t bad = UINT64_MAX;
            for (auto b = named.first; b != named.second && bad == UINT64_MAX; ++b)
                for (const Span& r : read)
                    if (r.first <= b->lsn && b->lsn < r.end) bad = b->lsn;
            if (bad != UINT64_MAX) spans_.push_back(Span{bad, bad + 1, MapState::Failed});
            else spans_.insert(spans_.end(), read.begin(), read.end());
            if (!f.failed) f.failedAt = bad != UINT64_MAX ? bad : first == UINT64_MAX ? f.at : first;
            f.failed = true;
        }
        if (f.failed) f.state = MapState::Failed;
    }

    DiscSource& disc_;
    const SectorDisc* layout_;   // the disc's sectors; null for a tree
    const MapRecorder::Drive& drive_;
    DiscMap& m_;
    std::vector<Failure> failures_;        // each file's failed reads, by node, in the order they came
    std::vector<DiscReadFailure> badAt_;   // the sectors where the disc found its reads failed, by node
    std::vector<Span> spans_;
    SectorRuns unrescued_;
};

// The read speed along a disc of sectors, a bucket of its sectors a point:
// those with reads only.
std::vector<MapSpeed> SpeedAlong(const MapRecorder::Drive& drive, uint64_t sectors) {
    const int buckets = MapRecorder::Drive::kBuckets;
    std::vector<MapSpeed> speed;
    for (int b = 0; b < buckets; ++b) {
        if (!drive.bucketNs[b] || !drive.bucketBytes[b]) continue;
        MapSpeed s;
        s.lsn = (uint64_t)b * sectors / buckets;
        s.sectors = (uint64_t)(b + 1) * sectors / buckets - s.lsn;
        s.bytesPerSecond = (double)drive.bucketBytes[b] * 1e9 / (double)drive.bucketNs[b];
        speed.push_back(s);
    }
    return speed;
}

}  // namespace

DiscMap MapRecorder::Map(char letter) const {
    DiscMap m;
    const int d = letter - 'A';
    DiscSource* disc = d >= 0 && d < 26 ? pc_.Disc(letter) : nullptr;
    if (!disc) return m;
    static const Drive kNothing;
    const Drive& drive = drives_[d] ? *drives_[d] : kNothing;
    m.drive = letter;
    if (disc->HasLabel()) m.label = disc->VolumeLabel();
    m.tested = TestedSourceOf(*disc);
    const SectorDisc* layout = disc->Sectors();
    const uint64_t sectors = layout ? layout->SectorCount() : 0;
    m.bySectors = sectors > 0;
    MapMaker make(*disc, drive, m);
    if (m.bySectors) make.LayOutSectors();
    else make.LayOutTree();
    make.Finish();
    if (m.bySectors) m.speed = SpeedAlong(drive, sectors);
    return m;
}

char MappedDrive(const EmuPc& pc, const std::string& testedDrive) {
    if (testedDrive.size() >= 1 && testedDrive[0] >= 'A' && testedDrive[0] <= 'Z' &&
        pc.drives[testedDrive[0] - 'A'].disc)
        return testedDrive[0];
    for (int d = 0; d < 26; ++d)
        if (pc.drives[d].kind == EmuDriveKind::Cdrom && pc.drives[d].disc) return (char)('A' + d);
    return 0;
}
