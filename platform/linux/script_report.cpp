// The runner's report of a run.
#include "platform/linux/script_report.h"

#include <string.h>

#include <nlohmann/json.hpp>

#include "platform/emu/emu_host.h"
#include "platform/linux/exit_status.h"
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

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The host path of a full DOS path on a host drive, empty when none.
std::string HostPathOf(EmuPc& pc, const std::string& dosPath) {
    if (dosPath.size() < 3 || dosPath[1] != ':' || dosPath[2] != '\\') return std::string();
    EmuDisc* disc = pc.Disc(dosPath[0]);
    if (!disc || disc->hostRoot.empty()) return std::string();
    std::string rel = dosPath.substr(3);
    while (!rel.empty() && rel.back() == '\\') rel.pop_back();
    const int32_t node = disc->Find(rel);
    return node < 0 ? std::string() : disc->nodes[node].hostPath;
}

ReportFailure FailureOfLine(EmuPc& pc, const std::string& line) {
    ReportFailure f;
    f.line = line;
    const size_t sep = line.find(" : ");
    const std::string kind = sep == std::string::npos ? line : line.substr(0, sep);
    std::string path = sep == std::string::npos ? std::string() : line.substr(sep + 3);
    const size_t code = path.find(" (DOS error ");
    if (code != std::string::npos) {
        f.dosError = atoi(path.c_str() + code + 12);
        path.resize(code);
    }
    f.kind = kind == "Open error" ? "open"
           : kind == "Read error" ? "read"
           : kind == "Change directory error" ? "chdir"
           : kind == "Directory read error" ? "list"
           : kind == "Path too long" ? "path-too-long" : "other";
    f.dosPath = path;
    f.hostPath = HostPathOf(pc, path);
    return f;
}

const char* OperationOf(EmuNoteKind kind) {
    switch (kind) {
    case EmuNoteKind::List: return "list";
    case EmuNoteKind::ListCut: return "list-cut";
    case EmuNoteKind::Examine: return "examine";
    case EmuNoteKind::Open: return "open";
    case EmuNoteKind::Read: return "read";
    case EmuNoteKind::Write: return "write";
    default: return "";
    }
}

std::string HostErrorText(EmuNoteKind kind, int error) {
    if (kind == EmuNoteKind::Open && error == ENXIO) return "not a regular file";
    if (kind == EmuNoteKind::Write && error == ENOSPC) return "written only in part: no space left";
    return strerror(error);
}

}  // namespace

RunReport GatherReport(EmuPc& pc, int programCode, const std::string& log) {
    RunReport r;
    r.programCode = programCode;
    r.violations = pc.violations;
    const std::string root = Plain(DriveRoot);
    if (root.size() >= 2 && root[0] >= 'A' && root[0] <= 'Z' && root[1] == ':') {
        r.drive = root.substr(0, 2);
        EmuDisc* disc = pc.Disc(root[0]);
        if (disc) r.hostRoot = disc->hostRoot;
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
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) r.failures.push_back(FailureOfLine(pc, line));
        at = end + 1;
    }
    for (int d = 0; d < 26; ++d) {
        EmuDisc* disc = pc.Disc((char)('A' + d));
        if (!disc) continue;
        for (const EmuDiscNote& n : disc->notes) {
            const std::string dosPath = std::string(1, (char)('A' + d)) + ":\\" +
                                        EmuHostDosPath(*disc, n.node) +
                                        (disc->nodes[n.node].IsDir() && n.node ? "\\" : "");
            if (n.kind == EmuNoteKind::Oversized) {
                r.oversized.push_back(ReportOversized{dosPath, disc->nodes[n.node].hostPath, n.hostSize});
            } else if (n.kind == EmuNoteKind::Write) {
                r.outputErrors.push_back("the log " + disc->nodes[n.node].hostPath + ": " +
                                         HostErrorText(n.kind, n.error));
            } else {
                r.hostErrors.push_back(ReportHostError{OperationOf(n.kind), dosPath,
                                                       disc->nodes[n.node].hostPath,
                                                       HostErrorText(n.kind, n.error)});
            }
        }
    }
    return r;
}

int ExitStatusOf(const RunReport& r) {
    if (r.programCode == kEmuViolation || r.programCode < 0) return kExitViolation;
    if (r.programCode != 0) return r.programCode;
    if (!r.outputErrors.empty()) return kExitOutputFailed;
    const bool statusFailure = !r.status.empty() && r.status != "Terminated";
    if (!r.failures.empty() || statusFailure || !r.hostErrors.empty()) return kExitFailures;
    if (r.stoppedByEsc || !r.oversized.empty()) return kExitIncomplete;
    return kExitGood;
}

namespace {

std::string Outcome(const RunReport& r) {
    switch (r.exitStatus) {
    case kExitGood: return "good: nothing failed";
    case kExitFailures: return "failures found";
    case kExitIncomplete: return r.stoppedByEsc ? "incomplete: stopped with Esc"
                                                : "incomplete: files of 4 GiB or more";
    case kExitOutputFailed: return "the runner could not write its output";
    case kExitViolation: return "stopped by the emulated PC";
    case 1: return "no drive to test";
    case 202: return "the processor is older than an 80386";
    case 203: return "out of memory";
    case 255: return "stopped by Ctrl-C";
    default: return "ended with DOS error " + std::to_string(r.exitStatus);
    }
}

}  // namespace

