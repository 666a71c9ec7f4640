// The summary of many discs' runs (see shelf_summary.h).
#include "platform/linux/shelf/shelf_summary.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include <nlohmann/json.hpp>

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/outputs/host_paths.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/outputs/json_writer.h"
#include "platform/linux/reports/report_words.h"

namespace {

std::string TextOf(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What stands in the summary for a count the report did not give.
std::string CountText(int64_t n) { return n < 0 ? "-" : Thousands((uint64_t)n); }

// The entry's result in words: the report's, or why there is none.
std::string ResultWords(const ShelfEntry& e) {
    const std::string note = e.note.empty() ? "" : " (" + e.note + ")";
    if (!e.result.empty()) return e.result + (e.skipped ? " (done before)" : "") + note;
    return (e.why.empty() ? "no report" : "not tested: " + e.why) + note;
}

}  // namespace

namespace {

// A report as a summary reads it: its small members kept, its findings
// counted as they are read and let go, everything else passed over, so
// that a report of a million findings is never held whole.
struct ReportHead {
    nlohmann::json j;
    uint64_t failures = 0, notTested = 0;
    bool discs = false;   // a summary's member
};

bool ReadReportHead(std::FILE* f, ReportHead* head) {
    static const char* const kKept[] = {"schemaVersion", "exitCode",     "label",        "result",       "counts",
                                        "entryCounts",   "identity",     "stoppedByEsc", "endedBySignal"};
    std::string member;   // the top-level member being read
    const auto keep = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (depth == 1 && event == E::key) {
            member = parsed.get<std::string>();
            if (member == "discs") head->discs = true;
            if (member == "failures" || member == "notTested") return true;   // its elements counted below
            for (const char* k : kKept)
                if (member == k) return true;
            return false;
        }
        // An element of the findings, whole: counted, not kept.
        if (depth == 2 && (member == "failures" || member == "notTested") &&
            (event == E::object_end || event == E::array_end || event == E::value)) {
            ++(member == "failures" ? head->failures : head->notTested);
            return false;
        }
        return true;
    };
    head->j = nlohmann::json::parse(f, keep, false);
    return !head->j.is_discarded() && head->j.is_object();
}

}  // namespace

bool EntryFromReport(const std::string& path, ShelfEntry* e, std::string* why) {
    InputOpen in = OpenInput(path, InputKind::File);
    if (in.fd < 0) {
        *why = in.why.empty() ? std::string("cannot be read") : in.why;
        return false;
    }
    std::FILE* f = fdopen(in.Release(), "r");
    if (!f) {
        *why = std::string("cannot be read: ") + strerror(errno);
        return false;
    }
    ReportHead head;
    const bool parsed = ReadReportHead(f, &head);
    std::fclose(f);
    const nlohmann::json& j = head.j;
    if (!parsed || !j.contains("exitCode") || !j["exitCode"].is_number_integer()) {
        *why = "is no report of kormilan's (no JSON object with an exitCode)";
        return false;
    }
    // A summary has an exitCode too, the worst of its discs'; it is no disc.
    if (head.discs) {
        *why = "is a summary, not a disc's report (give the reports it names, or their directory)";
        return false;
    }
    // A report of a later version may mean by its members what this
    // runner does not read in them.
    const auto version = j.find("schemaVersion");
    if (version != j.end() && (!version->is_number_integer() || version->get<int64_t>() > kReportSchemaVersion)) {
        *why = "is a report of schemaVersion " + version->dump() + ", which this runner cannot read (it reads up to " +
               std::to_string(kReportSchemaVersion) + ")";
        return false;
    }
    // An exit status is a byte: one outside them could end a merge with 0.
    const int64_t code = j["exitCode"].get<int64_t>();
    if (code < 0 || code > 255) {
        *why = "is no report of kormilan's (its exitCode " + std::to_string(code) + " is no exit status)";
        return false;
    }
    e->status = (int)code;
    e->stopped = (j.contains("stoppedByEsc") && j["stoppedByEsc"] == true) ||
                 (j.contains("endedBySignal") && !j["endedBySignal"].is_null());
    e->label = TextOf(j, "label");
    e->result = TextOf(j, "result");
    if (j.contains("counts") && j["counts"].is_object()) {
        const nlohmann::json& c = j["counts"];
        if (c.contains("directories") && c["directories"].is_number_integer()) e->directories = c["directories"];
        if (c.contains("files") && c["files"].is_number_integer()) e->files = c["files"];
    }
    // Entries, as the disc's own report counts them (a file with three
    // findings is one failure); a report without the counts, by its findings.
    e->failures = head.failures;
    e->untested = head.notTested;
    const auto counts = j.find("entryCounts");
    if (counts != j.end() && counts->is_object()) {
        const auto failed = counts->find("failed"), untested = counts->find("notTested");
        if (failed != counts->end() && failed->is_number_unsigned()) e->failures = failed->get<uint64_t>();
        if (untested != counts->end() && untested->is_number_unsigned()) e->untested = untested->get<uint64_t>();
    }
    if (j.contains("identity") && j["identity"].is_object()) {
        const nlohmann::json& id = j["identity"];
        e->key = TextOf(id, "key");
        if (id.contains("files") && id["files"].is_array())
            for (const nlohmann::json& f : id["files"]) {
                if (!f.is_object() || !f.contains("size") || !f["size"].is_number_unsigned() ||
                    !f.contains("modifiedNs") || !f["modifiedNs"].is_number_integer())
                    continue;
                FileIdentity fi;
                fi.name = TextOf(f, "name");
                fi.size = f["size"].get<uint64_t>();
                fi.modifiedNs = f["modifiedNs"].get<int64_t>();
                fi.headSha256 = TextOf(f, "headSha256");
                e->identity.push_back(fi);
            }
    }
    return true;
}

