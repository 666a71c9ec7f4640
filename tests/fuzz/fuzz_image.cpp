// Fuzz target: the ISO 9660 image reader. A small image is built here (its
// volume descriptors, path tables, directories and files); the input changes
// it, and the program runs on it at level 2 in CD-ROM drive D:. Every run
// must hold the run invariants (anything on the disc may fail), end in
// time, and never end clean while it hid an entry: when the image is sound
// by a strict reading of its records and its type-L path table of its own
// (every directory the table names reached by a record), the run's report
// is good and counts every file; when the report says nothing failed or
// went untested, it counts every file the strict reading found, and a plain
// reading (iso_plain_reading.h) finds no directory the path table names
// that no record reaches; and the disc's own names (iso_own_names.h) name
// files alone, an ISO 9660 name for each file of a clean end.
//
// The input is a list of edits, each: a region (the primary volume
// descriptor, the path table, or one of the four directories' sectors), a
// 16-bit offset into it, a length and that many bytes, put there in place
// of the image's own (an empty input is the sound image).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/iso9660/iso_names.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/facts/run_facts.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/iso_plain_reading.h"

namespace {

const uint32_t kSectors = 32;
const uint64_t kCallBudget = 20000000;

void Put733(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
        p[7 - i] = (uint8_t)(v >> (8 * i));
    }
}
void Put723(uint8_t* p, uint16_t v) {
    p[0] = p[3] = (uint8_t)v;
    p[1] = p[2] = (uint8_t)(v >> 8);
}
uint32_t Get733(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t Get721(const uint8_t* p) { return p[0] | p[1] << 8; }

// A directory record of name (";1" added to a file's), at *at in sector.
void Record(uint8_t* sector, size_t* at, const std::string& name, uint32_t lsn, uint32_t size, bool dir) {
    const std::string id = dir || name.size() == 1 ? name : name + ";1";
    const size_t length = (33 + id.size() + 1) & ~(size_t)1;
    uint8_t* r = sector + *at;
    r[0] = (uint8_t)length;
    Put733(r + 2, lsn);
    Put733(r + 10, size);
    r[18] = 100;   // 2000
    r[19] = 1;
    r[20] = 1;
    r[25] = dir ? 2 : 0;
    Put723(r + 28, 1);
    r[32] = (uint8_t)id.size();
    memcpy(r + 33, id.data(), id.size());
    *at += length;
}

// The sound image: the root at 20 with DIR1 (21), DIR2 (22) and two files;
// DIR2 holds SUB (27).
struct Dir {
    uint32_t lsn;
    uint32_t parent;
    std::vector<std::pair<std::string, uint32_t>> dirs;                       // name, lsn
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> files;  // name, lsn, size
};

std::vector<uint8_t> SoundImage() {
    std::vector<uint8_t> im(kSectors * kSector, 0);
    const Dir dirs[] = {
        {20, 20, {{"DIR1", 21}, {"DIR2", 22}}, {{"A.TXT", {23, 100}}, {"B.TXT", {24, 3000}}}},
        {21, 20, {}, {{"C.TXT", {26, 10}}}},
        {22, 20, {{"SUB", 27}}, {{"D.TXT", {28, 5000}}}},
        {27, 22, {}, {{"E.TXT", {31, 1}}}},
    };
    for (const Dir& d : dirs) {
        uint8_t* sector = &im[d.lsn * kSector];
        size_t at = 0;
        Record(sector, &at, std::string(1, '\0'), d.lsn, kSector, true);
        Record(sector, &at, std::string(1, '\1'), d.parent, kSector, true);
        for (const auto& s : d.dirs) Record(sector, &at, s.first, s.second, kSector, true);
        for (const auto& f : d.files) Record(sector, &at, f.first, f.second.first, f.second.second, false);
    }
    for (uint32_t s = 23; s < kSectors; ++s) memset(&im[s * kSector], 'a' + s % 26, kSector);
    uint8_t* pvd = &im[16 * kSector];
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    memset(pvd + 8, ' ', 32);
    memset(pvd + 40, ' ', 32);
    memcpy(pvd + 40, "FUZZ", 4);
    Put733(pvd + 80, kSectors);
    Put723(pvd + 120, 1);
    Put723(pvd + 124, 1);
    Put723(pvd + 128, (uint16_t)kSector);
    Put733(pvd + 132, 46);
    pvd[140] = 18;   // the L path table
    pvd[148 + 3] = 19;   // the M path table
    size_t at = 156;
    Record(pvd, &at, std::string(1, '\0'), 20, kSector, true);
    pvd[881] = 1;
    uint8_t* end = &im[17 * kSector];
    end[0] = 255;
    memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    // The path tables: the root, DIR1, DIR2 and SUB (its parent DIR2, the
    // third entry), little-endian at 18, big-endian at 19.
    const struct {
        const char* name;
        uint32_t lsn, parent;
    } entries[] = {{"\0", 20, 1}, {"DIR1", 21, 1}, {"DIR2", 22, 1}, {"SUB", 27, 3}};
    for (int big = 0; big < 2; ++big) {
        uint8_t* table = &im[(18 + big) * kSector];
        for (const auto& e : entries) {
            const size_t length = e.name[0] ? strlen(e.name) : 1;
            table[0] = (uint8_t)length;
            for (int i = 0; i < 4; ++i) table[2 + (big ? 3 - i : i)] = (uint8_t)(e.lsn >> (8 * i));
            table[6 + big] = (uint8_t)e.parent;
            memcpy(table + 8, e.name, length);
            table += 8 + length + (length & 1);
        }
    }
    return im;
}

const uint32_t kRegions[] = {16, 18, 20, 21, 22, 27};

void Edit(std::vector<uint8_t>& im, const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i + 4 <= size) {
        const uint32_t region = kRegions[data[i] % (sizeof kRegions / sizeof *kRegions)];
        const size_t offset = (data[i + 1] | data[i + 2] << 8) % kSector;
        size_t length = data[i + 3];
        i += 4;
        length = std::min(length, size - i);
        length = std::min(length, (size_t)kSector - offset);
        memcpy(&im[region * kSector + offset], data + i, length);
        i += length;
    }
}

