// The HTML report (see html_report.h).
#include "platform/linux/reports/html_report.h"

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/facts/host_speed.h"
#include "platform/linux/facts/rescue_gaps.h"
#include "platform/linux/facts/report_lists.h"
#include "platform/linux/reports/report_words.h"
#include "platform/linux/reports/screen_view.h"
#include "platform/linux/checksums/sum_report.h"
#include "platform/linux/reports/svg_shapes.h"

namespace {

// Text from the disc, or from the host, as page text, cut when long.
std::string Dos(const std::string& cp437) { return XmlEscaped(DosBrief(cp437)); }
std::string Host(const std::string& bytes) { return XmlEscaped(HostBrief(bytes)); }
// The runner's words, whose parts from the disc or the host are cut already.
std::string DosWords(const std::string& cp437) { return XmlEscaped(DosShown(cp437)); }
std::string Words(const std::string& bytes) { return XmlEscaped(HostShown(bytes)); }

// The row that counts what a table leaves out.
std::string MoreRow(int columns, size_t more, const std::string& what) {
    return "<tr><td colspan=\"" + std::to_string(columns) + "\">... " + XmlEscaped(MoreWords(more, what)) +
           "</td></tr>\n";
}

std::string Cell(const std::string& escaped) { return "<td>" + escaped + "</td>"; }

// The heights are fixed so that the screen and the map stand where
// kHtmlScreenTop and kHtmlMapTop say, whatever the fonts.
const char kStyle[] =
    "body{margin:0;padding:0;font-family:sans-serif;font-size:14px;background:#ffffff;color:#000000}\n"
    "h1{margin:0;height:40px;line-height:40px;font-size:20px;padding:0 8px;overflow:hidden;white-space:nowrap}\n"
    "h2{margin:0;height:32px;line-height:32px;font-size:17px;padding:0 8px;overflow:hidden;white-space:nowrap}\n"
    "svg{display:block}\n"
    "p{margin:4px 8px 12px}\n"
    "table{border-collapse:collapse;margin:4px 8px 16px}\n"
    "th,td{border:1px solid #999999;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "th{background:#e8e8e8}\n"
    ".screen text{white-space:pre}\n";

std::string Facts(const RunReport& r, const std::string& date) {
    std::string out = "<table>\n";
    const auto row = [&out](const char* name, const std::string& escaped) {
        out += "<tr><th>" + std::string(name) + "</th>" + Cell(escaped) + "</tr>\n";
    };
    row("Run ended", Host(date));
    row("Drive", Dos(r.drive.empty() ? std::string("none") : r.drive));
    const TestedSource& t = r.tested;
    if (!t.tree && !t.disc.empty()) row("Disc", Host(t.disc));
    if (!t.sheet.empty() && t.sheet != t.disc) row("Sheet", Host(t.sheet));
    for (const std::string& track : t.tracks) row("Track file", Host(track));
    if (!t.mapfile.empty())
        row("Mapfile", Host(t.mapfile) + ": " +
                           XmlEscaped(DiscGapWords(r.discGap)));
    row("Label", r.label.empty() ? std::string("(none)") : Dos(r.label));
    if (!r.hostRoot.empty()) row("Host tree", Host(r.hostRoot));
    row("Level", std::to_string(r.level));
    row("Status", r.status.empty() ? std::string("-") : Dos(r.status));
    row("Directories", std::to_string(r.directories));
    row("Files", std::to_string(r.files));
    row("Bytes", std::to_string(r.bytes));
    if (!r.speed.empty()) row("Read speed", Dos(r.speed));
    if (!r.drive.empty()) row("Host speed", XmlEscaped(HostSpeedWords(r.hostSpeed)));
    row("Exit status", std::to_string(r.exitStatus));
    if (r.stoppedByEsc) row("Stopped", "by Esc");
    for (const std::string& n : r.noDisc) row("No disc", Words(n));
    if (!r.logProblem.empty()) row("Log", Words(r.logProblem));
    for (const std::string& e : r.outputErrors) row("Output error", Words(e));
    return out + "</table>\n";
}

// An entry's rows: its path and host path once, beside every finding of it
// (each finding's line without the path).
std::string EntryRows(const ReportEntry& e) {
    const size_t n = e.failures.size() + e.untested.size();
    const std::string span = n > 1 ? "<td rowspan=\"" + std::to_string(n) + "\">" : "<td>";
    std::string out = "<tr>" + span + Dos(e.DosPath()) + "</td>" + span + Host(e.HostPath()) + "</td>";
    bool first = true;
    const auto row = [&](const std::string& cells) {
        if (!first) out += "<tr>";
        out += cells + "</tr>\n";
        first = false;
    };
    for (const ReportFailure& f : e.failures)
        row(Cell(Host(KindName(f.kind))) + Cell(Host(PhaseName(f.phase))) + Cell(f.dosError >= 0 ? std::to_string(f.dosError) : std::string()) +
            Cell(DosWords(LineWithoutPath(f))) + Cell(Words(f.reason)));
    for (const ReportUntested& u : e.untested) {
        std::string what = u.detail;
        if (u.directories > 0) what += " (" + DirectoriesAndFiles(u.directories, u.files) + ")";
        row(Cell(Host(KindName(u.kind))) + Cell("") + Cell("") + Cell("") + Cell(Words(what)));
    }
    return out;
}

const char kEntryColumns[] = "<tr><th>Path</th><th>Host path</th><th>Kind</th><th>Phase</th><th>DOS error</th>"
                             "<th>What was shown</th><th>Why</th></tr>\n";

std::string Failures(const ReportEntries& entries) {
    if (entries.Failed() == 0) return "<p>Nothing failed.</p>\n";
    std::string out = "<p>" + Counted(entries.Failed(), "entry", "entries") +
                      ", each with every finding of it.</p>\n<table>\n" + kEntryColumns;
    ListedByKind listed;
    entries.ForEachFailed(HostCut, &listed, [&](const ReportEntry& e) { out += EntryRows(e); });
    for (const auto& kind : listed.LeftOut()) out += MoreRow(7, kind.second, KindName(kind.first));
    return out + "</table>\n";
}

std::string Untested(const ReportEntries& entries) {
    if (entries.Untested() == 0) return "<p>Nothing was left untested.</p>\n";
    std::string out = "<p>" + Counted(entries.Untested(), "entry", "entries") +
                      " left untested with nothing failed in them.</p>\n<table>\n" + kEntryColumns;
    ListedByKind listed;
    entries.ForEachUntested(HostCut, &listed, [&](const ReportEntry& e) { out += EntryRows(e); });
    for (const auto& kind : listed.LeftOut()) out += MoreRow(7, kind.second, KindName(kind.first));
    return out + "</table>\n";
}

// What the lists were and how many files they verified, in words.
std::string ChecksumSummary(const SumFacts& sums) {
    if (!sums.Any()) return std::string();
    std::string out;
    if (!sums.lists.empty()) {
        out += "<p>Lists checked: ";
        for (size_t i = 0; i < sums.lists.size(); ++i) out += (i ? ", " : "") + Host(sums.lists[i].shown);
        out += ". " + std::to_string(sums.verified) + " of " + std::to_string(sums.listed) +
               " listed files verified.</p>\n";
    }
    if (!sums.nothingVerified.empty()) out += "<p>Nothing was verified: " + Host(sums.nothingVerified) + ".</p>\n";
    if (!sums.sumsWritten.empty()) out += "<p>Checksums written to " + Host(sums.sumsWritten) + ".</p>\n";
    return out;
}

std::string Checksums(const std::vector<ChecksumRow>& rows, const SumFacts& sums) {
    const std::string summary = ChecksumSummary(sums);
    if (rows.empty())
        return summary.empty() ? "<p>No checksums were verified in this run.</p>\n" : summary;
    std::string out = summary + "<table>\n<tr><th>Path</th><th>Algorithm</th><th>Expected</th><th>Actual</th>"
                                "<th>Verdict</th></tr>\n";
    for (const ChecksumRow& c : rows)
        out += c.more ? MoreRow(5, c.more, c.verdict)
                      : "<tr>" + Cell(Words(c.path)) + Cell(Host(c.algorithm)) + Cell(Host(c.expected)) +
                            Cell(Host(c.actual)) + Cell(Words(c.verdict)) + "</tr>\n";
    return out + "</table>\n";
}

}  // namespace

std::vector<ChecksumRow> ChecksumRowsOf(const SumFacts& sums) {
    std::vector<ChecksumRow> rows;
    const auto add = [&](SumKind kind, const std::string& verdict, bool withReason) {
        // What the failures and untested tables name already is not named again.
        if (SumKindAmongRunFindings(sums, kind)) return;
        size_t listed = 0;
        ForEachSumFile(sums, kind, [&](const SumFile& f) {
            ChecksumRow row;
            // Its parts cut, so that the list and the line stay in sight.
            row.path = HostCut(f.listPath.empty() ? f.list : f.listPath);
            if (f.line) row.path += " (" + HostCut(f.list) + ", line " + std::to_string(f.line) + ")";
            row.algorithm = f.algorithm;
            row.expected = f.expected;
            row.actual = f.actual;
            row.verdict = withReason && !f.reason.empty() ? verdict + ": " + HostCut(f.reason) : verdict;
            rows.push_back(row);
            return ++listed < kMostListed;
        });
        const size_t n = SumCount(sums, kind);
        if (n > kMostListed) {
            ChecksumRow more;
            more.verdict = verdict;
            more.more = n - kMostListed;
            rows.push_back(more);
        }
    };
    add(SumKind::Mismatched, "mismatch", false);
    add(SumKind::Missing, "missing on the disc", false);
    add(SumKind::NotVerified, "not verified", true);
    add(SumKind::Unreadable, "list unreadable", true);
    add(SumKind::BadLine, "line not understood", true);
    add(SumKind::EmptyList, "list names no file", true);
    add(SumKind::OffTheDisc, "list names no file of the disc", true);
    add(SumKind::Unsigned, "signature not checked", false);
    add(SumKind::Implanted, "implanted MD5", true);
    return rows;
}

std::string ScreenSvg(const uint8_t vram[4000], const uint8_t palette[16]) {
    const int w = kHtmlCellWidth, h = kHtmlCellHeight;
    std::string out = "<svg class=\"screen\" width=\"" + std::to_string(80 * w) + "\" height=\"" +
                      std::to_string(25 * h) + "\" font-family=\"monospace\" font-size=\"14\">\n"
                      "<g shape-rendering=\"crispEdges\">\n";
    const auto attr = [vram](int row, int col) { return vram[(row * 80 + col) * 2 + 1]; };
    const auto bg = [&](int row, int col) { return EgaColour(palette[(attr(row, col) >> 4) & 0x07]); };
    const auto fg = [&](int row, int col) { return EgaColour(palette[attr(row, col) & 0x0F]); };
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80;) {
            int end = col;
            while (end < 80 && bg(row, end) == bg(row, col)) ++end;
            out += SvgRect(col * w, row * h, (end - col) * w, h, bg(row, col));
            col = end;
        }
    out += "</g>\n";
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80;) {
            int end = col;
            while (end < 80 && fg(row, end) == fg(row, col)) ++end;
            std::string text;
            bool blank = true;
            for (int c = col; c < end; ++c) {
                const uint8_t ch = vram[(row * 80 + c) * 2];
                if (ch != ' ' && ch != 0 && ch != 0xFF) blank = false;
                text += ch == 0 ? " " : Cp437Utf8(ch);
            }
            if (!blank)
                out += SvgText(col * w, row * h + 12, XmlEscaped(text),
                               " textLength=\"" + std::to_string((end - col) * w) +
                                   "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\" fill=\"" +
                                   SvgColour(fg(row, col)) + "\"");
            col = end;
        }
    return out + "</svg>\n";
}

std::string HtmlReport(const HtmlInputs& in) {
    const RunReport& r = *in.report;
    // What was tested: the disc's files (or tree), then its drive and label.
    std::string title = "Kormilan report";
    const std::string tested = TestedWords(r.tested);
    if (!tested.empty()) title += ": " + tested;
    if (!r.drive.empty()) title += (tested.empty() ? ": " : ", ") + DosShown(r.drive);
    if (!r.label.empty()) title += " " + DosBrief(r.label);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      XmlEscaped(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1>" + XmlEscaped(title) + "</h1>\n";
    out += ScreenSvg(in.vram, in.palette);
    out += "<h2>Disc map</h2>\n";
    out += in.mapSvg.empty() ? std::string("<p>No disc was mapped.</p>\n") : in.mapSvg;
    out += "<h2>The run</h2>\n" + Facts(r, in.date);
    const ReportEntries entries(r);
    out += "<h2>Failures</h2>\n" + Failures(entries);
    out += "<h2>Untested</h2>\n" + Untested(entries);
    out += "<h2>Checksums</h2>\n" + Checksums(in.checksums, r.sums);
    return out + "</body>\n</html>\n";
}
