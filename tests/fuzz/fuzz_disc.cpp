// Fuzz target: disc trees, faults and the moments a run is stopped, all
// decoded from the input. Each input is run twice on the emulated PC: once
// as the tree alone, which gives the lines a run without failures logs,
// then with the decoded faults, one failure at a chosen call and
// Esc or Ctrl-Break; both runs must hold the run invariants.
//
// The input is read through FuzzedDataProvider, whose integers come from the
// end of the input backwards (tests/fuzz/make_seeds.py writes seeds that
// way), in this order:
//   setup (1 byte): level (/0, /1, /2, none), D: a CD-ROM drive or a hard
//     disk, whether the tail names D:, Esc or Ctrl-Break and when
//   timing (1 byte): ticks each read takes; a 16-bit moment for the trigger
//   faults: a count (0..4), then for each a kind byte and its operands
//   one failure at a chosen call: kind, a 16-bit count, the error
//   the volume label: a length (0 none) and its characters
//   entries until the input ends: an operation byte and its operands (a file,
//     a directory, a chain of nested directories, many directories or many
//     files at once), names from every character DOS allows, attributes,
//     sizes from 0 to 4 GiB - 1
// Paths of faults are indexes into the tree's entries, taken after the
// tree is built.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

// Every run of the target ends far within this many machine calls.
const uint64_t kCallBudget = 20000000;
// Entries of one tree, and what a level-2 run reads at most: runs stay fast.
const size_t kMaxEntries = 2500;
const uint64_t kMaxLevel2Bytes = 4u << 20;

// Characters DOS allows in a name besides letters and digits, and a few
// from the upper half.
const char kOddChars[] = "!#$%&'()-@^_`{}~\x80\x9A\xA5\xE1\xFF";

char NameChar(uint8_t b) {
    const uint8_t plain = 36, odd = sizeof kOddChars - 1;
    b = (uint8_t)(b % (plain + odd));
    if (b < 26) return (char)('A' + b);
    if (b < 36) return (char)('0' + b - 26);
    return kOddChars[b - plain];
}

std::string NameChars(FuzzedDataProvider& in, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += NameChar(in.ConsumeIntegral<uint8_t>());
    return s;
}

// A name as a directory entry may hold it: 8.3 in its many shapes.
std::string Name(FuzzedDataProvider& in) {
    const uint8_t form = in.ConsumeIntegral<uint8_t>();
    const size_t base = 1 + form / 8 % 8;
    switch (form % 8) {
    case 0: return NameChars(in, base);
    case 1: case 2: return NameChars(in, base) + "." + NameChars(in, 1 + form / 64 % 3);
    case 3: return "." + NameChars(in, 1 + base % 3);                             // .GIT
    case 4: return "." + NameChars(in, 1) + "." + NameChars(in, 1);               // .A.B
    case 5: return NameChars(in, 8) + "." + NameChars(in, 3);                     // the longest
    case 6: return form & 0x80 ? ".." : ".";
    default: return NameChars(in, base) + ".";                                    // "NAME."
    }
}

uint8_t Attributes(FuzzedDataProvider& in) {
    return (uint8_t)(in.ConsumeIntegral<uint8_t>() &
                     (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive));
}

uint32_t Size(FuzzedDataProvider& in) {
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    const uint16_t delta = in.ConsumeIntegral<uint16_t>();
    const int32_t near = (int16_t)delta / 64;   // -512 .. 511
    switch (kind % 8) {
    case 0: return 0;
    case 1: return delta % 4096;
    case 2: return (uint32_t)(500000 + near);             // the read-speed test's threshold
    case 3: return (uint32_t)(512000 + near * 64);        // where its reading of a file stops
    case 4: return 1024u * 1024u + delta * 16u;
    case 5: return 0xFFFFFFFFu - (delta % 4096);          // up to 4 GiB - 1
    case 6: return (uint32_t)(0x80000000 + near);         // around 2 GiB
    default: return in.ConsumeIntegral<uint32_t>();
    }
}

// Plain DOS errors a call may fail with.
const uint16_t kErrors[] = {1, 2, 3, 4, 5, 6, 8, 12, 15, 18, 21, 29, 30, 31, 83};
// ... and those a single failure at a chosen call may give: not 2 or 18,
// with which a failing find next is the end of a listing, which no
// program can tell from the real end.
const uint16_t kOneShotErrors[] = {1, 3, 4, 5, 6, 8, 12, 15, 21, 29, 30, 31, 83};

struct FaultPlan {
    uint8_t kind;
    uint16_t path;      // index into the tree's entries
    uint8_t a, b, c;
    uint32_t offset;
};