std::string ReportText(const RunReport& r, const std::string& screenText) {
    std::string out = screenText;
    if (!out.empty()) out += '\n';
    auto row = [&](const std::string& name, const std::string& value) {
        out += name;
        out.append(name.size() < 14 ? 14 - name.size() : 1, ' ');
        out += value;
        out += '\n';
    };
    if (r.drive.empty()) {
        row("Drive:", "none tested");
    } else {
        row("Drive:", r.drive + (r.driveIsCdrom ? " (CD-ROM)" : " (not a CD-ROM drive)") +
                          (r.hostRoot.empty() ? "" : "  " + r.hostRoot));
        row("Label:", r.label.empty() ? "none" : r.label);
        row("Level:", std::to_string(r.level));
        row("Directories:", Thousands((uint64_t)(r.directories > 0 ? r.directories : 0)) + " (" +
                                Thousands((uint64_t)(r.rootDirectories > 0 ? r.rootDirectories : 0)) +
                                " in the root)");
        row("Files:", Thousands((uint64_t)(r.files > 0 ? r.files : 0)));
        row("Size:", Thousands(r.bytes) + " bytes");
        row("Read speed:", r.speed);
        row("Status:", r.status.empty() ? "-" : r.status);
    }
    row("Failures:", std::to_string(r.failures.size()));
    for (const ReportFailure& f : r.failures)
        out += "  " + f.line + (f.hostPath.empty() ? "" : "   (host " + f.hostPath + ")") + "\n";
    if (!r.hostErrors.empty()) {
        row("Host errors:", std::to_string(r.hostErrors.size()));
        for (const ReportHostError& e : r.hostErrors)
            out += "  " + e.operation + " " + e.dosPath + "   (host " + e.hostPath + "): " + e.error + "\n";
    }
    if (!r.oversized.empty()) {
        row("Not wholly tested:", std::to_string(r.oversized.size()) +
                                      " (4 GiB or more: DOS sees 4,294,967,295 bytes)");
        for (const ReportOversized& o : r.oversized)
            out += "  " + o.dosPath + "   (host " + o.hostPath + ", " + Thousands(o.hostSize) +
                   " bytes)\n";
    }
    for (const std::string& e : r.outputErrors) row("Not written:", e);
    if (!r.logPath.empty()) row("Log:", r.logPath);
    row("Result:", Outcome(r) + " (exit status " + std::to_string(r.exitStatus) + ")");
    return out;
}

std::string ReportJson(const RunReport& r) {
    using json = nlohmann::ordered_json;
    json j;
    j["drive"] = r.drive.empty() ? json(nullptr) : json(r.drive);
    j["cdrom"] = r.driveIsCdrom;
    j["hostPath"] = r.hostRoot.empty() ? json(nullptr) : json(r.hostRoot);
    j["label"] = r.label.empty() ? json(nullptr) : json(r.label);
    j["level"] = r.level;
    j["status"] = r.status;
    j["counts"] = {{"directories", r.directories},
                   {"rootDirectories", r.rootDirectories},
                   {"files", r.files},
                   {"bytes", r.bytes}};
    // "1,234.5 KByte/Sec" also as a number; null when not measured.
    std::string digits;
    for (char c : r.speed)
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    const bool measured = r.speed.find("KByte/Sec") != std::string::npos && !digits.empty();
    j["speed"] = {{"text", r.speed},
                  {"kbytesPerSecond", measured ? json(atof(digits.c_str())) : json(nullptr)}};
    j["stoppedByEsc"] = r.stoppedByEsc;
    json failures = json::array();
    for (const ReportFailure& f : r.failures)
        failures.push_back({{"kind", f.kind},
                            {"line", f.line},
                            {"dosPath", f.dosPath},
                            {"hostPath", f.hostPath.empty() ? json(nullptr) : json(f.hostPath)},
                            {"dosError", f.dosError < 0 ? json(nullptr) : json(f.dosError)}});
    j["failures"] = failures;
    json host = json::array();
    for (const ReportHostError& e : r.hostErrors)
        host.push_back({{"operation", e.operation},
                        {"dosPath", e.dosPath},
                        {"hostPath", e.hostPath},
                        {"error", e.error}});
    j["hostErrors"] = host;
    json oversized = json::array();
    for (const ReportOversized& o : r.oversized)
        oversized.push_back({{"dosPath", o.dosPath},
                             {"hostPath", o.hostPath},
                             {"bytes", o.hostSize},
                             {"bytesSeen", 4294967295u}});
    j["notWhollyTested"] = oversized;
    j["outputErrors"] = r.outputErrors;
    j["log"] = r.logPath.empty() ? json(nullptr) : json(r.logPath);
    j["programExitCode"] = r.programCode < 0 ? json(nullptr) : json(r.programCode);
    j["exitCode"] = r.exitStatus;
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string EndReason(const RunReport& r) {
    switch (r.exitStatus) {
    case 1:
        return "no drive to test: no CD-ROM drive and none named (give a directory: "
               "kormilan PATH, or mount a disc)";
    case 202: return "the program needs an 80386 or later";
    case 203: return "the program ran out of memory";
    case 255: return "stopped by Ctrl-C (Ctrl-Break)";
    case kExitViolation: {
        std::string s;
        for (const std::string& v : r.violations)
            s += (s.empty() ? "" : "\nkormilan: ") + std::string("the emulated PC stopped the program: ") + v;
        return s.empty() ? "the emulated PC stopped the program" : s;
    }
    case kExitIncomplete:
        return r.stoppedByEsc ? "stopped by Esc: the test is incomplete"
                              : "files of 4 GiB or more were tested only as far as DOS sees them";
    case kExitGood:
    case kExitFailures:
        return std::string();
    case kExitOutputFailed: {
        std::string s;
        for (const std::string& e : r.outputErrors) s += (s.empty() ? "" : "\nkormilan: ") + ("not written: " + e);
        return s;
    }
    default:
        return "the program ended with DOS error " + std::to_string(r.exitStatus) + ": " +
               (r.logProblem.empty() ? "its log could not be written or closed, or its start "
                                       "directory could not be put back"
                                     : r.logProblem);
    }
}
