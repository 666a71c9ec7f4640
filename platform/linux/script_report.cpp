// The runner's report of a run.
#include "platform/linux/script_report.h"

#include <stdlib.h>

#include <map>

#include <nlohmann/json.hpp>

#include "platform/linux/display_text.h"
#include "platform/linux/exit_status.h"
#include "platform/linux/sum_report.h"

namespace {

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : between) + p;
    return s;
}

// Where a failure or an untested entry lies beyond its DOS path, and what
// was said of it: "   (host /x/y: reason)".
std::string Beside(const std::string& hostPath, const std::string& reason) {
    if (hostPath.empty() && reason.empty()) return std::string();
    std::string s = "   (";
    s += hostPath.empty() ? "disc" : "host " + HostShown(hostPath);
    if (!reason.empty()) s += ": " + HostShown(reason);
    return s + ")";
}

// Lists of one kind are shown in full up to this many lines of text; the
// JSON report holds them all.
const size_t kTextLines = 50;

std::string UntestedLine(const ReportUntested& u) {
    if (u.kind == "nothing-to-test") return u.detail;
    if (u.kind == "bad-list-line" || (u.kind == "not-verified" && u.dosPath.empty())) return HostShown(u.detail);
    if (u.kind == "audio-track") return u.detail + (u.hostPath.empty() ? "" : "   (" + HostShown(u.hostPath) + ")");
    std::string s = DosShown(u.dosPath);
    std::string what = u.detail;
    if (u.kind == "oversized") what = Thousands(u.bytes) + " bytes: DOS sees 4,294,967,295";
    if (u.directories > 0)
        what += ", " + Thousands(u.directories) + (u.directories == 1 ? " directory" : " directories") +
                " and " + Thousands(u.files) + (u.files == 1 ? " file" : " files");
    return s + Beside(u.hostPath, what);
}

}  // namespace

std::string Outcome(const RunReport& r) {
    switch (r.exitStatus) {
    case kExitGood: return "good: nothing failed";
    case kExitFailures:
        return std::to_string(r.failures.size()) +
               (r.failures.size() == 1 ? " failure found" : " failures found");
    case kExitIncomplete: return "incomplete: " + Joined(IncompleteReasons(r), "; ");
    case kExitOutputFailed: return "the runner could not write its output";
    case kExitViolation: return "stopped by the emulated PC";
    case kExitNoDrive: return "no drive to test";
    case kExitOldProcessor: return "the processor is older than an 80386";
    case kExitOutOfMemory: return "out of memory";
    case kExitBreak: return "stopped by Ctrl-C";
    default: return "ended with DOS error " + std::to_string(r.exitStatus);
    }
}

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
                          (r.hostRoot.empty() ? "" : "  " + HostShown(r.hostRoot)));
        row("Label:", r.label.empty() ? "none" : DosShown(r.label));
        if (!r.session.empty()) row("Session:", r.session);
        row("Level:", std::to_string(r.level));
        row("Directories:", Thousands((uint64_t)(r.directories > 0 ? r.directories : 0)) + " (" +
                                Thousands((uint64_t)(r.rootDirectories > 0 ? r.rootDirectories : 0)) +
                                " in the root)" +
                                (r.unreachedDirectories ? "; " + Thousands(r.unreachedDirectories) +
                                                              " named by the path table that no record reaches"
                                                        : ""));
        row("Files:", Thousands((uint64_t)(r.files > 0 ? r.files : 0)));
        // The program's total stops at 4,294,967,295; the disc's own sizes beside it.
        row("Size:", Thousands(r.bytes) + " bytes" +
                         (r.trueBytesKnown && r.trueBytes != r.bytes
                              ? " (" + Thousands(r.trueBytes) + " bytes by the disc's sizes)"
                              : ""));
        row("Read speed:", r.speed);
        row("Status:", r.status.empty() ? "-" : DosShown(r.status));
    }
    row("Failures:", std::to_string(r.failures.size()));
    for (const ReportFailure& f : r.failures)
        out += "  " + DosShown(f.line) + Beside(f.hostPath, f.reason) + "\n";
    if (!r.untested.empty()) {
        row("Not tested:", std::to_string(r.untested.size()));
        std::map<std::string, size_t> shown;
        for (const ReportUntested& u : r.untested)
            if (++shown[u.kind] <= kTextLines) out += "  " + UntestedLine(u) + "\n";
        for (const auto& kind : shown)
            if (kind.second > kTextLines)
                out += "  ... and " + Thousands(kind.second - kTextLines) + " more " + kind.first +
                       " (all of them in --report)\n";
    }
    out += SumReportText(r.sums, kTextLines);
    for (const std::string& e : r.outputErrors) row("Not written:", HostShown(e));
    if (!r.logPath.empty()) row("Log:", HostShown(r.logPath));
    row("Result:", Outcome(r) + " (exit status " + std::to_string(r.exitStatus) + ")");
    return out;
}