struct Plan {
    int level = 1;                 // 0..2, 3: no level given
    bool cdrom = true;
    bool nameDrive = true;
    uint8_t trigger = 0;           // 0 none, 1 Esc typed at the start, 2 Esc later, 3 Ctrl-Break
    uint16_t moment = 0;
    uint8_t ticksPerRead = 0;
    uint8_t startDir = 0;
    std::vector<FaultPlan> faults;
    uint8_t oneShotKind = 0;       // 0 none, 1 DOS call, 2 heap, 3 break check, 4 key poll
    uint16_t oneShotCount = 0;
    uint8_t oneShotError = 0;
    MemoryDisc disc;
    std::vector<std::string> dirs;      // root-relative, "" the root
    std::vector<std::string> entries;   // every entry, root-relative
};

void AddEntry(Plan& p, const std::string& path, bool dir) {
    p.entries.push_back(path);
    if (dir) p.dirs.push_back(path);
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "\\" + name;
}

void DecodeTree(FuzzedDataProvider& in, Plan& p) {
    p.dirs.push_back("");
    uint64_t level2Bytes = 0;
    auto fileSize = [&](FuzzedDataProvider& from) {
        uint32_t size = Size(from);
        // A level-2 run reads every byte: big files only while it stays short.
        if (p.level == 2 && level2Bytes + size > kMaxLevel2Bytes) size %= 65536;
        level2Bytes += size;
        return size;
    };
    while (in.remaining_bytes() > 0 && p.entries.size() < kMaxEntries) {
        const uint8_t op = in.ConsumeIntegral<uint8_t>();
        const std::string parent = p.dirs[in.ConsumeIntegral<uint16_t>() % p.dirs.size()];
        switch (op % 8) {
        case 0: case 1: case 2: {
            const std::string path = Join(parent, Name(in));
            const uint8_t attr = Attributes(in);
            p.disc.File(path, fileSize(in), attr);
            AddEntry(p, path, false);
            break;
        }
        case 3: case 4: {
            const std::string path = Join(parent, Name(in));
            p.disc.Dir(path, Attributes(in));
            AddEntry(p, path, true);
            break;
        }
        case 5: {   // nested directories, past every path limit
            const size_t depth = 1 + in.ConsumeIntegral<uint8_t>() % 40;
            const size_t length = 1 + in.ConsumeIntegral<uint8_t>() % 8;
            const char c = NameChar(in.ConsumeIntegral<uint8_t>());
            std::string path = parent;
            for (size_t k = 0; k < depth; ++k) {
                path = Join(path, std::string(length - 1, c) + (char)('0' + k % 10));
                p.disc.Dir(path);
                AddEntry(p, path, true);
            }
            if (op & 0x80) {
                const std::string file = Join(path, "F.BIN");
                p.disc.File(file, fileSize(in));
                AddEntry(p, file, false);
            }
            break;
        }
        default: {  // many at once: past the table of 950 directories
            const bool dirs = op % 8 == 6;
            const size_t count = 1 + in.ConsumeIntegral<uint16_t>() % 1100;
            const char c = NameChar(in.ConsumeIntegral<uint8_t>());
            const uint32_t size = dirs ? 0 : fileSize(in);
            for (size_t k = 0; k < count && p.entries.size() < kMaxEntries; ++k) {
                const std::string path = Join(parent, c + std::to_string(k));
                if (dirs) p.disc.Dir(path);
                else p.disc.File(path, p.level == 2 ? size % 4096 : size);
                AddEntry(p, path, dirs);
            }
            break;
        }
        }
    }
}

void Decode(FuzzedDataProvider& in, Plan& p) {
    const uint8_t setup = in.ConsumeIntegral<uint8_t>();
    p.level = setup % 4;
    p.cdrom = (setup & 4) == 0;
    p.nameDrive = !p.cdrom || (setup & 8) != 0;
    p.trigger = (uint8_t)(setup / 16 % 4);
    p.startDir = (uint8_t)(setup / 64);
    p.ticksPerRead = (uint8_t)(in.ConsumeIntegral<uint8_t>() % 8);
    p.moment = in.ConsumeIntegral<uint16_t>();
    const size_t faults = in.ConsumeIntegral<uint8_t>() % 5;
    for (size_t i = 0; i < faults; ++i) {
        FaultPlan f;
        f.kind = in.ConsumeIntegral<uint8_t>();
        f.path = in.ConsumeIntegral<uint16_t>();
        f.a = in.ConsumeIntegral<uint8_t>();
        f.b = in.ConsumeIntegral<uint8_t>();
        f.c = in.ConsumeIntegral<uint8_t>();
        f.offset = in.ConsumeIntegral<uint32_t>();
        p.faults.push_back(f);
    }
    p.oneShotKind = (uint8_t)(in.ConsumeIntegral<uint8_t>() % 5);
    p.oneShotCount = in.ConsumeIntegral<uint16_t>();
    p.oneShotError = in.ConsumeIntegral<uint8_t>();
    const size_t label = in.ConsumeIntegral<uint8_t>() % 13;
    if (label > 0) {
        std::string l;
        for (size_t k = 1; k < label; ++k) {
            const uint8_t b = in.ConsumeIntegral<uint8_t>();
            l += b >= 0xF0 ? ' ' : NameChar(b);
        }
        p.disc.Label(l);   // an empty label too: the label entry with no name
    }
    DecodeTree(in, p);
}

