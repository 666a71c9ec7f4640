// The runner's report of a run.
#include "platform/linux/reports/script_report.h"

#include <stdlib.h>

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/facts/host_speed.h"
#include "platform/linux/facts/report_lists.h"
#include "platform/linux/reports/report_words.h"
#include "platform/linux/checksums/sum_report.h"

namespace {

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
    s += hostPath.empty() ? "disc" : "host " + HostBrief(hostPath);
    if (!reason.empty()) s += ": " + HostShown(reason);   // the runner's words, what they name cut already
    return s + ")";
}

// What an untested entry's line says of it beside its path.
std::string UntestedWhat(const ReportUntested& u) {
    std::string what = u.detail;
    if (u.kind == ReportKind::Oversized) what = Thousands(u.bytes) + " bytes: DOS sees 4,294,967,295";
    if (u.directories > 0)
        what += ", " + DirectoriesAndFiles(u.directories, u.files);
    return what;
}

std::string UntestedLine(const ReportUntested& u) {
    if (u.kind == ReportKind::NothingToTest) return u.detail;
    if (u.kind == ReportKind::BadListLine || (u.kind == ReportKind::NotVerified && u.dosPath.empty()))
        return HostShown(u.detail);
    if (u.kind == ReportKind::AudioTrack) return u.detail + (u.hostPath.empty() ? "" : "   (" + HostBrief(u.hostPath) + ")");
    return DosBrief(u.dosPath) + Beside(u.hostPath, UntestedWhat(u));
}

// Words that begin a line of their own, their first letter upper case.
std::string Capitalised(std::string words) {
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = (char)(words[0] - 'a' + 'A');
    return words;
}

// An entry of the text report: its first finding's line, every further
// finding of it on a line of its own below, its path not named again.
std::string EntryLines(const ReportEntry& e) {
    std::string out;
    for (size_t i = 0; i < e.failures.size(); ++i) {
        const ReportFailure& f = e.failures[i];
        if (i == 0) out += "  " + DosShown(f.line) + Beside(f.hostPath, f.reason) + "\n";
        else out += "    " + DosShown(LineWithoutPath(f)) + (f.reason.empty() ? "" : ": " + HostShown(f.reason)) + "\n";
    }
    for (size_t i = 0; i < e.untested.size(); ++i) {
        const ReportUntested& u = e.untested[i];
        if (i == 0 && e.failures.empty()) out += "  " + UntestedLine(u) + "\n";
        else out += "    " + Capitalised(HostShown(UntestedWhat(u))) + "\n";
    }
    return out;
}

