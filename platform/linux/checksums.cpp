// Checksum lists checked against what the program read.
#include "platform/linux/checksums.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/linux/disc_names.h"

namespace {

// A list longer than this is no list a disc or a user keeps.
const size_t kMaxListBytes = 256u << 20;

bool ReadHostList(const std::string& path, std::string* text, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = strerror(errno);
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
        text->append(buffer, (size_t)n);
        if (text->size() > kMaxListBytes) {
            *error = "larger than 256 MiB";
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

// A file of the disc read through its source, as the drive gives it.
bool ReadDiscList(DiscSource& disc, int32_t node, std::string* text, std::string* error) {
    const uint32_t size = disc.nodes[(size_t)node].size;
    if (size > kMaxListBytes) {
        *error = "larger than 256 MiB";
        return false;
    }
    DiscFile file;
    DiscAnswer a = disc.Open(node, DiscAccess::Read, &file);
    if (a.Failed()) {
        *error = "the open fails with " + AnswerText(a);
        return false;
    }
    text->resize(size);
    uint32_t at = 0;
    while (at < size) {
        const uint32_t want = size - at < 65536 ? size - at : 65536;
        uint32_t got = 0;
        a = disc.Read(file, at, (uint8_t*)&(*text)[at], want, &got);
        if (a.Failed()) {
            *error = "a read at byte " + std::to_string(at) + " fails with " + AnswerText(a);
            break;
        }
        if (got == 0) {
            *error = "it ends at byte " + std::to_string(at) + " of " + std::to_string(size);
            break;
        }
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
    for (const std::string& path : verifyFiles) {
        SumListFile l;
        l.shown = "--verify " + path;
        l.hostPath = path;
        std::string text;
        if (ReadHostList(path, &text, &l.error)) l.list = ParseSumList(text, path);
        lists.push_back(l);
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
            std::string text;
            if (ReadDiscList(*disc, file.second, &text, &l.error)) l.list = ParseSumList(text, file.first);
            lists.push_back(l);
        }
    }
    return lists;
}

void SumAlgorithmsWanted(const std::vector<SumListFile>& lists, bool writeSums, bool want[kSumAlgorithms]) {
    for (int a = 0; a < kSumAlgorithms; ++a) want[a] = false;
    for (const SumListFile& l : lists)
        for (const SumEntry& e : l.list.entries)
            for (const SumDigest& d : e.digests) want[(int)d.algorithm] = true;
    if (writeSums) want[(int)SumAlgorithm::Sha256] = true;
}

namespace {

// Why a file of the tested disc has no digests, in the report's words.
std::string WhyNotWhole(FileDigests::State s) {
    switch (s) {
    case FileDigests::State::NotRead: return "the run did not read it";
    case FileDigests::State::Partial: return "the run did not read it whole, in order, by one handle";
    case FileDigests::State::Shared: return "the run read it through two handles at the same time";
    case FileDigests::State::Failed: return "a read of it failed";
    case FileDigests::State::Whole: break;
    }
    return std::string();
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
               std::string* why) {
    if (HasNote(disc, node, DiscNoteKind::Oversized)) {
        *why = "it has 4 GiB or more, and DOS reads only its first 4 GiB - 1 bytes";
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

void CheckSums(RunReport& r, EmuPc& pc, const FileHashes& hashes, const std::vector<SumListFile>& lists,
               const std::string discSources[26]) {
    SumFacts& s = r.sums;
    const char drive = r.drive.empty() ? 0 : r.drive[0];
    DiscSource* disc = drive ? pc.Disc(drive) : nullptr;
    std::vector<const SumListFile*> mine;
    for (const SumListFile& l : lists)
        if (l.drive == 0 || l.drive == drive) mine.push_back(&l);
    if (mine.empty()) return;

    for (const SumListFile* l : mine) {
        s.lists.push_back(l->shown);
        if (!l->error.empty()) {
            SumFile f;
            f.list = l->shown;
            f.hostPath = l->hostPath;
            f.reason = l->error;
            s.unreadable.push_back(f);
            ReportFailure rf;
            rf.kind = "list-unreadable";
            rf.phase = "checksums";
            rf.line = "Checksum list unreadable : " + (l->drive ? DrivePath(l->drive, disc->PathOf(l->node)) : l->shown);
            rf.hostPath = l->hostPath;
            rf.reason = l->error;
            r.failures.push_back(rf);
        }
        for (const SumBadLine& b : l->list.bad) {
            SumFile f;
            f.list = l->shown;
            f.line = b.line;
            f.reason = b.why;
            s.badLines.push_back(f);
        }
    }
    if (!disc) {
        s.nothingVerified = "no drive was tested";
        r.exitStatus = ExitStatusOf(r);
        return;
    }
    const bool readsWhole = r.level >= 2;
    if (!readsWhole)
        s.nothingVerified = r.level == 1 ? "level 1 reads only the first 1024 bytes of each file"
                                         : "level 0 reads no file";
    const DiscNames names(*disc, ImageOf(*disc, discSources[drive - 'A']), false);
    std::set<int32_t> named, listFiles;
    for (const SumListFile* l : mine)
        if (l->drive) listFiles.insert(l->node);

    for (const SumListFile* l : mine) {
        for (const SumEntry& e : l->list.entries) {
            ++s.listed;
            SumFile f;
            f.list = l->shown;
            f.line = e.line;
            f.listPath = e.path;
            const std::string path = NormalSumPath(e.path);
            const DiscNames::Match m = names.Find(path);
            if (m.kind == DiscNames::Match::Missing) {
                s.missing.push_back(f);
                ReportFailure rf;
                rf.kind = "listed-missing";
                rf.phase = "checksums";
                rf.line = "Listed file missing";
                rf.reason = e.path + " (" + l->shown + " line " + std::to_string(e.line) + ")";
                r.failures.push_back(rf);
                continue;
            }
            if (m.kind != DiscNames::Match::Found) {
                f.reason = m.kind == DiscNames::Match::Ambiguous
                               ? "it names more than one file of the disc in another case"
                               : "the run met no entry of it (no DOS name reaches it, or it lies beyond the "
                                 "directory table)";
                s.notVerified.push_back(f);
                continue;
            }
            named.insert(m.node);
            if (m.node == l->node) {   // a list never checks itself
                --s.listed;
                continue;
            }
            f.dosPath = disc->PathOf(m.node);
            f.hostPath = disc->HostPath(m.node);
            if (!readsWhole) continue;
            FileDigests got;
            if (!DigestsOf(*disc, drive, m.node, hashes, &got, &f.reason)) {
                s.notVerified.push_back(f);
                continue;
            }
            bool matched = true;
            for (const SumDigest& d : e.digests) {
                const std::string& actual = got.hex[(int)d.algorithm];
                if (actual == d.hex) continue;
                matched = false;
                f.algorithm = SumAlgorithmName(d.algorithm);
                f.expected = d.hex;
                f.actual = actual;
                break;
            }
            if (matched) {
                ++s.verified;
                continue;
            }
            s.mismatched.push_back(f);
            ReportFailure rf;
            rf.kind = "checksum-mismatch";
            rf.phase = "checksums";
            rf.line = "Checksum mismatch : " + DrivePath(drive, f.dosPath);
            rf.dosPath = DrivePath(drive, f.dosPath);
            rf.hostPath = f.hostPath;
            rf.reason = f.algorithm + " " + f.actual + " read, " + f.expected + " listed (" + l->shown +
                        " line " + std::to_string(e.line) + ")";
            r.failures.push_back(rf);
        }
    }
    // Every file of the disc that no list names (the lists themselves aside).
    for (size_t i = 1; i < disc->nodes.size(); ++i) {
        if (disc->nodes[i].IsDir() || named.count((int32_t)i) || listFiles.count((int32_t)i)) continue;
        SumFile f;
        f.dosPath = disc->PathOf((int32_t)i);
        f.hostPath = disc->HostPath((int32_t)i);
        f.listPath = names.NameOf((int32_t)i);
        s.unlisted.push_back(f);
    }
    // A listed file left unverified, or a line that could not be read,
    // leaves a level-2 run incomplete; at levels 0 and 1 the report says
    // that nothing was verified, and why.
    if (readsWhole) {
        for (const SumFile& f : s.notVerified) {
            ReportUntested u;
            u.kind = "not-verified";
            u.dosPath = f.dosPath.empty() ? std::string() : DrivePath(drive, f.dosPath);
            u.hostPath = f.hostPath;
            u.detail = "not verified against " + f.list + " line " + std::to_string(f.line) + ": " + f.reason;
            if (f.dosPath.empty()) u.detail = f.listPath + ": " + u.detail;
            r.untested.push_back(u);
        }
    }
    for (const SumFile& f : s.badLines) {
        ReportUntested u;
        u.kind = "bad-list-line";
        u.detail = f.list + " line " + std::to_string(f.line) + ": " + f.reason;
        if (readsWhole) r.untested.push_back(u);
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
        std::string why;
        if (!DigestsOf(*disc, drive, (int32_t)i, hashes, &got, &why)) continue;
        const std::string name = names.NameOf((int32_t)i);
        const std::string& hex = got.hex[(int)SumAlgorithm::Sha256];
        if (name.empty() || hex.empty()) continue;
        // GNU's escaped form for a name with a backslash or a line end.
        std::string escaped;
        for (char c : name) {
            if (c == '\\') escaped += "\\\\";
            else if (c == '\n') escaped += "\\n";
            else if (c == '\r') escaped += "\\r";
            else escaped += c;
        }
        out += (escaped != name ? "\\" : "") + hex + "  " + escaped + "\n";
        ++*files;
    }
    return out;
}