std::string DosPath(char drive, const std::string& path) {
    return std::string(1, drive) + ":\\" + path;
}

// A path the faults strike: on D: an entry of the tree, the whole drive or
// one that is not there; on C:, where the log goes, the log, the start
// directory, the root or the whole drive. *node: the entry on D:, or -1.
std::string FaultPath(EmuPc& pc, const Plan& p, uint16_t index, char drive, int32_t* node) {
    *node = -1;
    if (drive == 'C') {
        static const char* const onC[] = {"", "C:\\KORMILAN.LOG", "C:\\TOOLS", "C:\\"};
        return onC[index % 4];
    }
    const size_t k = index % (p.entries.size() + 2);
    if (k == 0) return "";
    if (k == 1) return DosPath(drive, "NOWHERE\\X.BIN");
    *node = pc.Disc(drive)->Find(p.entries[k - 2]);
    return DosPath(drive, p.entries[k - 2]);
}

void InjectFaults(EmuPc& pc, const Plan& p) {
    for (const FaultPlan& f : p.faults) {
        const char drive = f.kind & 0x80 ? 'C' : 'D';
        int32_t node = -1;
        const std::string path = FaultPath(pc, p, f.path, drive, &node);
        const EmuFaultKind kind =
            (EmuFaultKind)(f.a % ((int)EmuFaultKind::UnreadableDir + 1));   // each kind
        switch (f.kind % 7) {
        case 0: {   // a bad sector somewhere in a file's data
            const uint32_t size = node >= 0 ? pc.Disc(drive)->Nodes()[node].size : 0;
            pc.InjectBadSector(drive, path, size > 0 ? f.offset % size : f.offset);
            break;
        }
        case 1: pc.InjectUnreadableDir(drive, path); break;
        case 2: pc.InjectNoDisc(drive); break;
        case 3: case 4:
            pc.InjectCritical(drive, path, kind, (uint8_t)(f.b % 13), f.c % 4);
            break;
        default:
            pc.InjectError(drive, path, kind, kErrors[f.b % (sizeof kErrors / sizeof *kErrors)],
                           f.c % 4);
            break;
        }
    }
}

// Entries no DOS call reaches, on any run: a directory past 63 characters
// after "D:\\" (a table entry of 67), a file past 76 or in such a
// directory, and below a name that DOS takes for another one: one ending in
// a dot ("." and ".." too), or more than 8 characters before its first dot
// or 3 after it. The log of any run may name them.
bool BeyondDos(EmuPc& pc, const std::string& path) {
    if (path.size() < 3 || path.compare(0, 3, "D:\\") != 0) return false;
    const std::string rel = path.substr(3);
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('\\', start);
        if (end == std::string::npos) end = rel.size();
        const std::string name = rel.substr(start, end - start);
        const size_t dot = name.find('.');
        if (!name.empty() && name.back() == '.') return true;
        if ((dot == std::string::npos ? name.size() : dot) > 8) return true;
        if (dot != std::string::npos && name.size() - dot - 1 > 3) return true;
        start = end + 1;
    }
    const size_t cut = rel.rfind('\\');
    const int32_t node = pc.Disc('D') ? pc.Disc('D')->Find(rel) : -1;
    const bool dir = node >= 0 && pc.Disc('D')->Nodes()[node].IsDir();
    const size_t dirLength = dir ? rel.size() : cut == std::string::npos ? 0 : cut;
    return dirLength > 63 || rel.size() > 76;
}

// Both runs start from the same PC: the tree on D:, the start directories.
void SetUp(EmuPc& pc, const Plan& p) {
    FuzzStartPc(pc, kCallBudget);
    pc.Drive('D', p.cdrom ? EmuDriveKind::Cdrom : EmuDriveKind::Fixed) = p.disc;
    pc.ticksPerBlockRead = p.ticksPerRead;
    // D:'s own directory, one DOS can be in.
    std::string start;
    if (p.startDir != 0) {
        const std::string& dir = p.dirs[(p.startDir * 7u) % p.dirs.size()];
        const int32_t node = pc.Disc('D')->Find(dir);   // a later file may have taken its name
        if (node >= 0 && pc.Disc('D')->Nodes()[node].IsDir() && !BeyondDos(pc, DosPath('D', dir)))
            start = dir;
    }
    pc.SetCurrent('D', start);
    pc.SetCurrent('C', "TOOLS");
}