// The image read on its own, more simply than the reader under test: the
// files in every directory reachable from the root (each directory once,
// each sector's records up to one that cannot be a record), and whether
// everything was as a sound disc has it.
struct Reading {
    bool sound = true;
    uint32_t files = 0;
};

// The first sectors of the directories the type-L path table names, each
// entry in its place (the root first, a parent before its entries, in order
// of parent and name); false when the table is not as a sound disc has it.
bool TableDirs(const std::vector<uint8_t>& im, std::vector<uint32_t>* dirs) {
    const uint8_t* pvd = &im[16 * kSector];
    const uint32_t size = Get733(pvd + 132), at = Get733(pvd + 140);
    if (size == 0 || at < 17 || (uint64_t)at * kSector + size > im.size()) return false;
    const uint8_t* t = &im[at * kSector];
    std::string before;   // the entry before's name
    uint32_t beforeParent = 1;
    for (uint32_t off = 0; off < size;) {
        const uint32_t length = t[off], lsn = Get733(t + off + 2), parent = Get721(t + off + 6);
        if (length == 0 || off + 8 + length + (length & 1) > size || lsn < 17 || lsn >= kSectors) return false;
        const std::string name((const char*)t + off + 8, length);
        if (dirs->empty() ? name != std::string(1, '\0') || parent != 1
                          : parent == 0 || parent > dirs->size() || parent < beforeParent)
            return false;
        if (dirs->size() > 1 && parent == beforeParent) {
            const size_t n = std::max(name.size(), before.size());
            if (std::string(before).append(n - before.size(), ' ') >= std::string(name).append(n - name.size(), ' '))
                return false;
        }
        dirs->push_back(lsn);
        before = name;
        beforeParent = parent;
        off += 8 + length + (length & 1);
    }
    return true;
}

