// The checksum facts in the reports.
#include "platform/linux/sum_report.h"

#include "platform/linux/display_text.h"

namespace {

std::string Row(const std::string& name, const std::string& value) {
    std::string out = name;
    out.append(name.size() < 14 ? 14 - name.size() : 1, ' ');
    return out + value + "\n";
}

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Where a listed file lies and which list names it.
std::string FileShown(const SumFile& f) {
    std::string s = f.dosPath.empty() ? HostShown(f.listPath) : DosShown(f.dosPath);
    if (!f.hostPath.empty()) s += "   (host " + HostShown(f.hostPath) + ")";
    if (!f.list.empty()) s += "   [" + HostShown(f.list) + (f.line ? " line " + std::to_string(f.line) : "") + "]";
    return s;
}

std::string Files(const std::vector<SumFile>& files, size_t perKind,
                  std::string (*line)(const SumFile&)) {
    std::string out;
    for (size_t i = 0; i < files.size() && i < perKind; ++i) out += "  " + line(files[i]) + "\n";
    if (files.size() > perKind)
        out += "  ... and " + std::to_string(files.size() - perKind) + " more (all of them in --report)\n";
    return out;
}

std::string MismatchLine(const SumFile& f) {
    return FileShown(f) + "\n    " + f.algorithm + " listed " + f.expected + "\n    " + f.algorithm + " read   " +
           f.actual;
}
std::string WhyLine(const SumFile& f) { return FileShown(f) + ": " + HostShown(f.reason); }
std::string ListLine(const SumFile& f) {
    return HostShown(f.list) + (f.line ? " line " + std::to_string(f.line) : "") + ": " + HostShown(f.reason);
}
std::string UnlistedLine(const SumFile& f) {
    return DosShown(f.dosPath) + (f.listPath.empty() ? "" : "   (" + HostShown(f.listPath) + ")");
}

nlohmann::ordered_json FileJson(const SumFile& f) {
    using json = nlohmann::ordered_json;
    auto text = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
    json j;
    j["list"] = text(f.list);
    j["line"] = f.line ? json(f.line) : json(nullptr);
    j["listPath"] = text(f.listPath);
    j["dosPath"] = text(DosUtf8(f.dosPath));
    j["hostPath"] = text(f.hostPath);
    if (!f.algorithm.empty()) {
        j["algorithm"] = f.algorithm;
        j["expected"] = f.expected;
        j["actual"] = f.actual;
    }
    if (!f.reason.empty()) j["reason"] = f.reason;
    return j;
}

nlohmann::ordered_json FilesJson(const std::vector<SumFile>& files) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const SumFile& f : files) a.push_back(FileJson(f));
    return a;
}

}  // namespace

std::string SumReportText(const SumFacts& s, size_t perKind) {
    if (!s.Any()) return std::string();
    std::string out;
    for (const std::string& l : s.lists) out += Row("Sum list:", HostShown(l));
    if (s.lists.empty())
        ;   // --write-sums alone
    else if (!s.nothingVerified.empty())
        out += Row("Checksums:", "none verified: " + s.nothingVerified + " (" + Count(s.listed, "file", "files") +
                                     " listed)");
    else if (s.listed == 0)
        out += Row("Checksums:", "no file listed");
    else if (s.verified == s.listed)
        out += Row("Checksums:", "all " + Count(s.verified, "listed file", "listed files") + " verified");
    else
        out += Row("Checksums:", Count(s.verified, "file", "files") + " of " + std::to_string(s.listed) +
                                     " listed verified");
    if (!s.mismatched.empty()) {
        out += Row("Mismatched:", std::to_string(s.mismatched.size()));
        out += Files(s.mismatched, perKind, MismatchLine);
    }
    if (!s.missing.empty()) {
        out += Row("Not on disc:", std::to_string(s.missing.size()));
        out += Files(s.missing, perKind, FileShown);
    }
    if (!s.notVerified.empty()) {
        out += Row("Not verified:", std::to_string(s.notVerified.size()));
        out += Files(s.notVerified, perKind, WhyLine);
    }
    if (!s.unreadable.empty()) {
        out += Row("Unreadable:", std::to_string(s.unreadable.size()));
        out += Files(s.unreadable, perKind, ListLine);
    }
    if (!s.badLines.empty()) {
        out += Row("Bad lines:", std::to_string(s.badLines.size()));
        out += Files(s.badLines, perKind, ListLine);
    }
    if (!s.unlisted.empty()) {
        out += Row("Unlisted:", Count(s.unlisted.size(), "file", "files") + " of the disc in no list");
        out += Files(s.unlisted, perKind, UnlistedLine);
    }
    if (!s.sumsWritten.empty()) out += Row("Sums written:", HostShown(s.sumsWritten));
    return out;
}

nlohmann::ordered_json SumReportJson(const SumFacts& s) {
    using json = nlohmann::ordered_json;
    if (!s.Any()) return json(nullptr);
    json j;
    j["lists"] = s.lists;
    j["listed"] = s.listed;
    j["verified"] = s.verified;
    j["nothingVerified"] = s.nothingVerified.empty() ? json(nullptr) : json(s.nothingVerified);
    j["mismatched"] = FilesJson(s.mismatched);
    j["missing"] = FilesJson(s.missing);
    j["notVerified"] = FilesJson(s.notVerified);
    j["unreadableLists"] = FilesJson(s.unreadable);
    j["badLines"] = FilesJson(s.badLines);
    j["unlisted"] = FilesJson(s.unlisted);
    j["sumsWritten"] = s.sumsWritten.empty() ? json(nullptr) : json(s.sumsWritten);
    return j;
}