int WorstStatusOf(const std::vector<ShelfEntry>& entries) {
    int worst = kExitGood;
    for (const ShelfEntry& e : entries) worst = WorseStatus(worst, e.status < 0 ? kExitViolation : e.status);
    return worst;
}

std::string ShelfLine(const ShelfEntry& e, size_t number, size_t count) {
    std::string line = "[" + std::to_string(number) + (count ? "/" + std::to_string(count) : "") + "] " +
                       HostBrief(e.disc);
    if (!e.label.empty()) line += "  " + HostBrief(e.label);
    if (e.files >= 0)
        line += "  " + Counted((uint64_t)(e.directories < 0 ? 0 : e.directories), "directory", "directories") + ", " +
                Counted((uint64_t)e.files, "file", "files");
    line += "  " + HostShown(ResultWords(e));
    if (e.status >= 0) line += " (exit status " + std::to_string(e.status) + ")";
    return line + "\n";
}

std::string SummaryText(const std::vector<ShelfEntry>& entries, int status) {
    uint64_t good = 0, damaged = 0, incomplete = 0, other = 0;
    for (const ShelfEntry& e : entries) {
        if (e.status == kExitGood) ++good;
        else if (e.status == kExitFailures) ++damaged;
        else if (e.status == kExitIncomplete) ++incomplete;
        else ++other;
    }
    std::string out = TextRow("Discs:", Thousands(entries.size()) + " (" + Thousands(good) + " good, " +
                                            Thousands(damaged) + " with failures, " + Thousands(incomplete) +
                                            " incomplete, " + Thousands(other) + " not tested)");
    char row[160];
    snprintf(row, sizeof row, "  %6s  %-11s  %11s  %9s  %8s  %s\n", "Status", "Label", "Directories", "Files",
             "Failures", "Disc");
    out += row;
    for (const ShelfEntry& e : entries) {
        snprintf(row, sizeof row, "  %6s  %-11s  %11s  %9s  %8s  ", e.status < 0 ? "-" : std::to_string(e.status).c_str(),
                 e.label.empty() ? "-" : HostBrief(e.label).c_str(), CountText(e.directories).c_str(),
                 CountText(e.files).c_str(), Thousands(e.failures).c_str());
        out += row + HostBrief(e.disc);
        if (e.reports > 1) out += " (" + std::to_string(e.reports) + " reports)";
        if (e.result.empty()) out += "  (" + HostShown(ResultWords(e)) + ")";
        out += "\n";
    }
    std::string words = status == kExitGood         ? "every disc good"
                        : status == kExitFailures   ? Counted(damaged, "disc", "discs") + " with failures"
                        : status == kExitIncomplete ? Counted(incomplete, "disc", "discs") + " not tested whole"
                                                    : Counted(other, "disc", "discs") + " not tested";
    if (good == 0 && status == kExitGood) words = "no disc";   // none given, or a station's trays all empty
    return out + TextRow("Result:", words + " (exit status " + std::to_string(status) + ")");
}