Reading ReadOnItsOwn(const std::vector<uint8_t>& im) {
    Reading out;
    const uint8_t* pvd = &im[16 * kSector];
    if (memcmp(&im[17 * kSector + 1], "CD001", 5) != 0 || im[17 * kSector] != 255) out.sound = false;
    if (Get733(pvd + 80) != kSectors || pvd[156] != 34) out.sound = false;
    std::vector<std::pair<uint32_t, uint32_t>> todo = {{Get733(pvd + 156 + 2), Get733(pvd + 156 + 10)}};
    std::set<uint32_t> seen;
    while (!todo.empty()) {
        const uint32_t lsn = todo.back().first, size = todo.back().second;
        todo.pop_back();
        if (lsn < 18 || size == 0 || size % kSector || (uint64_t)lsn + size / kSector > kSectors ||
            !seen.insert(lsn).second) {
            out.sound = false;
            continue;
        }
        std::set<std::string> names;
        uint32_t records = 0, entries = 0;
        bool more = false;   // a multi-extent file's further records follow
        for (uint32_t s = 0; s < size / kSector; ++s) {
            const uint8_t* sector = &im[(lsn + s) * kSector];
            if (sector[0] == 0) out.sound = false;
            for (size_t off = 0; off < kSector && sector[off] != 0; off += sector[off], ++records) {
                const uint8_t* r = sector + off;
                const uint32_t length = r[0], nameLength = r[32];
                if (length < 34 || off + length > kSector || 33 + nameLength > length) {
                    out.sound = false;
                    break;
                }
                if (nameLength == 0) {
                    out.sound = false;
                    continue;
                }
                const uint8_t flags = r[25];
                const bool dot = nameLength == 1 && (r[33] == 0 || r[33] == 1);
                // "." and ".." first, and nowhere else.
                if (records < 2 ? !(dot && r[33] == records) : dot) out.sound = false;
                if (dot) continue;
                ++entries;
                if (more) {
                    more = (flags & 0x80) != 0;
                    out.sound = false;   // multi-extent files are not judged here
                    continue;
                }
                if (flags & 0x04) {
                    out.sound = false;
                    continue;
                }
                const std::string name = IsoDosName((const char*)r + 33, nameLength);
                if (name.empty() || !names.insert(name).second) out.sound = false;
                for (char c : name)
                    if ((uint8_t)c < 0x20 || c == '\\' || c == '/') out.sound = false;
                if (name.find_first_of("\\/") != std::string::npos) continue;   // not listed
                const uint32_t extent = Get733(r + 2), bytes = Get733(r + 10);
                if (flags & 2) {
                    // One whose name begins with a dot is taken for "." or
                    // "..": never walked.
                    if (name[0] == '.') out.sound = false;
                    else todo.push_back({extent, bytes});
                    continue;
                }
                if (bytes > 0 && (uint64_t)extent + ((uint64_t)bytes + kSector - 1) / kSector > kSectors)
                    out.sound = false;
                if (flags & 0x80) {
                    more = true;
                    out.sound = false;
                }
                ++out.files;
            }
        }
        if (records < 2 || more) out.sound = false;
        // A root without entries is a disc with nothing on it: no clean end.
        if (seen.size() == 1 && entries == 0) out.sound = false;
    }
    std::vector<uint32_t> tableDirs;
    if (!TableDirs(im, &tableDirs)) out.sound = false;
    for (uint32_t lsn : tableDirs)
        if (!seen.count(lsn)) out.sound = false;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = SoundImage();
    Edit(image, data, size);
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0 || write(fd, image.data(), image.size()) != (ssize_t)image.size()) abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    EmuPc pc;
    FuzzStartPc(pc, kCallBudget);
    std::string error;
    if (!pc.Mount('D', EmuDriveKind::Cdrom, OpenIsoDisc(path, "", &error))) {
        close(fd);
        return 0;   // no ISO 9660 volume at all: refused before anything runs
    }
    const RunStartState start = StartStateOf(pc, 'D');
    const HostSpeedMeter meter(pc);
    const int code = EmuRun(pc, " D: /2");
    RunFailures failures = FailuresOf(pc, 'D');
    // Anything on the disc may fail: the runner's facts judge whether the
    // end looks clean rightly (below).
    failures.failedEntry = [](const std::string& p) { return p.compare(0, 3, "D:\\") == 0; };
    CheckRunOrAbort(pc, code, start, failures, "a fuzzed image");

    const std::string sources[26];
    RunReport report = GatherReport(pc, code, sources, meter);
    report.exitStatus = ExitStatusOf(report);
    // Nothing may be hidden: a clean end counts every file the image holds,
    // and a sound image ends clean.
    const Reading own = ReadOnItsOwn(image);
    const bool clean = report.exitStatus == kExitGood;
    const std::vector<std::string> hidden = plain_reading::HiddenDirs(image.data(), image.size());
    if ((own.sound && !clean) || (clean && ((uint32_t)report.files != own.files || !hidden.empty()))) {
        fprintf(stderr, "an image %s ended %d with %d files of %u:\n", own.sound ? "sound" : "not sound",
                report.exitStatus, report.files, own.files);
        for (const std::string& h : hidden) fprintf(stderr, "  hidden: D:\\%s\n", Printable(h).c_str());
        for (const ReportFailure& f : report.failures)
            fprintf(stderr, "  %s: %s\n", Printable(f.line).c_str(), Printable(f.reason).c_str());
        for (const ReportUntested& u : report.untested)
            fprintf(stderr, "  not tested: %s %s\n", Printable(u.dosPath).c_str(), u.detail.c_str());
        abort();
    }
    // The disc's own names: each of an entry that is a file of the disc,
    // no component empty; at a clean end, an ISO 9660 name for every file.
    DiscSource* disc = pc.Disc('D');
    std::set<int32_t> named;
    for (const DiscOwnName& n : disc->Sectors()->OwnNames(false).names) {
        const bool entry = n.node >= 0 && (size_t)n.node < disc->Nodes().size() && !disc->Nodes()[(size_t)n.node].IsDir();
        if ((n.node != -1 && !entry) || n.path.empty() || n.path.front() == '/' || n.path.back() == '/' ||
            n.path.find("//") != std::string::npos) {
            fprintf(stderr, "a name of no file: %s (node %d)\n", Printable(n.path).c_str(), n.node);
            abort();
        }
        if (n.form == DiscNameForm::Iso9660 && n.node >= 0) named.insert(n.node);
    }
    if (clean && named.size() != (size_t)report.files) {
        fprintf(stderr, "a clean end of %d files, %zu of them named\n", report.files, named.size());
        abort();
    }
    close(fd);
    return 0;
}
