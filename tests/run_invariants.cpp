#include "tests/run_invariants.h"

#include <algorithm>

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

// A full DOS path without its trailing backslash, but a root's.
std::string Canonical(std::string path) {
    path = Upper(path);
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::vector<std::string> Lines(const std::string& bytes, bool* wellFormed) {
    std::vector<std::string> lines;
    *wellFormed = true;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            *wellFormed = false;
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Trimmed(const std::string& s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The entry a failure line names: the path after " : ", without a DOS error.
bool NamedEntry(const std::string& line, std::string* path) {
    static const char* const kinds[] = {"Open error : ", "Read error : ",
                                        "Change directory error : ", "Directory read error : ",
                                        "Path too long : "};
    for (const char* kind : kinds) {
        const std::string k = kind;
        if (line.compare(0, k.size(), k) != 0) continue;
        std::string rest = line.substr(k.size());
        const size_t error = rest.find(" (DOS error ");
        if (error != std::string::npos) rest.resize(error);
        *path = Canonical(rest);
        return true;
    }
    return false;
}

bool IsReadCall(uint8_t function) {
    switch (function) {
    case 0x3B: case 0x3D: case 0x3F: case 0x42: case 0x4E: case 0x4F: return true;
    default: return false;
    }
}

bool Below(const std::string& path, const std::string& dir) {
    if (path == dir) return true;
    if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
    return dir.size() == 3 || path[dir.size()] == '\\';
}

}  // namespace

RunStartState StartStateOf(const EmuPc& pc, char testedDrive) {
    RunStartState s;
    s.startDrive = pc.CurrentDriveLetter();
    for (int i = 0; i < 26; ++i) s.dirs[i] = pc.CurrentDirOf((char)('A' + i));
    s.testedDrive = testedDrive;
    return s;
}

std::vector<std::string> LogLinesOf(EmuPc& pc, const std::string& logPath) {
    bool wellFormed = true;
    if (!pc.FileExists(logPath)) return {};
    return Lines(pc.FileBytes(logPath), &wellFormed);
}

RunFailures FailuresOf(const EmuPc& pc, char testedDrive) {
    RunFailures f;
    std::vector<std::string> entries;       // failed exactly there
    std::vector<std::string> trees;         // failed there and below
    const EmuOneShot& o = pc.oneShot;
    const std::string tested = std::string(1, testedDrive) + ":";
    if (o.struck && o.dosCall) {
        const std::string path = Canonical(o.path);
        entries.push_back(path);
        if (path.compare(0, 2, tested) == 0 && IsReadCall(o.function)) f.couldNotRead = true;
        f.dosCodes.push_back(o.critical ? (o.function >= 0x39 ? 150 + o.code : 255) : o.code);
    }
    for (const EmuFault& fault : pc.faults) {
        if (fault.hits == 0) continue;
        const std::string path =
            fault.path.empty() ? std::string(1, fault.drive) + ":\\" : Canonical(fault.path);
        const bool onTested = fault.drive == testedDrive;
        switch (fault.kind) {
        // Not reading the disc: the log's calls, and the query of a drive's
        // current directory (as 47h is no read call above).
        case EmuFaultKind::Create: case EmuFaultKind::Close: case EmuFaultKind::Write:
        case EmuFaultKind::CurrentDir:
            entries.push_back(path);
            break;
        default:
            trees.push_back(path);
            if (onTested) f.couldNotRead = true;
            break;
        }
        // A real drive's damage answers with codes of its own, whatever the
        // fault's critical flag and code say: a bad sector fails the read
        // with 21; in an unreadable directory find first answers 18, an open
        // 2, and anything below it is not found (3).
        switch (fault.kind) {
        case EmuFaultKind::BadSector: f.dosCodes.push_back(21); break;
        case EmuFaultKind::UnreadableDir: f.dosCodes.insert(f.dosCodes.end(), {18, 2, 3}); break;
        default: f.dosCodes.push_back(fault.critical ? 150 + fault.code : fault.code); break;
        }
    }
    f.failedEntry = [entries, trees](const std::string& path) {
        const std::string p = Canonical(path);
        if (std::find(entries.begin(), entries.end(), p) != entries.end()) return true;
        for (const std::string& t : trees)
            if (Below(p, t)) return true;
        return false;
    };
    return f;
}

std::vector<std::string> CheckRunInvariants(EmuPc& pc, int exitCode, const RunStartState& start,
                                            const RunFailures& failures) {
    std::vector<std::string> bad;
    auto fail = [&bad](const std::string& m) { bad.push_back(m); };

    // It ended, with a code of the program's.
    if (exitCode == kEmuViolation) {
        for (const std::string& v : pc.violations) fail("violation: " + v);
        return bad;
    }
    if (exitCode == kEmuReturned) {
        fail("the program returned instead of exiting");
        return bad;
    }
    const bool dosCode = std::find(failures.dosCodes.begin(), failures.dosCodes.end(), exitCode) !=
                         failures.dosCodes.end();
    if (!(exitCode == 0 || exitCode == 1 || exitCode == 203 || exitCode == 255 || dosCode))
        fail("exit code " + std::to_string(exitCode) + " is none the program gives here");

    // A run that ended through its own end released what it took; after
    // 203 and 255 DOS takes back memory and handles at the exit.
    const bool ownEnd = exitCode != 203 && exitCode != 255;
    if (ownEnd && pc.HeapBlocksHeld() != 0)
        fail(std::to_string(pc.HeapBlocksHeld()) + " heap blocks still held");
    if (ownEnd && pc.OpenHandles() != 0)
        fail(std::to_string(pc.OpenHandles()) + " handles still open");

    // The PC as it was found: the start drive and directory, and the tested
    // drive's own directory, unless putting them back failed and said so.
    const std::string bottom = pc.RowText(23);
    const bool saidNotRestored = bottom.find("not restored : ") != std::string::npos;
    if (!(saidNotRestored && dosCode)) {
        if (pc.CurrentDriveLetter() != start.startDrive)
            fail(std::string("current drive ") + pc.CurrentDriveLetter() + ": instead of " +
                 start.startDrive + ":");
        for (char d : {start.startDrive, start.testedDrive}) {
            const std::string now = pc.CurrentDirOf(d);
            if (now != start.dirs[d - 'A'])
                fail(std::string(1, d) + ": is in \\" + now + " instead of \\" +
                     start.dirs[d - 'A']);
        }
    }

    // Nothing written but the screen and the log.
    if (pc.offScreenWrites != 0)
        fail(std::to_string(pc.offScreenWrites) + " characters written outside the screen");
    for (const std::string& written : pc.filesWritten)
        if (Canonical(written) != Canonical(start.logPath)) fail("wrote to " + written);

    // The log: CR LF lines, each one the clean run has or one that names an
    // entry whose call failed.
    bool wellFormed = true;
    const bool logExists = pc.FileExists(start.logPath);
    const std::vector<std::string> log =
        logExists ? Lines(pc.FileBytes(start.logPath), &wellFormed) : std::vector<std::string>();
    if (!wellFormed) fail("the log's last line has no CR LF");
    std::vector<std::string> clean = start.cleanLog;
    for (const std::string& line : log) {
        auto known = std::find(clean.begin(), clean.end(), line);
        if (known != clean.end()) {
            clean.erase(known);
            continue;
        }
        std::string entry;
        if (!NamedEntry(line, &entry)) {
            fail("log line of no known kind: " + line);
        } else if (!failures.failedEntry || !failures.failedEntry(entry)) {
            fail("log line names an entry whose calls did not fail: " + line);
        }
    }

    // Never a clean-looking end when something could not be read: "Done",
    // a blank Status and an empty log, as a good disc ends. Not "as the run
    // without failures ends": when that run already reports trouble (an
    // empty root's "No entries found", a tree past the table, paths too
    // long), the Status holds only the first trouble and level 0 has no
    // log, so a failure on such a disc may end just as the run without it
    // does, which still is not the end of a good disc. Row 20 keeps the
    // last failure line of the file test, on the screen also when its line
    // could not be written to the log (such a line is lost, by design).
    const bool done = bottom.find("Done!!!!!!!") != std::string::npos;
    const std::string status = Trimmed(pc.RowText(12).substr(61, 18));
    const std::string lastFailure = Trimmed(pc.RowText(20).substr(2, 75));
    const bool cleanLooking = done && status.empty() && log.empty() && lastFailure.empty();
    if (failures.couldNotRead && cleanLooking)
        fail("something could not be read, yet the run ends as a clean one");
    return bad;
}