std::string Tail(const Plan& p) {
    std::string tail = p.nameDrive ? " D:" : "";
    if (p.level < 3) tail += " /" + std::to_string(p.level);
    return tail;
}

std::string Describe(const Plan& p, const EmuPc* pc) {
    std::string s = "tail \"" + Tail(p) + "\", " + std::to_string(p.entries.size()) + " entries";
    if (pc) {
        for (const EmuFault& f : pc->faults)
            s += "\n  fault " + std::string(1, f.drive) + " \"" + Printable(f.path) + "\" kind " +
                 std::to_string((int)f.kind) + (f.critical ? " critical " : " error ") +
                 std::to_string(f.code) + " block " + std::to_string(f.block) + " offset " +
                 std::to_string(f.offset) + ": " + std::to_string(f.hits) + " hits";
        const EmuOneShot& o = pc->oneShot;
        s += "\n  one-shot: DOS call " + std::to_string(o.dosCall) +
             (o.critical ? " critical " : " error ") + std::to_string(o.code) + ", heap request " +
             std::to_string(o.heapRequest) + ", break check " + std::to_string(o.breakCheck) +
             ", key poll " + std::to_string(o.keyPoll) +
             (o.struck ? ", struck " + std::to_string(o.function) + " " + Printable(o.path)
                       : ", not struck");
        s += "\n  trigger " + std::to_string(p.trigger) + " after " +
             std::to_string(pc->triggers.empty() ? 0 : pc->triggers[0].afterCharWrites) +
             " character writes";
    }
    for (const std::string& e : p.entries) {
        if (s.size() > 4000) {
            s += "\n  ...";
            break;
        }
        s += "\n  " + Printable(e);
    }
    return s;
}

// The failures of the run, and what no run can reach.
RunFailures FailuresAndLimits(EmuPc& pc) {
    RunFailures f = FailuresOf(pc, 'D');
    std::function<bool(const std::string&)> failed = f.failedEntry;
    f.failedEntry = [&pc, failed](const std::string& path) {
        return failed(path) || BeyondDos(pc, path);
    };
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Plan p;
    Decode(in, p);
    const std::string tail = Tail(p);

    // The tree alone.
    EmuPc clean;
    SetUp(clean, p);
    RunStartState start = StartStateOf(clean, 'D');
    const int cleanCode = EmuRun(clean, tail);
    CheckRunOrAbort(clean, cleanCode, start, FailuresAndLimits(clean), "clean run, " + Describe(p, nullptr));
    start.cleanLog = LogLinesOf(clean, start.logPath);

    // The same with what goes wrong.
    EmuPc pc;
    SetUp(pc, p);
    InjectFaults(pc, p);
    EmuOneShot& o = pc.oneShot;
    switch (p.oneShotKind) {
    case 1:
        o.dosCall = 1 + p.oneShotCount % std::max<uint32_t>(1, clean.counts.dosCalls);
        o.critical = p.oneShotError & 0x80;
        o.code = o.critical ? p.oneShotError % 13
                            : kOneShotErrors[p.oneShotError % (sizeof kOneShotErrors /
                                                               sizeof *kOneShotErrors)];
        break;
    case 2: o.heapRequest = 1 + p.oneShotCount % std::max<uint32_t>(1, clean.counts.heapRequests); break;
    case 3: o.breakCheck = 1 + p.oneShotCount % std::max<uint32_t>(1, clean.counts.breakChecks); break;
    case 4: o.keyPoll = 1 + p.oneShotCount % std::max<uint32_t>(1, clean.counts.keyPolls); break;
    default: break;
    }
    const uint64_t writes = std::max<uint64_t>(1, clean.charWrites);
    EmuTrigger t;
    t.afterCharWrites = (uint32_t)(1 + p.moment % writes);
    switch (p.trigger) {
    case 1: pc.TypeKeys("\x1b"); break;
    case 2: t.keys.push_back(0x011B); pc.triggers.push_back(t); break;
    case 3: t.pressBreak = true; pc.triggers.push_back(t); break;
    default: break;
    }
    const int code = EmuRun(pc, tail);
    // KORMILAN_FUZZ_SHOW=1: what an input is and does, for looking at one.
    if (getenv("KORMILAN_FUZZ_SHOW")) {
        fprintf(stderr, "%s\nexit codes %d and %d\n", Describe(p, &pc).c_str(), cleanCode, code);
        for (int row = 1; row <= 25; ++row) fprintf(stderr, "  %s\n", ScreenRow(pc.RowText(row)).c_str());
    }
    CheckRunOrAbort(pc, code, start, FailuresAndLimits(pc), "faulted run, " + Describe(p, &pc));
    return 0;
}
