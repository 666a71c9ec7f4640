// What a run found, as facts (see run_facts.h).
#include "platform/linux/facts/run_facts.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/discs/source/sector_disc.h"
#include "platform/linux/facts/counted_files.h"
#include "run/file_reading.h"
#include "run/run_state.h"

namespace {

// A run-state text without its highlight marks and the blanks around it.
std::string Plain(const Text& t) {
    std::string s;
    for (int i = 0; i < t.len; ++i)
        if (t.text[i] != 0 && t.text[i] != '\r') s += t.text[i];
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The kind of a finding the program noted (FindingKind::LeftOut, an
// untested entry, is taken apart: LeftOut below).
ReportKind KindOf(FindingKind kind) {
    switch (kind) {
    case FindingKind::ChangeDirError: return ReportKind::ChangeDir;
    case FindingKind::DirReadError: return ReportKind::List;
    case FindingKind::OpenError: return ReportKind::Open;
    case FindingKind::ReadError: return ReportKind::Read;
    case FindingKind::PathTooLong: return ReportKind::PathTooLong;
    case FindingKind::LeftOut: return ReportKind::BeyondTable;
    }
    return ReportKind::Read;
}

ReportPhase PhaseOf(FindingPhase phase) {
    switch (phase) {
    case FindingPhase::Scan: return ReportPhase::Scan;
    case FindingPhase::SpeedTest: return ReportPhase::SpeedTest;
    case FindingPhase::FileTest: return ReportPhase::FileTest;
    }
    return ReportPhase::None;
}

Text TextOf(const std::string& s) {
    Text t;
    TextClear(t);
    TextAddChars(t, s.data(), (int)s.size());
    return t;
}

std::string StringOf(const Text& t) { return std::string(t.text, t.len); }

bool LeavesTestIncomplete(const ReportUntested& u) { return LeavesIncomplete(u.kind); }

// A full DOS path's drive and node: -1 when it names nothing on a drive.
struct Place {
    char drive = 0;
    int32_t node = -1;
};

Place PlaceOf(EmuPc& pc, const std::string& dosPath) {
    Place p;
    if (dosPath.size() < 3 || dosPath[1] != ':' || dosPath[2] != '\\') return p;
    DiscSource* disc = pc.Disc(dosPath[0]);
    if (!disc) return p;
    std::string rel = dosPath.substr(3);
    while (!rel.empty() && rel.back() == '\\') rel.pop_back();
    p.drive = dosPath[0];
    p.node = disc->Find(rel);
    return p;
}

std::string FullDosPath(char drive, const DiscSource& disc, int32_t node) {
    std::string path = std::string(1, drive) + ":\\" + disc.PathOf(node);
    if (node > 0 && disc.Nodes()[node].IsDir()) path += '\\';
    return path;
}

std::string HostErrorText(DiscNoteKind kind, int error) {
    if (kind == DiscNoteKind::Open && error == ENXIO) return "not a regular file";
    if (kind == DiscNoteKind::Write && error == ENOSPC) return "written only in part: no space left";
    return strerror(error);
}

// What a note says of its node, in the host's or the disc's words.
std::string NoteReason(const DiscNote& n) {
    std::string words;
    switch (n.kind) {
    case DiscNoteKind::List: words = "cannot be listed: "; break;
    case DiscNoteKind::ListCut: words = "its listing broke off: "; break;
    case DiscNoteKind::Examine: words = "cannot be examined: "; break;
    case DiscNoteKind::Open: words = ""; break;
    case DiscNoteKind::Read: words = "read: "; break;
    default: break;
    }
    if (!n.detail.empty()) return n.detail;
    if (n.kind == DiscNoteKind::NoDisc) return "no disc in the drive";
    return words + HostErrorText(n.kind, n.error);
}

// The failure a note is when no failure of the program names its entry
// (its line the kind's words); false for a note that is none.
bool FailureOfNote(DiscNoteKind note, ReportKind* kind) {
    switch (note) {
    case DiscNoteKind::List: *kind = ReportKind::List; return true;
    case DiscNoteKind::ListCut: *kind = ReportKind::ListingCut; return true;
    case DiscNoteKind::Examine: *kind = ReportKind::Unexaminable; return true;
    case DiscNoteKind::Open: *kind = ReportKind::Open; return true;
    case DiscNoteKind::Read: *kind = ReportKind::Read; return true;
    case DiscNoteKind::Malformed:
    case DiscNoteKind::Unreached: *kind = ReportKind::Malformed; return true;
    case DiscNoteKind::Unreadable: *kind = ReportKind::Unreadable; return true;
    case DiscNoteKind::NoDisc: *kind = ReportKind::NoDisc; return true;
    case DiscNoteKind::PathTable: *kind = ReportKind::PathTable; return true;
    default: return false;
    }
}

// The directories and files at and below node, as far as they can be listed.
void CountBelow(DiscSource& disc, int32_t node, uint32_t* directories, uint32_t* files) {
    std::vector<int32_t> todo = {node};
    while (!todo.empty()) {
        const int32_t n = todo.back();
        todo.pop_back();
        if (!disc.Nodes()[n].IsDir()) {
            ++*files;
            continue;
        }
        ++*directories;
        for (int32_t c : disc.Children(n)) todo.push_back(c);
    }
}

class Gathering {
public:
    Gathering(EmuPc& pc, RunReport& r) : pc_(pc), r_(r) {}

    void Findings() {
        // What the file test showed and logged stands first, in its order;
        // what the scan and the speed test met counts where no later phase
        // named the same entry.
        for (const EmuFinding& f : pc_.findings)
            if (f.phase == FindingPhase::FileTest) named_.insert(f.path);
        for (const EmuFinding& f : pc_.findings)
            if (f.phase == FindingPhase::FileTest) AddFinding(f);
        for (const EmuFinding& f : pc_.findings) {
            if (f.phase == FindingPhase::FileTest || named_.count(f.path)) continue;
            if (f.kind == FindingKind::LeftOut) {
                LeftOut(f.path);
                continue;
            }
            named_.insert(f.path);
            AddFinding(f);
        }
    }

    void Notes(const std::string discSources[26]) {
        for (int d = 0; d < 26; ++d) {
            const char letter = (char)('A' + d);
            DiscSource* disc = pc_.Disc(letter);
            if (!disc) continue;
            // A note is taken as a copy: counting what lies below an entry
            // lists further directories, which may add notes (they are
            // taken too) and move the nodes.
            size_t k = 0;
            const auto take = [&] {
                for (; k < disc->Notes().size(); ++k) {
                    const DiscNote note = disc->Notes()[k];
                    Note(letter, *disc, note, discSources[d]);
                }
            };
            take();
            // The tested disc's structures as a whole, once the run that
            // ended normally is done with it and what lies below the
            // entries it left is counted: what that finds, too.
            SectorDisc* sectors = disc->Sectors();
            if (sectors && r_.programCode == kExitNormal && r_.drive.size() == 2 && r_.drive[0] == letter) {
                sectors->CheckWhole();
                take();
            }
        }
    }

    // What the tested drive's mapfile marks unrescued: each entry of the
    // disc whose extents it meets (every one the disc has met in a record,
    // listed or not, whatever the run read of it) and the volume's own
    // structures, each a failure of its own; the sectors that none of them
    // holds are counted.
    void NotRescued(char letter) {
        DiscSource* disc = letter ? pc_.Disc(letter) : nullptr;
        if (!disc) return;
        const SectorDisc* sectors = disc->Sectors();
        DiscGap& whole = r_.discGap;
        whole.sectors = sectors ? sectors->SectorCount() : 0;
        whole.known = disc->Ready() && whole.sectors > 0;
        const SectorRuns unrescued = UnrescuedOf(*disc);
        if (unrescued.empty()) return;
        whole.unrescued = SectorsIn(unrescued);
        SectorRuns covered;
        const auto add = [&](int32_t node, const RescueGap& gap) {
            covered.insert(covered.end(), gap.runs.begin(), gap.runs.end());
            ReportFailure f;
            f.kind = ReportKind::NotRescued;
            f.phase = ReportPhase::Mapfile;
            if (node >= 0) {
                f.dosPath = FullDosPath(letter, *disc, node);
                f.hostPath = disc->HostPath(node);
                f.drive = letter;
                f.node = node;
            }
            f.line = KindLine(f.kind, node >= 0 ? f.dosPath : std::string("the volume descriptors and path tables"));
            f.reason = RescueGapWords(gap);
            f.gap = gap;
            r_.failures.push_back(std::move(f));
        };
        const RescueGap volume = RescueGapOf(sectors->VolumeExtents(), unrescued);
        if (volume.Any()) add(-1, volume);
        for (size_t n = 0; n < disc->Nodes().size(); ++n) {
            const RescueGap gap = RescueGapOf(sectors->Extents((int32_t)n), unrescued);
            if (gap.Any()) add((int32_t)n, gap);
        }
        // Entries may share sectors: the sectors they hold, each once.
        std::sort(covered.begin(), covered.end());
        uint64_t held = 0, end = 0;
        for (const auto& c : covered) {
            const uint64_t from = std::max(c.first, end);
            if (c.second > from) held += c.second - from;
            end = std::max(end, c.second);
        }
        whole.elsewhere = whole.unrescued - held;
    }

private:
    void AddFinding(const EmuFinding& f) {
        ReportFailure out;
        out.kind = KindOf(f.kind);
        out.phase = PhaseOf(f.phase);
        out.line = StringOf(FailureLine(f.kind, TextOf(f.path), f.dosError));
        out.dosPath = f.path;
        out.dosError = f.dosError ? f.dosError : -1;
        const Place p = PlaceOf(pc_, f.path);
        if (p.node >= 0) {
            out.hostPath = pc_.Disc(p.drive)->HostPath(p.node);
            out.drive = p.drive;
            out.node = p.node;
            byPlace_[std::make_pair(p.drive, p.node)] = r_.failures.size();
        }
        r_.failures.push_back(out);
    }

    void LeftOut(const std::string& path) {
        ReportUntested u;
        u.kind = ReportKind::BeyondTable;
        u.dosPath = path;
        const Place p = PlaceOf(pc_, path);
        if (p.node >= 0) {
            DiscSource& disc = *pc_.Disc(p.drive);
            u.hostPath = disc.HostPath(p.node);
            u.drive = p.drive;
            u.node = p.node;
            CountBelow(disc, p.node, &u.directories, &u.files);
        }
        u.detail = KindRow(u.kind).words;
        r_.untested.push_back(u);
    }

    void Note(char letter, DiscSource& disc, const DiscNote& n, const std::string& source) {
        // A directory the path table names is named by its path there,
        // whatever entry of the tree has that DOS path.
        const bool unreached = n.kind == DiscNoteKind::Unreached;
        const std::string dosPath = unreached ? std::string(1, letter) + ":\\" + n.path + (n.path.empty() ? "" : "\\")
                                              : FullDosPath(letter, disc, n.node);
        const std::string hostPath = n.node >= 0 ? disc.HostPath(n.node) : std::string();
        if (unreached && r_.drive.size() == 2 && r_.drive[0] == letter) ++r_.unreachedDirectories;
        switch (n.kind) {
        case DiscNoteKind::Write:
            r_.outputErrors.push_back("the log " + hostPath + ": " + HostErrorText(n.kind, n.error));
            return;
        case DiscNoteKind::Oversized:
        case DiscNoteKind::Shadowed: {
            // Left untested with nothing failed: what no DOS name reaches
            // (and what lies below it), or what DOS sees only in part.
            ReportUntested u;
            u.dosPath = dosPath;
            u.hostPath = hostPath;
            u.drive = letter;
            u.node = n.node;
            if (n.kind == DiscNoteKind::Oversized) {
                u.kind = ReportKind::Oversized;
                u.bytes = n.bytes;
                u.files = 1;
                u.detail = KindRow(u.kind).words;
            } else {
                u.kind = ReportKind::NoDosName;
                CountBelow(disc, n.node, &u.directories, &u.files);
                u.detail = n.detail.empty() ? KindRow(u.kind).words : n.detail;
            }
            r_.untested.push_back(u);
            return;
        }
        case DiscNoteKind::Session:
            if (r_.drive.size() == 2 && r_.drive[0] == letter) r_.session = n.detail;
            return;
        case DiscNoteKind::Tracks: {
            ReportUntested u;
            u.kind = ReportKind::AudioTrack;
            u.hostPath = source;
            u.detail = n.detail;
            r_.untested.push_back(u);
            return;
        }
        case DiscNoteKind::NoDosData: {
            // A file of video or audio sectors: untested, not failed. The
            // program's failures of it are taken back.
            auto named = byPlace_.find(std::make_pair(letter, n.node));
            if (named != byPlace_.end()) {
                const size_t at = named->second;
                r_.failures.erase(r_.failures.begin() + (long)at);
                byPlace_.erase(named);
                for (auto& other : byPlace_)
                    if (other.second > at) --other.second;
            }
            ReportUntested u;
            u.kind = ReportKind::Form2File;
            u.dosPath = dosPath;
            u.hostPath = hostPath;
            u.files = 1;
            u.detail = n.detail;
            r_.untested.push_back(u);
            return;
        }
        case DiscNoteKind::NoDisc: {
            const std::string where = std::string(1, letter) + ":" + (source.empty() ? "" : " (" + source + ")");
            r_.noDisc.push_back(where + ": " + NoteReason(n));
            break;   // and a failure of the root, below
        }
        default:
            break;
        }
        // A note on an entry that a failure names already gives that
        // failure its reason: one failure, not two.
        auto named = n.node >= 0 ? byPlace_.find(std::make_pair(letter, n.node)) : byPlace_.end();
        if (named != byPlace_.end()) {
            std::string& reason = r_.failures[named->second].reason;
            reason += (reason.empty() ? "" : "; ") + NoteReason(n);
            return;
        }
        ReportKind kind;
        if (!FailureOfNote(n.kind, &kind)) return;
        ReportFailure f;
        f.kind = kind;
        f.phase = ReportPhase::Disc;
        f.line = KindLine(kind, dosPath);
        f.dosPath = dosPath;
        f.hostPath = hostPath;
        f.reason = NoteReason(n);
        f.drive = letter;
        f.node = n.node;
        if (n.node >= 0) byPlace_[std::make_pair(letter, n.node)] = r_.failures.size();
        r_.failures.push_back(f);
    }

    EmuPc& pc_;
    RunReport& r_;
    std::set<std::string> named_;                           // paths a failure names
    std::map<std::pair<char, int32_t>, size_t> byPlace_;   // entry -> its failure
};

// The true total: the disc's own sizes of the files the program counted
// (counted_files.h), summed in 64 bits, a file of 4 GiB or more by the size
// its note keeps (DOS sees 4 GiB - 1 of it). Taken before the report lists
// anything of its own; false when the runner's count of those files is not
// the program's (a scan stopped within a directory): no total.
bool TrueTotalOf(EmuPc& pc, const RunReport& r, uint64_t* total) {
    *total = 0;
    if (r.drive.size() != 2) return false;
    DiscSource* disc = pc.Disc(r.drive[0]);
    if (!disc) return false;
    std::map<int32_t, uint64_t> whole;
    for (const DiscNote& n : disc->Notes())
        if (n.kind == DiscNoteKind::Oversized) whole[n.node] = n.bytes;
    const int64_t files = ForEachCountedFile(*disc, [&](int32_t node) {
        auto big = whole.find(node);
        *total += big != whole.end() ? big->second : disc->Nodes()[node].size;
    });
    return files == r.files;
}

}  // namespace

RunReport GatherReport(EmuPc& pc, int programCode, const std::string discSources[26],
                       const HostSpeedMeter& meter) {
    RunReport r;
    r.programCode = programCode;
    r.violations = pc.violations;
    const std::string root = Plain(DriveRoot);
    if (root.size() >= 2 && root[0] >= 'A' && root[0] <= 'Z' && root[1] == ':') {
        r.drive = root.substr(0, 2);
        if (DiscSource* disc = pc.Disc(root[0])) r.hostRoot = disc->HostPath(0);
    }
    r.driveIsCdrom = DriveIsCdrom;
    r.label = VolumeName.len > 0 && VolumeName.text[0] != 0 ? Plain(VolumeName) : std::string();
    r.level = TestLevel;
    r.status = Plain(StatusText);
    r.directories = DirCount;
    r.rootDirectories = RootDirCount;
    r.files = FileCount;
    r.bytes = TotalSize;
    r.speed = Plain(SpeedText);
    r.stoppedByEsc = UserAbort;
    r.hostSpeed = meter.Measured();
    r.hostSpeed.driveTested = !r.drive.empty();
    r.hostSpeed.level = r.level;
    r.hostSpeed.stoppedEarly = r.stoppedByEsc || programCode != kExitNormal;

    r.trueBytesKnown = TrueTotalOf(pc, r, &r.trueBytes);
    if (!r.drive.empty())
        if (DiscSource* disc = pc.Disc(r.drive[0])) r.tested = TestedSourceOf(*disc);
    Gathering g(pc, r);
    g.Findings();
    g.Notes(discSources);
    g.NotRescued(r.drive.empty() ? 0 : r.drive[0]);
    // A listing that yields nothing at all, with no word from the disc.
    for (ReportFailure& f : r.failures) {
        if (f.kind != ReportKind::List || f.dosError >= 0 || !f.reason.empty()) continue;
        f.reason = f.dosPath.size() == 3 ? "the root yields no entry at all: an empty or unreadable disc"
                                         : "yields no entry, not even \".\": it cannot be read";
    }

    // A run that ended normally on a disc without a single file tested
    // nothing; so does one whose status says what no fact explains. (A run
    // that only showed its help text never scanned.)
    const bool ended = programCode == kExitNormal && !r.drive.empty() && (DirIndex > 0 || UserAbort);
    const bool untested = std::any_of(r.untested.begin(), r.untested.end(), LeavesTestIncomplete);
    if (ended && r.failures.empty() && !untested && r.files == 0 && !r.stoppedByEsc) {
        ReportUntested u;
        u.kind = ReportKind::NothingToTest;
        u.detail = KindRow(u.kind).words;
        r.untested.push_back(u);
    }
    const bool statusSaysFailure = !r.status.empty() && r.status != "Terminated";
    if (ended && statusSaysFailure && r.failures.empty() && r.outputErrors.empty() &&
        !(r.status == "Incomplete" && untested)) {
        ReportFailure f;
        f.kind = ReportKind::Status;
        f.phase = ReportPhase::Scan;
        f.line = KindLine(f.kind, r.status);
        r.failures.push_back(f);
    }
    r.exitStatus = ExitStatusOf(r);
    return r;
}

void AddOutputError(RunReport& r, const std::string& what) {
    r.outputErrors.push_back(what);
    r.exitStatus = ExitStatusOf(r);
}

int ExitStatusOf(const RunReport& r) {
    if (r.runnerOutOfMemory) return kExitOutOfMemory;
    if (r.signal) return 128 + r.signal;   // the runner ends by the signal
    if (r.programCode == kEmuViolation || r.programCode < 0) return kExitViolation;
    if (r.programCode != kExitNormal) return r.programCode;
    if (!r.outputErrors.empty()) return kExitOutputFailed;
    if (!r.failures.empty() || r.sums.Failures()) return kExitFailures;
    if (r.stoppedByEsc || std::any_of(r.untested.begin(), r.untested.end(), LeavesTestIncomplete) ||
        r.sums.LeavingIncomplete())
        return kExitIncomplete;
    return kExitGood;
}

std::string SignalWords(int sig) {
    const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : sigabbrev_np(sig);
    return "ended early by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
}