std::string ReportJson(const RunReport& r) {
    using json = nlohmann::ordered_json;
    auto text = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
    json j;
    j["drive"] = text(r.drive);
    j["cdrom"] = r.driveIsCdrom;
    j["hostPath"] = text(r.hostRoot);
    j["label"] = text(DosUtf8(r.label));
    j["level"] = r.level;
    j["status"] = DosUtf8(r.status);
    j["counts"] = {{"directories", r.directories},
                   {"rootDirectories", r.rootDirectories},
                   {"unreachedDirectories", r.unreachedDirectories},
                   {"files", r.files},
                   {"bytes", r.bytes},
                   {"trueBytes", r.trueBytesKnown ? json(r.trueBytes) : json(nullptr)}};
    j["session"] = text(r.session);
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
                            {"phase", f.phase},
                            {"line", DosShown(f.line)},
                            {"dosPath", DosUtf8(f.dosPath)},
                            {"hostPath", text(f.hostPath)},
                            {"dosError", f.dosError < 0 ? json(nullptr) : json(f.dosError)},
                            {"reason", text(f.reason)}});
    j["failures"] = failures;
    json untested = json::array(), oversized = json::array();
    for (const ReportUntested& u : r.untested) {
        untested.push_back({{"kind", u.kind},
                            {"dosPath", text(DosUtf8(u.dosPath))},
                            {"hostPath", text(u.hostPath)},
                            {"directories", u.directories},
                            {"files", u.files},
                            {"detail", u.detail}});
        if (u.kind == "oversized")
            oversized.push_back({{"dosPath", DosUtf8(u.dosPath)},
                                 {"hostPath", text(u.hostPath)},
                                 {"bytes", u.bytes},
                                 {"bytesSeen", 4294967295u}});
    }
    j["notTested"] = untested;
    j["notWhollyTested"] = oversized;
    j["noDisc"] = r.noDisc;
    j["outputErrors"] = r.outputErrors;
    j["checksums"] = SumReportJson(r.sums);
    j["log"] = text(r.logPath);
    j["programExitCode"] = r.programCode < 0 ? json(nullptr) : json(r.programCode);
    j["result"] = Outcome(r);
    j["exitCode"] = r.exitStatus;
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string EndReason(const RunReport& r) {
    std::vector<std::string> lines;
    for (const std::string& e : r.outputErrors) lines.push_back("not written: " + HostShown(e));
    for (const std::string& d : r.noDisc) lines.push_back(HostShown(d));
    switch (r.exitStatus) {
    case kExitNoDrive:
        lines.push_back("no drive to test: no CD-ROM drive and none named (give a directory: "
                        "kormilan PATH, or mount a disc)");
        break;
    case kExitOldProcessor: lines.push_back("the program needs an 80386 or later"); break;
    case kExitOutOfMemory: lines.push_back("the program ran out of memory"); break;
    case kExitBreak: lines.push_back("stopped by Ctrl-C (Ctrl-Break)"); break;
    case kExitViolation:
        for (const std::string& v : r.violations) lines.push_back("the emulated PC stopped the program: " + v);
        if (r.violations.empty()) lines.push_back("the emulated PC stopped the program");
        break;
    case kExitIncomplete:
        lines.push_back("the test is incomplete: " + Joined(IncompleteReasons(r), "; "));
        break;
    case kExitGood:
    case kExitFailures:
    case kExitOutputFailed:   // the lines above say it
        break;
    default:
        lines.push_back("the program ended with DOS error " + std::to_string(r.exitStatus) + ": " +
                        (r.logProblem.empty() ? "its log could not be written or closed, or its start "
                                                "directory could not be put back"
                                              : HostShown(r.logProblem)));
    }
    return Joined(lines, "\n");
}