std::string SummaryJson(const std::vector<ShelfEntry>& entries, int status) {
    std::string out;
    JsonWriter j(&out);
    j.BeginObject();
    j.Key("schemaVersion").Int(kSummarySchemaVersion);
    j.Key("discs").BeginArray();
    for (const ShelfEntry& e : entries) {
        j.BeginObject();
        j.Key("disc").String(e.disc);
        j.Key("report").TextOrNull(e.report);
        j.Key("label").TextOrNull(e.label);
        j.Key("directories");
        if (e.directories < 0) j.Null();
        else j.Int(e.directories);
        j.Key("files");
        if (e.files < 0) j.Null();
        else j.Int(e.files);
        j.Key("failures").Uint(e.failures);
        j.Key("notTested").Uint(e.untested);
        j.Key("result").String(ResultWords(e));
        j.Key("skipped").Bool(e.skipped);
        j.Key("identityKey").TextOrNull(e.key);
        j.Key("reports").Int(e.reports);
        j.Key("exitCode");
        if (e.status < 0) j.Null();
        else j.Int(e.status);
        j.EndObject();
    }
    j.EndArray();
    j.Key("exitCode").Int(status);
    j.EndObject();
    j.Finish();
    return out;
}

namespace {

// A report's link from the page (see SummaryHtml), every byte but the
// unreserved ones and '/' percent-encoded, so that a name's '#', '?' or
// '%' is part of the name.
std::string ReportLink(const std::string& report, const std::string& pageDirectory) {
    const std::string real = RealPath(report);
    std::string path = real.empty() ? AbsolutePath(report) : real;
    if (!pageDirectory.empty() && DirectoryOf(path) == pageDirectory) path = BaseName(path);
    std::string link;
    for (unsigned char c : path) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            link += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            link += hex;
        }
    }
    return link;
}

}  // namespace

std::string SummaryHtml(const std::vector<ShelfEntry>& entries, int status, const std::string& pageDirectory) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>kormilan: " +
        Thousands(entries.size()) +
        " discs</title>\n<style>\nbody{font-family:sans-serif;font-size:14px}\ntable{border-collapse:collapse}\n"
        "td,th{border:1px solid #999;padding:2px 6px;text-align:left}\n.good{background:#d8f0d8}\n"
        ".bad{background:#f4d0d0}\n.part{background:#f4ecc8}\n</style>\n</head>\n<body>\n<h1>" +
        Thousands(entries.size()) + " discs</h1>\n<table>\n<tr><th>Status</th><th>Label</th><th>Directories</th>"
                                    "<th>Files</th><th>Failures</th><th>Disc</th><th>Result</th></tr>\n";
    for (const ShelfEntry& e : entries) {
        const char* cls = e.status == kExitGood ? "good" : e.status == kExitIncomplete ? "part" : "bad";
        out += std::string("<tr class=\"") + cls + "\"><td>" + (e.status < 0 ? "-" : std::to_string(e.status)) +
               "</td><td>" + XmlEscaped(HostBrief(e.label)) + "</td><td>" + CountText(e.directories) + "</td><td>" +
               CountText(e.files) + "</td><td>" + Thousands(e.failures) + "</td><td>";
        if (!e.report.empty()) out += "<a href=\"" + ReportLink(e.report, pageDirectory) + "\">";
        out += XmlEscaped(HostBrief(e.disc));
        if (!e.report.empty()) out += "</a>";
        out += "</td><td>" + XmlEscaped(HostShown(ResultWords(e))) + "</td></tr>\n";
    }
    const std::string text = SummaryText(entries, status);
    const std::string result = text.substr(text.rfind("Result:"));
    return out + "</table>\n<p>" + XmlEscaped(HostShown(result)) + "</p>\n</body>\n</html>\n";
}

std::vector<ShelfEntry> MergedByDisc(const std::vector<ShelfEntry>& entries) {
    std::vector<ShelfEntry> merged;
    std::map<std::string, size_t> byKey;
    for (const ShelfEntry& e : entries) {
        auto it = e.key.empty() ? byKey.end() : byKey.find(e.key);
        if (it == byKey.end()) {
            if (!e.key.empty()) byKey[e.key] = merged.size();
            merged.push_back(e);
            continue;
        }
        ShelfEntry& m = merged[it->second];
        const int reports = m.reports + e.reports;
        if (WorseStatus(m.status, e.status) != m.status) m = e;
        m.reports = reports;
    }
    return merged;
}
