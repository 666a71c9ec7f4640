// Checksum lists checked against what the program read.
#include "platform/linux/checksums/checksums.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/discs/text/ascii_case.h"
#include "platform/discs/host_io/host_read.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/linux/checksums/disc_names.h"

namespace {

// Why a list cannot be read whole: the run's lists together would pass
// kSumListsMostBytes (left: what was left of it for this one).
std::string TooLarge(uint64_t left) {
    return left == kSumListsMostBytes ? "larger than 1 GiB, the most a run reads of its checksum lists"
                                      : "larger than what is left, with the lists before it, of the 1 GiB a "
                                        "run reads of its checksum lists";
}

// A host list read to its end, piece by piece into reader. It is opened
// without waiting (the open of a FIFO waits for a writer), then read with
// reads that wait: a pipe or a FIFO is read however slowly its bytes come.
bool ReadHostList(const std::string& path, SumListReader& reader, uint64_t left, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        *error = strerror(errno);
        close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadRetried(fd, buffer, sizeof buffer);
        if (n < 0) {
            *error = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        if (!reader.Add(buffer, (size_t)n)) {
            *error = TooLarge(left);
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

std::string AnswerText(const DiscAnswer& a) {
    return a.critical ? "critical error " + std::to_string(a.code) : "DOS error " + std::to_string(a.code);
}

// A file of the disc read through its source, as the drive gives it,
// piece by piece into reader.
bool ReadDiscList(DiscSource& disc, int32_t node, SumListReader& reader, uint64_t left, std::string* error) {
    const uint32_t size = disc.Nodes()[(size_t)node].size;
    if (size > left) {
        *error = TooLarge(left);
        return false;
    }
    DiscFile file;
    DiscAnswer a = disc.Open(node, DiscAccess::Read, &file);
    if (a.Failed()) {
        *error = "the open fails with " + AnswerText(a);
        return false;
    }
    std::vector<uint8_t> buffer(65536);
    uint32_t at = 0;
    while (at < size) {
        const uint32_t want = size - at < 65536 ? size - at : 65536;
        uint32_t got = 0;
        a = disc.Read(file, at, buffer.data(), want, &got);
        if (a.Failed()) {
            *error = "a read at byte " + std::to_string(at) + " fails with " + AnswerText(a);
            break;
        }
        if (got == 0) {
            *error = "it ends at byte " + std::to_string(at) + " of " + std::to_string(size);
            break;
        }
        reader.Add((const char*)buffer.data(), got);
        at += got;
    }
    file.Release();
    return at == size;
}

std::string DrivePath(char drive, const std::string& dosPath) { return std::string(1, drive) + ":\\" + dosPath; }

// Why a file of the tested disc has no digests.
SumWhy WhyNotWhole(FileDigests::State s) {
    switch (s) {
    case FileDigests::State::NotRead: return SumWhy::NotRead;
    case FileDigests::State::Partial: return SumWhy::Partial;
    case FileDigests::State::Shared: return SumWhy::Shared;
    case FileDigests::State::Failed: return SumWhy::Failed;
    case FileDigests::State::Whole: break;
    }
    return SumWhy::NotRead;
}

bool HasNote(const DiscSource& disc, int32_t node, DiscNoteKind kind) {
    for (const DiscNote& n : disc.Notes())
        if (n.node == node && n.kind == kind) return true;
    return false;
}

// The digests the run has for a file, or why it has none: an empty file's
// are those of nothing (the program never opens one); a file of 4 GiB or
// more was read only as far as DOS sees it.
bool DigestsOf(const DiscSource& disc, char drive, int32_t node, const FileHashes& hashes, FileDigests* out,
               SumWhy* why) {
    if (HasNote(disc, node, DiscNoteKind::Oversized)) {
        *why = SumWhy::Oversized;
        return false;
    }
    if (disc.Nodes()[(size_t)node].size == 0) {
        out->state = FileDigests::State::Whole;
        for (int a = 0; a < kSumAlgorithms; ++a)
            if (hashes.Wants((SumAlgorithm)a)) out->hex.emplace_back((SumAlgorithm)a, hashes.EmptyDigest((SumAlgorithm)a));
        return true;
    }
    *out = hashes.Of(drive, node);
    if (out->state == FileDigests::State::Whole) return true;
    *why = WhyNotWhole(out->state);
    return false;
}

// Of the findings that name no file of the disc, the first for each path
// the lists name: a file is one file however many lists or lines name it.
void KeepFirstOfEachPath(const SumFacts& s, std::vector<SumListed>& v) {
    std::vector<std::pair<size_t, size_t>> keys;   // the path's hash, the finding
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].node < 0) keys.emplace_back(std::hash<std::string>()(SumDiscPathOf(s, v[i])), i);
    std::sort(keys.begin(), keys.end());
    std::vector<bool> drop(v.size());
    for (size_t g = 0; g < keys.size();) {
        size_t end = g;
        while (end < keys.size() && keys[end].first == keys[g].first) ++end;
        std::vector<std::string> kept;
        for (size_t k = g; k < end && end - g > 1; ++k) {
            const std::string path = SumDiscPathOf(s, v[keys[k].second]);
            if (std::find(kept.begin(), kept.end(), path) != kept.end()) drop[keys[k].second] = true;
            else kept.push_back(path);
        }
        g = end;
    }
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (!drop[i]) v[out++] = v[i];
    v.resize(out);
}

}  // namespace

RunChecksums::RunChecksums(EmuPc& pc, const std::string discSources[26])
    : pc_(pc), left_(kSumListsMostBytes), implanted_(workers_) {
    for (int d = 0; d < 26; ++d) sources_[d] = discSources[d];
}

RunChecksums::~RunChecksums() = default;

void RunChecksums::ReadGiven(const std::vector<GivenSumList>& given) {
    for (const GivenSumList& g : given) {
        SumListFile l;
        l.shown = "--verify " + g.path + (g.dir.empty() ? "" : " (names in " + g.dir + ")");
        l.hostPath = g.path;
        l.dir = g.dir;
        SumListReader reader(g.path, g.dir, left_);
        if (ReadHostList(g.path, reader, left_, &l.error)) l.list = reader.Finish();
        left_ -= reader.BytesRead();
        lists_.push_back(std::move(l));
    }
}

DiscNames& RunChecksums::NamesOf(char drive) {
    std::unique_ptr<DiscNames>& names = names_[drive - 'A'];
    if (!names) names.reset(new DiscNames(*pc_.Disc(drive)));
    return *names;
}

void RunChecksums::LoadDiscLists(char drive) {
    const int d = drive - 'A';
    if (loaded_[d]) return;
    loaded_[d] = true;
    DiscSource* disc = pc_.Disc(drive);
    if (!disc || pc_.drives[d].kind != EmuDriveKind::Cdrom || !disc->Ready() || sources_[d].empty()) return;
    DiscNames& names = NamesOf(drive);
    // Each file once, by its preferred name when that is a list's, else by
    // the first of its names that is; in the order of those names.
    std::map<int32_t, std::string> chosen;
    for (const auto& file : names.Files()) {
        if (!SumListNameOf(file.first).list) continue;
        const std::string preferred = names.NameOf(file.second);
        if (SumListNameOf(preferred).list) chosen[file.second] = preferred;
        else chosen.emplace(file.second, file.first);
    }
    std::vector<std::pair<std::string, int32_t>> found;
    for (const auto& c : chosen) found.emplace_back(c.second, c.first);
    std::sort(found.begin(), found.end());
    for (const auto& f : found) {
        SumListFile l;
        l.shown = f.first + " on " + std::string(1, drive) + ":";
        l.drive = drive;
        l.node = f.second;
        l.dosPath = DrivePath(drive, disc->PathOf(f.second));
        l.dir = DirectoryPart(f.first);
        SumListReader reader(f.first, l.dir, left_);
        if (ReadDiscList(*disc, f.second, reader, left_, &l.error)) l.list = reader.Finish();
        left_ -= reader.BytesRead();
        lists_.push_back(std::move(l));
    }
}

void RunChecksums::FirstOpen(char drive) {
    if (pc_.drives[drive - 'A'].kind != EmuDriveKind::Cdrom) return;
    LoadDiscLists(drive);
    for (const SumListFile& l : lists_)
        if (l.drive == drive)
            for (int a = 0; a < kSumAlgorithms; ++a)
                if (l.list.Uses((SumAlgorithm)a)) hashes_->Want((SumAlgorithm)a);
    if (!implanted_.Armed()) implanted_.Arm(pc_, drive, level_ && level_() >= 2);
}

void RunChecksums::Watch(bool writeSums, std::function<int()> level) {
    level_ = std::move(level);
    bool want[kSumAlgorithms] = {};
    for (const SumListFile& l : lists_)
        for (int a = 0; a < kSumAlgorithms; ++a) want[a] |= l.list.Uses((SumAlgorithm)a);
    if (writeSums) want[(int)SumAlgorithm::Sha256] = true;
    hashes_.reset(new FileHashes(want, &workers_));
    hashes_->Watch(pc_, [this](char drive) { FirstOpen(drive); });
    implanted_.Watch(pc_);
}

void RunChecksums::Check(RunReport& r) {
    SumFacts& s = r.sums;
    const char drive = r.drive.empty() ? 0 : r.drive[0];
    DiscSource* disc = drive ? pc_.Disc(drive) : nullptr;
    // A disc on which the program opened no file: its lists looked for now.
    if (disc) LoadDiscLists(drive);
    for (SumListFile& l : lists_)
        if (l.drive == 0 || l.drive == drive) s.lists.push_back(std::move(l));
    std::vector<SumListFile>().swap(lists_);   // the other drives' lists are let go
    s.readsWhole = r.level >= 2;
    const bool toItsEnd = r.programCode == kExitNormal && !r.stoppedByEsc && !r.signal;
    if (disc && pc_.drives[drive - 'A'].kind == EmuDriveKind::Cdrom &&
        (!implanted_.Armed() || implanted_.Drive() == drive)) {
        if (!implanted_.Armed()) implanted_.Arm(pc_, drive, r.level >= 2);
        const std::string whyNot = r.level == 1   ? "level 1 reads only the first 1024 bytes of each file"
                                   : r.level == 0 ? "level 0 reads no file"
                                                  : "the run did not go to its end";
        s.implanted = implanted_.Finish(r.level >= 2 && toItsEnd, whyNot);
    }
    // Everything hashed is made: however the run ended, the workers have
    // done all they were given before anything is judged.
    workers_.Stop();
    s.disc = disc;
    s.drive = drive;
    // The names as the disc has them now, for the lists and --write-sums
    // alike: the entries met since the lists were read (what the end of the
    // run listed) are named too.
    if (disc) names_[drive - 'A'].reset();
    if (s.lists.empty()) {
        r.exitStatus = ExitStatusOf(r);
        return;
    }
    if (!disc) {
        s.nothingVerified = "no drive was tested";
        r.exitStatus = ExitStatusOf(r);
        return;
    }
    if (!s.readsWhole)
        s.nothingVerified = r.level == 1 ? "level 1 reads only the first 1024 bytes of each file"
                                         : "level 0 reads no file";
    DiscNames& names = NamesOf(drive);
    // Whether the disc has a directory, which a ".." of a name must leave:
    // the directories are gathered the first time a name has one.
    std::unordered_set<std::string> dirs;
    bool dirsGathered = false;
    const auto isDir = [&](const std::string& dir) {
        if (!dirsGathered) {
            dirsGathered = true;
            for (const auto& file : names.Files())
                for (size_t slash = file.first.find('/'); slash != std::string::npos;
                     slash = file.first.find('/', slash + 1)) {
                    dirs.insert(file.first.substr(0, slash));
                    dirs.insert(AsciiLower(file.first.substr(0, slash)));
                }
        }
        return dirs.count(dir) || dirs.count(AsciiLower(dir));
    };
    std::set<int32_t> listFiles;
    for (const SumListFile& l : s.lists)
        if (l.drive) listFiles.insert(l.node);

    enum : uint8_t { kUnnamed, kNamed, kVerified, kMismatched, kNotVerified };
    std::vector<uint8_t> state(disc->Nodes().size(), kUnnamed);
    std::vector<uint32_t> at(disc->Nodes().size(), 0);
    std::vector<SumListed> pending;   // named only by digests the runner cannot compute
    for (uint32_t li = 0; li < s.lists.size(); ++li) {
        const SumListFile& l = s.lists[li];
        if (!l.error.empty()) continue;
        if (l.list.Entries() == 0) {
            s.emptyLists.push_back(li);
            continue;
        }
        size_t onDisc = 0;
        std::vector<SumListed> missing;
        for (uint32_t i = 0; i < l.list.Entries(); ++i) {
            SumListed f;
            f.list = li;
            f.entry = i;
            const SumDiscPath p = ResolveSumPath(l.dir, l.list.Path(i));
            bool dirsThere = p.kind == SumDiscPath::File;
            for (const std::string& left : p.leftDirs) dirsThere = dirsThere && isDir(left);
            const DiscNames::Match m = dirsThere ? names.Find(p.path) : DiscNames::Match{DiscNames::Match::Missing, -1};
            if (m.kind == DiscNames::Match::Missing) {
                missing.push_back(f);
                continue;
            }
            ++onDisc;
            if (m.kind != DiscNames::Match::Found) {
                f.why = m.kind == DiscNames::Match::Ambiguous ? SumWhy::Ambiguous : SumWhy::NotReached;
                s.notVerified.push_back(f);
                continue;
            }
            if (l.drive && m.node == l.node) continue;   // a list never checks itself
            f.node = m.node;
            uint8_t& st = state[(size_t)m.node];
            if (!s.readsWhole) {
                if (st == kUnnamed) st = kNamed;
                continue;
            }
            FileDigests got;
            if (!DigestsOf(*disc, drive, m.node, *hashes_, &got, &f.why)) {
                if (st == kUnnamed) {
                    st = kNotVerified;
                    s.notVerified.push_back(f);
                }
                continue;
            }
            bool compared = false;
            SumDiffers differs{f, SumAlgorithm::Md5, std::string()};
            for (const SumDigest& d : l.list.Digests(i)) {
                const std::string& actual = got.Hex(d.algorithm);
                if (actual.empty()) continue;   // an algorithm that cannot be computed here
                compared = true;
                if (actual == d.hex) continue;
                differs.algorithm = d.algorithm;
                differs.actual = actual;
                break;
            }
            if (!compared) {
                f.why = SumWhy::NotComputable;
                for (const SumDigest& d : l.list.Digests(i))
                    if (s.notComputable.empty()) SumAlgorithmComputable(d.algorithm, &s.notComputable);
                pending.push_back(f);
                continue;
            }
            if (differs.actual.empty()) {
                if (st == kUnnamed) {
                    st = kVerified;
                    ++s.verified;
                }
                continue;
            }
            if (st == kMismatched) {
                s.mismatched[at[(size_t)m.node]].others.push_back(differs);
                continue;
            }
            if (st == kVerified) --s.verified;
            st = kMismatched;
            at[(size_t)m.node] = (uint32_t)s.mismatched.size();
            SumMismatch mm;
            static_cast<SumDiffers&>(mm) = differs;
            s.mismatched.push_back(mm);
        }
        // A list none of whose files the disc holds is said once, not each
        // of its files as missing.
        if (onDisc == 0) s.namesNothing.push_back(li);
        else s.missing.insert(s.missing.end(), missing.begin(), missing.end());
    }
    for (const SumListed& p : pending)
        if (state[(size_t)p.node] == kUnnamed) {
            state[(size_t)p.node] = kNotVerified;
            s.notVerified.push_back(p);
        }
    KeepFirstOfEachPath(s, s.missing);
    KeepFirstOfEachPath(s, s.notVerified);
    s.listed = (uint32_t)s.missing.size();
    for (const SumListed& f : s.notVerified) s.listed += f.node < 0;
    // Every file of the disc that no list names (the lists themselves aside).
    for (size_t i = 1; i < disc->Nodes().size(); ++i) {
        if (disc->Nodes()[i].IsDir() || !names.IsFile((int32_t)i)) continue;   // a placeholder, a link: no file
        if (state[i] != kUnnamed) {
            ++s.listed;
            continue;
        }
        if (listFiles.count((int32_t)i)) continue;
        s.unlisted.push_back(SumUnlisted{(int32_t)i, names.NameOf((int32_t)i)});
    }
    r.exitStatus = ExitStatusOf(r);
}

std::string RunChecksums::SumsOfTestedDisc(const RunReport& r, uint32_t* files) {
    *files = 0;
    const char drive = r.drive.empty() ? 0 : r.drive[0];
    DiscSource* disc = drive ? pc_.Disc(drive) : nullptr;
    if (!disc || r.level < 2 || !hashes_) return std::string();
    DiscNames& names = NamesOf(drive);
    std::string out;
    for (size_t i = 1; i < disc->Nodes().size(); ++i) {
        if (disc->Nodes()[i].IsDir()) continue;
        FileDigests got;
        SumWhy why;
        if (!DigestsOf(*disc, drive, (int32_t)i, *hashes_, &got, &why)) continue;
        const std::string name = names.NameOf((int32_t)i);
        const std::string& hex = got.Hex(SumAlgorithm::Sha256);
        if (name.empty() || hex.empty()) continue;
        out += SumListLine(hex, name);
        ++*files;
    }
    return out;
}
