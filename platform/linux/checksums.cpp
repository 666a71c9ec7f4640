// Checksum lists checked against what the program read.
#include "platform/linux/checksums.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/linux/disc_names.h"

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
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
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
    const uint32_t size = disc.nodes[(size_t)node].size;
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

// The image or device behind an ISO 9660 disc; "" for a tree.
std::string ImageOf(DiscSource& disc, const std::string& source) {
    return disc.SectorCount() ? source : std::string();
}

std::string DrivePath(char drive, const std::string& dosPath) { return std::string(1, drive) + ":\\" + dosPath; }

}  // namespace

std::vector<SumListFile> LoadSumLists(EmuPc& pc, const std::vector<std::string>& verifyFiles,
                                      const std::string discSources[26]) {
    std::vector<SumListFile> lists;
    uint64_t left = kSumListsMostBytes;   // of what the run reads of its lists
    for (const std::string& path : verifyFiles) {
        SumListFile l;
        l.shown = "--verify " + path;
        l.hostPath = path;
        SumListReader reader(path, left);
        if (ReadHostList(path, reader, left, &l.error)) l.list = reader.Finish();
        left -= reader.BytesRead();
        lists.push_back(std::move(l));
    }
    for (int d = 0; d < 26; ++d) {
        const char letter = (char)('A' + d);
        DiscSource* disc = pc.Disc(letter);
        if (!disc || pc.drives[d].kind != EmuDriveKind::Cdrom || !disc->Ready() || discSources[d].empty()) continue;
        const DiscNames names(*disc, ImageOf(*disc, discSources[d]), true);
        std::set<int32_t> seen;
        for (const auto& file : names.RootFiles()) {
            if (!IsDiscSumListName(file.first) || !seen.insert(file.second).second) continue;
            SumListFile l;
            l.shown = names.NameOf(file.second) + " on " + std::string(1, letter) + ":";
            l.drive = letter;
            l.node = file.second;
            l.dosPath = DrivePath(letter, disc->PathOf(file.second));
            SumListReader reader(file.first, left);
            if (ReadDiscList(*disc, file.second, reader, left, &l.error)) l.list = reader.Finish();
            left -= reader.BytesRead();
            lists.push_back(std::move(l));
        }
    }
    return lists;
}

void SumAlgorithmsWanted(const std::vector<SumListFile>& lists, bool writeSums, bool want[kSumAlgorithms]) {
    for (int a = 0; a < kSumAlgorithms; ++a) {
        want[a] = false;
        for (const SumListFile& l : lists) want[a] |= l.list.Uses((SumAlgorithm)a);
    }
    if (writeSums) want[(int)SumAlgorithm::Sha256] = true;
}

namespace {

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
    if (disc.nodes[(size_t)node].size == 0) {
        out->state = FileDigests::State::Whole;
        for (int a = 0; a < kSumAlgorithms; ++a)
            if (hashes.Wants((SumAlgorithm)a)) out->hex[a] = hashes.EmptyDigest((SumAlgorithm)a);
        return true;
    }
    *out = hashes.Of(drive, node);
    if (out->state == FileDigests::State::Whole) return true;
    *why = WhyNotWhole(out->state);
    return false;
}

}  // namespace

void CheckSums(RunReport& r, EmuPc& pc, const FileHashes& hashes, std::vector<SumListFile> lists,
               const std::string discSources[26]) {
    SumFacts& s = r.sums;
    const char drive = r.drive.empty() ? 0 : r.drive[0];
    DiscSource* disc = drive ? pc.Disc(drive) : nullptr;
    for (SumListFile& l : lists)
        if (l.drive == 0 || l.drive == drive) s.lists.push_back(std::move(l));
    std::vector<SumListFile>().swap(lists);   // the other drives' lists are let go
    if (s.lists.empty()) return;
    if (!disc) {
        s.nothingVerified = "no drive was tested";
        r.exitStatus = ExitStatusOf(r);
        return;
    }
    s.disc = disc;
    s.drive = drive;
    s.readsWhole = r.level >= 2;
    if (!s.readsWhole)
        s.nothingVerified = r.level == 1 ? "level 1 reads only the first 1024 bytes of each file"
                                         : "level 0 reads no file";
    const DiscNames names(*disc, ImageOf(*disc, discSources[drive - 'A']), false);
    std::set<int32_t> named, listFiles;
    for (const SumListFile& l : s.lists)
        if (l.drive) listFiles.insert(l.node);

    for (uint32_t li = 0; li < s.lists.size(); ++li) {
        const SumListFile& l = s.lists[li];
        for (uint32_t i = 0; i < l.list.Entries(); ++i) {
            ++s.listed;
            SumListed f;
            f.list = li;
            f.entry = i;
            const DiscNames::Match m = names.Find(NormalSumPath(l.list.Path(i)));
            if (m.kind == DiscNames::Match::Missing) {
                s.missing.push_back(f);
                continue;
            }
            if (m.kind != DiscNames::Match::Found) {
                f.why = m.kind == DiscNames::Match::Ambiguous ? SumWhy::Ambiguous : SumWhy::NotReached;
                s.notVerified.push_back(f);
                continue;
            }
            named.insert(m.node);
            if (m.node == l.node) {   // a list never checks itself
                --s.listed;
                continue;
            }
            f.node = m.node;
            if (!s.readsWhole) continue;
            FileDigests got;
            if (!DigestsOf(*disc, drive, m.node, hashes, &got, &f.why)) {
                s.notVerified.push_back(f);
                continue;
            }
            bool matched = true;
            for (const SumDigest& d : l.list.Digests(i)) {
                const std::string& actual = got.hex[(int)d.algorithm];
                if (actual == d.hex) continue;
                s.mismatched.push_back(SumMismatch{f, d.algorithm, actual});
                matched = false;
                break;
            }
            if (matched) ++s.verified;
        }
    }
    // Every file of the disc that no list names (the lists themselves aside).
    for (size_t i = 1; i < disc->nodes.size(); ++i) {
        if (disc->nodes[i].IsDir() || !names.IsFile((int32_t)i) || named.count((int32_t)i) ||
            listFiles.count((int32_t)i))
            continue;
        s.unlisted.push_back(SumUnlisted{(int32_t)i, names.NameOf((int32_t)i)});
    }
    r.exitStatus = ExitStatusOf(r);
}

std::string SumsOfTestedDisc(const RunReport& r, EmuPc& pc, const FileHashes& hashes,
                             const std::string discSources[26], uint32_t* files) {
    *files = 0;
    const char drive = r.drive.empty() ? 0 : r.drive[0];
    DiscSource* disc = drive ? pc.Disc(drive) : nullptr;
    if (!disc || r.level < 2) return std::string();
    const DiscNames names(*disc, ImageOf(*disc, discSources[drive - 'A']), false);
    std::string out;
    for (size_t i = 1; i < disc->nodes.size(); ++i) {
        if (disc->nodes[i].IsDir()) continue;
        FileDigests got;
        SumWhy why;
        if (!DigestsOf(*disc, drive, (int32_t)i, hashes, &got, &why)) continue;
        const std::string name = names.NameOf((int32_t)i);
        const std::string& hex = got.hex[(int)SumAlgorithm::Sha256];
        if (name.empty() || hex.empty()) continue;
        out += SumListLine(hex, name);
        ++*files;
    }
    return out;
}