// A gap of an entry as numbers: its sectors, of how many, its bytes, its runs.
void WriteGapJson(const RescueGap& gap, JsonWriter& j) {
    j.BeginObject();
    j.Key("sectors").Uint(gap.sectors);
    j.Key("ofSectors").Uint(gap.ofSectors);
    j.Key("bytes").Uint(gap.bytes);
    j.Key("runs").BeginArray();
    for (const auto& run : gap.runs) {
        j.BeginObject();
        j.Key("first").Uint(run.first);
        j.Key("count").Uint(run.second - run.first);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

// What the tested drive's disc was read from; null when nothing names it.
void WriteTestedJson(const RunReport& r, JsonWriter& j) {
    const TestedSource& t = r.tested;
    if (t.disc.empty()) {
        j.Null();
        return;
    }
    j.BeginObject();
    j.Key("path").String(t.disc);
    j.Key("tree").Bool(t.tree);
    j.Key("sheet").TextOrNull(t.sheet);
    j.Key("trackFiles").Strings(t.tracks);
    j.Key("mapfile").TextOrNull(t.mapfile);
    // What the mapfile marks of the disc; null without one, or when the
    // disc's sectors could not be read to compare.
    j.Key("unrescued");
    if (t.mapfile.empty() || !r.discGap.known) {
        j.Null();
    } else {
        j.BeginObject();
        j.Key("sectors").Uint(r.discGap.unrescued);
        j.Key("ofSectors").Uint(r.discGap.sectors);
        j.Key("inNoEntry").Uint(r.discGap.elsewhere);
        j.EndObject();
    }
    j.EndObject();
}

}  // namespace

std::string Outcome(const RunReport& r) {
    if (r.signal) return "incomplete: " + Joined(IncompleteReasons(r), "; ");
    switch (r.exitStatus) {
    case kExitGood: return "good: nothing failed";
    case kExitFailures: {
        const size_t n = ReportEntries(r).Failed();
        return std::to_string(n) + " " + PluralOf(n, "failure", "failures") + " found";
    }
    case kExitIncomplete: return "incomplete: " + Joined(IncompleteReasons(r), "; ");
    case kExitOutputFailed: return "the runner could not write its output";
    case kExitViolation: return "stopped by the emulated PC";
    case kExitNoDrive: return "no drive to test";
    case kExitOldProcessor: return "the processor is older than an 80386";
    case kExitOutOfMemory:
        return r.runnerOutOfMemory ? "out of memory: the runner ran out, and this report holds what it had"
                                   : "out of memory";
    case kExitBreak: return "stopped by Ctrl-C";
    default: return "ended with DOS error " + std::to_string(r.exitStatus);
    }
}

std::string ReportText(const RunReport& r, const std::string& screenText) {
    std::string out = screenText;
    if (!out.empty()) out += '\n';
    auto row = [&](const std::string& name, const std::string& value) { out += TextRow(name, value); };
    if (r.drive.empty()) {
        row("Drive:", "none tested");
    } else {
        row("Drive:", r.drive + (r.driveIsCdrom ? " (CD-ROM)" : " (not a CD-ROM drive)") +
                          (r.hostRoot.empty() ? "" : "  " + HostBrief(r.hostRoot)));
        // What the disc was read from (a tree's root stands beside its drive).
        const TestedSource& t = r.tested;
        if (!t.tree && !t.disc.empty()) row("Disc:", HostBrief(t.disc));
        if (!t.sheet.empty() && t.sheet != t.disc) row("Sheet:", HostBrief(t.sheet));
        for (const std::string& track : t.tracks) row("Track file:", HostBrief(track));
        if (!t.mapfile.empty()) row("Mapfile:", HostBrief(t.mapfile) + ": " + DiscGapWords(r.discGap));
        row("Label:", r.label.empty() ? "none" : DosBrief(r.label));
        if (!r.session.empty()) row("Session:", HostBrief(r.session));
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
        row("Read speed:", DosBrief(r.speed));
        row("Host speed:", HostSpeedWords(r.hostSpeed));
        row("Status:", r.status.empty() ? "-" : DosBrief(r.status));
    }
    // Of each kind, the first kMostListed; the rest counted.
    const auto more = [&out](const ListedByKind& listed) {
        for (const auto& kind : listed.LeftOut())
            out += "  ... " + MoreWords(kind.second, KindName(kind.first)) + "\n";
    };
    // Each entry once, with every finding of it; the counts count entries.
    const ReportEntries entries(r);
    row("Failures:", Thousands(entries.Failed()));
    ListedByKind failures;
    entries.ForEachFailed(HostCut, &failures, [&](const ReportEntry& e) { out += EntryLines(e); });
    more(failures);
    if (const size_t n = entries.Untested()) {
        row("Not tested:", Thousands(n));
        ListedByKind untested;
        entries.ForEachUntested(HostCut, &untested, [&](const ReportEntry& e) { out += EntryLines(e); });
        more(untested);
    }
    out += SumReportText(r.sums, kMostListed);
    for (const std::string& e : r.outputErrors) row("Not written:", HostShown(e));
    if (!r.logPath.empty()) row("Log:", HostBrief(r.logPath));
    return out + ResultLine(r);
}

std::string ResultLine(const RunReport& r) {
    return TextRow("Result:", Outcome(r) + " (exit status " + std::to_string(r.exitStatus) + ")");
}

void WriteReportJson(const RunReport& r, JsonWriter& j) {
    j.BeginObject();
    j.Key("schemaVersion").Int(kReportSchemaVersion);
    j.Key("drive").TextOrNull(r.drive);
    j.Key("cdrom").Bool(r.driveIsCdrom);
    j.Key("hostPath").TextOrNull(r.hostRoot);
    j.Key("disc");
    WriteTestedJson(r, j);
    j.Key("label").TextOrNull(DosUtf8(r.label));
    j.Key("level").Int(r.level);
    j.Key("status").String(DosUtf8(r.status));
    j.Key("counts").BeginObject();
    j.Key("directories").Int(r.directories);
    j.Key("rootDirectories").Int(r.rootDirectories);
    j.Key("unreachedDirectories").Int(r.unreachedDirectories);
    j.Key("files").Int(r.files);
    j.Key("bytes").Uint(r.bytes);
    j.Key("trueBytes");
    if (r.trueBytesKnown) j.Uint(r.trueBytes);
    else j.Null();
    j.EndObject();
    // What the text report counts: each entry of the disc once, with every
    // finding of it, and each finding that names none.
    const ReportEntries entries(r);
    j.Key("entryCounts").BeginObject();
    j.Key("failed").Uint(entries.Failed());
    j.Key("notTested").Uint(entries.Untested());
    j.EndObject();
    j.Key("session").TextOrNull(r.session);
    // "1,234.5 KByte/Sec" also as a number; null when not measured.
    std::string digits;
    for (char c : r.speed)
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    const bool measured = r.speed.find("KByte/Sec") != std::string::npos && !digits.empty();
    j.Key("speed").BeginObject();
    j.Key("text").String(DosUtf8(r.speed));
    j.Key("kbytesPerSecond");
    if (measured) j.Real(atof(digits.c_str()));
    else j.Null();
    j.EndObject();
    // The file test's bytes over host time: its bytes where the file test
    // read or ran to its end, its seconds where it read, the rate where both
    // are more than none; null where there is nothing to give.
    const HostSpeed& host = r.hostSpeed;
    j.Key("hostSpeed").BeginObject();
    j.Key("text").String(HostSpeedWords(host));
    j.Key("bytes");
    if (FileTestSeen(host)) j.Uint(host.bytes);
    else j.Null();
    j.Key("seconds");
    if (host.reads > 0) j.Real((double)host.nanoseconds / 1e9);
    else j.Null();
    j.Key("bytesPerSecond");
    if (CaseOf(host) == HostSpeedCase::Measured) j.Real(BytesPerSecond(host));
    else j.Null();
    j.EndObject();
    j.Key("stoppedByEsc").Bool(r.stoppedByEsc);
    j.Key("endedBySignal");
    if (r.signal) j.Int(r.signal);
    else j.Null();
    j.Key("failures").BeginArray();
    ForEachFailure(r, Whole, nullptr, [&j](const ReportFailure& f) {
        j.BeginObject();
        j.Key("kind").String(KindName(f.kind));
        j.Key("phase").String(PhaseName(f.phase));
        j.Key("line").String(DosShown(f.line));
        j.Key("dosPath").String(DosUtf8(f.dosPath));
        j.Key("hostPath").TextOrNull(f.hostPath);
        j.Key("dosError");
        if (f.dosError < 0) j.Null();
        else j.Int(f.dosError);
        j.Key("reason").TextOrNull(f.reason);
        if (f.gap.Any()) {
            j.Key("unrescued");
            WriteGapJson(f.gap, j);
        }
        j.EndObject();
    });
    j.EndArray();
    j.Key("notTested").BeginArray();
    ForEachUntested(r, Whole, nullptr, [&j](const ReportUntested& u) {
        j.BeginObject();
        j.Key("kind").String(KindName(u.kind));
        j.Key("dosPath").TextOrNull(DosUtf8(u.dosPath));
        j.Key("hostPath").TextOrNull(u.hostPath);
        j.Key("directories").Uint(u.directories);
        j.Key("files").Uint(u.files);
        j.Key("detail").String(u.detail);
        j.EndObject();
    });
    j.EndArray();
    // Each entry of the disc with findings once: where its findings stand in
    // the two arrays above.
    j.Key("entries").BeginArray();
    const auto entry = [&j](const ReportEntry& e) {
        j.BeginObject();
        j.Key("dosPath").TextOrNull(DosUtf8(e.DosPath()));
        j.Key("hostPath").TextOrNull(e.HostPath());
        j.Key("failed").Bool(!e.failures.empty());
        j.Key("kinds").BeginArray();
        for (const ReportFailure& f : e.failures) j.String(KindName(f.kind));
        for (const ReportUntested& u : e.untested) j.String(KindName(u.kind));
        j.EndArray();
        j.Key("failures").BeginArray();
        for (size_t at : e.failureAt) j.Uint(at);
        j.EndArray();
        j.Key("notTested").BeginArray();
        for (size_t at : e.untestedAt) j.Uint(at);
        j.EndArray();
        j.EndObject();
    };
    entries.ForEachFailed(Whole, nullptr, entry, false);
    entries.ForEachUntested(Whole, nullptr, entry, false);
    j.EndArray();
    j.Key("notWhollyTested").BeginArray();
    for (const ReportUntested& u : r.untested) {
        if (u.kind != ReportKind::Oversized) continue;
        j.BeginObject();
        j.Key("dosPath").String(DosUtf8(u.dosPath));
        j.Key("hostPath").TextOrNull(u.hostPath);
        j.Key("bytes").Uint(u.bytes);
        j.Key("bytesSeen").Uint(4294967295u);
        j.EndObject();
    }
    j.EndArray();
    j.Key("noDisc").Strings(r.noDisc);
    j.Key("outputErrors").Strings(r.outputErrors);
    j.Key("checksums");
    WriteSumReportJson(r.sums, j);
    j.Key("log").TextOrNull(r.logPath);
    j.Key("programExitCode");
    if (r.programCode < 0) j.Null();
    else j.Int(r.programCode);
    // Which disc this is, for a summary of reports made anywhere and for
    // --skip-done: no host path, no time of the run.
    j.Key("identity");
    if (r.identity.files.empty()) {
        j.Null();
    } else {
        j.BeginObject();
        j.Key("key").String(r.identity.key);
        j.Key("files").BeginArray();
        for (const FileIdentity& f : r.identity.files) {
            j.BeginObject();
            j.Key("name").String(f.name);
            j.Key("size").Uint(f.size);
            j.Key("modifiedNs").Int(f.modifiedNs);
            j.Key("headSha256").String(f.headSha256);
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
    }
    j.Key("result").String(Outcome(r));
    j.Key("exitCode").Int(r.exitStatus);
    j.EndObject();
}

std::string ReportJson(const RunReport& r) {
    std::string out;
    JsonWriter j(&out);
    WriteReportJson(r, j);
    j.Finish();
    return out;
}

std::string EndReason(const RunReport& r) {
    std::vector<std::string> lines;
    for (const std::string& e : r.outputErrors) lines.push_back("not written: " + HostShown(e));
    for (const std::string& d : r.noDisc) lines.push_back(HostShown(d));
    if (r.signal) lines.push_back("the test is incomplete: " + Joined(IncompleteReasons(r), "; "));
    else switch (r.exitStatus) {
    case kExitNoDrive:
        lines.push_back("no drive to test: no CD-ROM drive and none named (give a directory: "
                        "kormilan PATH, or mount a disc)");
        break;
    case kExitOldProcessor: lines.push_back("the program needs an 80386 or later"); break;
    case kExitOutOfMemory:
        lines.push_back(r.runnerOutOfMemory ? "the runner ran out of memory: its report holds what it had"
                                            : "the program ran out of memory");
        break;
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
