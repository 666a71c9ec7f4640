// The checksum facts in the reports.
#include "platform/linux/checksums/sum_report.h"

#include "platform/discs/source/disc_source.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/reports/report_words.h"

namespace {

// Each text is worded to stand after a file's name and a colon, as WhyLine and SumUntestedOf place
// it. The switch has no default, so a compiler that warns of unhandled enumerators points here
// when SumWhy grows; a value outside the enumeration gives an empty text.
const char* WhyWords(SumWhy why) {
    switch (why) {
    case SumWhy::Ambiguous: return "it names more than one file of the disc in another case";
    case SumWhy::NotReached:
        return "the run met no entry of it (no DOS name reaches it, or it lies beyond the directory table)";
    case SumWhy::Oversized: return "it has 4 GiB or more, and DOS reads only its first 4 GiB - 1 bytes";
    case SumWhy::NotRead: return "the run did not read it";
    case SumWhy::Partial: return "the run did not read it whole, in order, by one handle";
    case SumWhy::Shared: return "the run read it through two handles at the same time";
    case SumWhy::Failed: return "a read of it failed";
    case SumWhy::NotComputable: return "the runner cannot compute its lists' digests";
    }
    return "";
}

// The implanted MD5's state in a word.
const char* ImplantedWord(ImplantedMd5Facts::State s) {
    // These words are also the value of "state" in the JSON report, so a change of wording here
    // changes that report's format too. None has no word; the callers below leave the implanted
    // MD5 out in that state.
    switch (s) {
    case ImplantedMd5Facts::State::Verified: return "verified";
    case ImplantedMd5Facts::State::Differs: return "differs";
    case ImplantedMd5Facts::State::NotVerified: return "not verified";
    case ImplantedMd5Facts::State::NotChecked: return "not checked";
    case ImplantedMd5Facts::State::None: break;
    }
    return "";
}

// The implanted MD5 in words: its state, and why or where.
std::string ImplantedWords(const ImplantedMd5Facts& m) {
    // The sector count is told for a verified disc alone; the reason, when there is one, follows a
    // colon, as in "not verified: REASON".
    std::string out = ImplantedWord(m.state);
    if (m.state == ImplantedMd5Facts::State::Verified)
        out += " (the volume's first " + Thousands(m.sectors) + " sectors, as checkisomd5 checks them)";
    if (!m.why.empty()) out += ": " + m.why;
    return out;
}

// dosPath comes without a leading backslash: 'D' and "SUB\X.BIN" give "D:\SUB\X.BIN".
std::string DrivePath(char drive, const std::string& dosPath) { return std::string(1, drive) + ":\\" + dosPath; }

// A listed file: its list, line and path; where it lies on the disc.
SumFile Listed(const SumFacts& s, const SumListed& f) {
    // f.list is an index into s.lists and f.entry one into that list's own entries, so both hold
    // only for the SumFacts that f came from.
    const SumListFile& l = s.lists[f.list];
    SumFile out;
    out.list = l.shown;
    out.line = l.list.Line(f.entry);
    out.listPath = SumDiscPathOf(s, f);
    // A negative node means the file was not found on the disc. Both paths then stay empty, and
    // FileShown, FileJson and SumUntestedOf take an empty dosPath as the sign to go by the list's
    // own path instead.
    if (f.node >= 0 && s.disc) {
        out.dosPath = s.disc->PathOf(f.node);
        out.hostPath = s.disc->HostPath(f.node);
    }
    return out;
}

// Fills one differing digest: the listed value is looked up again in the list by algorithm, since
// SumDiffers carries only the value read. Digests() unpacks the entry's digests anew at this call,
// so this is done per finding shown and not ahead of time.
SumFile Differs(const SumFacts& s, const SumDiffers& m) {
    SumFile out = Listed(s, m.file);
    out.algorithm = SumAlgorithmName(m.algorithm);
    for (const SumDigest& d : s.lists[m.file.list].list.Digests(m.file.entry))
        if (d.algorithm == m.algorithm) {
            // The first digest of the algorithm wins. A guessed algorithm is told to the reader,
            // because a mismatch may then mean a wrong guess and not a changed file.
            out.expected = d.hex;
            if (d.byLength) out.reason = "its algorithm told by the digest's length alone";
            break;
        }
    out.actual = m.actual;
    return out;
}

// The mismatch itself serves as the first differing digest, and the rest go into others, one level
// deep. Each of those is filled by Differs too, so it carries its own list and line, which need
// not be those of the first.
SumFile Mismatch(const SumFacts& s, const SumMismatch& m) {
    SumFile out = Differs(s, m);
    for (const SumDiffers& o : m.others) out.others.push_back(Differs(s, o));
    return out;
}

SumFile NotVerified(const SumFacts& s, const SumListed& f) {
    SumFile out = Listed(s, f);
    out.reason = WhyWords(f.why);
    // Only this reason has a detail common to the whole run, kept in s.notComputable; the other
    // reasons are complete as WhyWords gives them.
    if (f.why == SumWhy::NotComputable && !s.notComputable.empty()) out.reason += ": " + s.notComputable;
    return out;
}

// A list and what is said of it.
SumFile OfList(const SumListFile& l, const std::string& reason) {
    // The line stays 0, which the text rows and the JSON read as "about the whole list, no single
    // line".
    SumFile f;
    f.list = l.shown;
    f.hostPath = l.hostPath;
    f.reason = reason;
    return f;
}

// The hint at --verify-dir is added only for a list with a host path.
SumFile OffTheDisc(const SumListFile& l) {
    return OfList(l, "none of its " + Counted(l.list.Entries(), "file", "files") + " is on the disc" +
                         (l.hostPath.empty() ? std::string()
                                             : " (are its names relative to a directory of the disc? --verify-dir)"));
}

// Borrows the fields of a listed file: expected is the implanted value, actual the one computed.
// The latter is empty when none was computed, and ImplantedLine then leaves its row out.
SumFile Implanted(const ImplantedMd5Facts& m) {
    SumFile f;
    f.list = "the implanted MD5";
    f.algorithm = "md5";
    f.expected = m.listed;
    f.actual = m.read;
    f.reason = ImplantedWords(m);
    return f;
}

// i counts the list's bad lines from 0 and must be below BadLines(); the line number put into the
// finding is the 1-based one of the list's text.
SumFile BadLine(const SumListFile& l, size_t i) {
    const SumBadLine b = l.list.Bad(i);
    SumFile f;
    f.list = l.shown;
    f.line = b.line;
    f.reason = b.why;
    return f;
}

// Each item of a vector as a finding, in order, until each says stop.
template <typename T, typename Make>
void Each(const std::vector<T>& items, Make make, const std::function<bool(const SumFile&)>& each) {
    // A finding is built just before it is handed over, so a caller that stops after a few does
    // not pay for the strings of the others.
    for (const T& item : items)
        if (!each(make(item))) return;
}

// Only the list's name goes through cut; the line number is added afterwards and so is kept whole.
std::string LineOf(const SumFile& f, TextCut cut) {
    return cut(f.list) + " line " + std::to_string(f.line);
}

// The file has no path on the disc, so dosPath and hostPath stay empty and the reason carries the
// path as the list spells it.
ReportFailure MissingFailure(const SumFile& f, TextCut cut) {
    ReportFailure rf;
    rf.kind = ReportKind::ListedMissing;
    rf.phase = ReportPhase::Checksums;
    rf.line = KindLine(rf.kind, "");
    rf.reason = cut(f.listPath) + " (" + LineOf(f, cut) + ")";
    return rf;
}

ReportFailure MismatchFailure(const SumFacts& s, const SumFile& f, TextCut cut) {
    ReportFailure rf;
    rf.kind = ReportKind::ChecksumMismatch;
    rf.phase = ReportPhase::Checksums;
    rf.dosPath = DrivePath(s.drive, f.dosPath);
    rf.line = KindLine(rf.kind, rf.dosPath);
    rf.hostPath = f.hostPath;
    rf.reason = f.algorithm + " " + f.actual + " read, " + f.expected + " listed (" + LineOf(f, cut) + ")";
    for (const SumFile& o : f.others)
        rf.reason += "; " + o.algorithm + " " + o.actual + " read, " + o.expected + " listed (" + LineOf(o, cut) + ")";
    return rf;
}

// The text report's rows.

// Where a listed file lies and which list names it.
std::string FileShown(const SumFile& f) {
    std::string s = f.dosPath.empty() ? HostBrief(f.listPath) : DosBrief(f.dosPath);
    if (!f.hostPath.empty()) s += "   (host " + HostBrief(f.hostPath) + ")";
    if (!f.list.empty()) s += "   [" + HostBrief(f.list) + (f.line ? " line " + std::to_string(f.line) : "") + "]";
    return s;
}
std::string MismatchLine(const SumFile& f) {
    // The blanks after "read" bring the two digests under each other, so that a difference can be
    // seen by eye. The four blanks of indent set these rows under the file's own, which
    // SumReportText indents by two.
    std::string out = FileShown(f) + "\n    " + f.algorithm + " listed " + f.expected + "\n    " + f.algorithm +
                      " read   " + f.actual;
    // For a mismatch the reason is set only when the algorithm was told by the digest's length.
    if (!f.reason.empty()) out += "\n    (" + HostBrief(f.reason) + ")";
    for (const SumFile& o : f.others)
        out += "\n    " + o.algorithm + " listed " + o.expected + "   [" + HostBrief(o.list) + " line " +
               std::to_string(o.line) + "]\n    " + o.algorithm + " read   " + o.actual;
    return out;
}
std::string WhyLine(const SumFile& f) { return FileShown(f) + ": " + HostBrief(f.reason); }
// Serves the kinds that speak of a list and not of a file. Of these only a bad line has a line
// number; for the others it is 0 and is not shown.
std::string ListLine(const SumFile& f) {
    return HostBrief(f.list) + (f.line ? " line " + std::to_string(f.line) : "") + ": " + HostBrief(f.reason);
}
// The second row brings its own two blanks of indent, since SumReportText indents only the first;
// the padding after "read" aligns the digests.
std::string ImplantedLine(const SumFile& f) {
    std::string out = "md5 implanted " + f.expected;
    if (!f.actual.empty()) out += "\n  md5 read      " + f.actual;
    return out;
}
std::string UnlistedLine(const SumFile& f) {
    return DosBrief(f.dosPath) + (f.listPath.empty() ? "" : "   (" + HostBrief(f.listPath) + ")");
}

// Each kind's row in the text report, and the JSON report's member.
struct KindShown {
    SumKind kind;
    const char* row;
    // Makes the text of one finding, without the leading indent and the last line end, which
    // SumReportText adds.
    std::string (*line)(const SumFile&);
    const char* json;
};
// The order here is the order of the rows in the text report and of the members in the JSON one.
// The table is walked and never indexed by kind, so it need not follow the enumeration, but a kind
// left out would leave an entry with null pointers.
const KindShown kKinds[kSumKinds] = {
    {SumKind::Mismatched, "Mismatched:", MismatchLine, "mismatched"},
    {SumKind::Missing, "Not on disc:", FileShown, "missing"},
    {SumKind::NotVerified, "Not verified:", WhyLine, "notVerified"},
    {SumKind::Unreadable, "Unreadable:", ListLine, "unreadableLists"},
    {SumKind::BadLine, "Bad lines:", ListLine, "badLines"},
    {SumKind::Unlisted, "Unlisted:", UnlistedLine, "unlisted"},
    {SumKind::EmptyList, "Empty lists:", ListLine, "emptyLists"},
    {SumKind::OffTheDisc, "Off the disc:", ListLine, "listsOffTheDisc"},
    {SumKind::Unsigned, "Signatures:", ListLine, "signaturesNotChecked"},
    {SumKind::Implanted, "Implanted MD5:", ImplantedLine, "implantedMd5"},
};

// Calls itself for the others of a mismatch; these have no others of their own, so the nesting
// ends after one level.
void FileJson(const SumFile& f, JsonWriter& j) {
    j.BeginObject();
    j.Key("list").TextOrNull(f.list);
    j.Key("line");
    // Line numbers start at 1, so 0 stands for none and is written as null.
    if (f.line) j.Int(f.line);
    else j.Null();
    j.Key("listPath").TextOrNull(f.listPath);
    j.Key("dosPath").TextOrNull(DosUtf8(f.dosPath));
    j.Key("hostPath").TextOrNull(f.hostPath);
    // The three digest members come together or not at all: expected and actual mean nothing
    // without their algorithm.
    if (!f.algorithm.empty()) {
        j.Key("algorithm").String(f.algorithm);
        j.Key("expected").String(f.expected);
        j.Key("actual").String(f.actual);
    }
    if (!f.reason.empty()) j.Key("reason").String(f.reason);
    if (!f.others.empty()) {
        j.Key("others").BeginArray();
        for (const SumFile& o : f.others) FileJson(o, j);
        j.EndArray();
    }
    j.EndObject();
}

}  // namespace

// Must count exactly what ForEachSumFile gives for the same kind: SumReportText prints this number
// and works out from it how many findings it did not show.
size_t SumCount(const SumFacts& s, SumKind kind) {
    switch (kind) {
    case SumKind::Mismatched: return s.mismatched.size();
    case SumKind::Missing: return s.missing.size();
    case SumKind::NotVerified: return s.notVerified.size();
    case SumKind::Unreadable: return s.Unreadable();
    case SumKind::BadLine: return s.BadLines();
    case SumKind::Unlisted: return s.unlisted.size();
    case SumKind::EmptyList: return s.emptyLists.size();
    case SumKind::OffTheDisc: return s.namesNothing.size();
    case SumKind::Unsigned: {
        size_t n = 0;
        // Signed() is a bool, adding 1 for a signed list and 0 for another.
        for (const SumListFile& l : s.lists) n += l.list.Signed();
        return n;
    }
    case SumKind::Implanted: return s.implanted.state != ImplantedMd5Facts::State::None;
    }
    return 0;
}

// Builds the findings of one kind in their stored order and ends early once each returns false. A
// new kind needs a case here, in SumCount and in kKinds.
void ForEachSumFile(const SumFacts& s, SumKind kind, const std::function<bool(const SumFile&)>& each) {
    switch (kind) {
    case SumKind::Mismatched:
        Each(s.mismatched, [&s](const SumMismatch& m) { return Mismatch(s, m); }, each);
        return;
    case SumKind::Missing: Each(s.missing, [&s](const SumListed& f) { return Listed(s, f); }, each); return;
    case SumKind::NotVerified:
        Each(s.notVerified, [&s](const SumListed& f) { return NotVerified(s, f); }, each);
        return;
    case SumKind::Unreadable:
        for (const SumListFile& l : s.lists) {
            // An empty error marks a list that was read.
            if (l.error.empty()) continue;
            SumFile f;
            f.list = l.shown;
            f.hostPath = l.hostPath;
            f.reason = l.error;
            if (!each(f)) return;
        }
        return;
    case SumKind::BadLine:
        for (const SumListFile& l : s.lists)
            for (size_t i = 0; i < l.list.BadLines(); ++i)
                if (!each(BadLine(l, i))) return;
        return;
    case SumKind::Unlisted:
        Each(s.unlisted,
             [&s](const SumUnlisted& u) {
                 SumFile f;
                 // Without a disc both paths stay empty, and only the name kept with the entry is
                 // left.
                 f.dosPath = s.disc ? s.disc->PathOf(u.node) : std::string();
                 f.hostPath = s.disc ? s.disc->HostPath(u.node) : std::string();
                 f.listPath = u.name;
                 return f;
             },
             each);
        return;
    case SumKind::EmptyList:
        // emptyLists, like namesNothing below, holds indices into s.lists, not lists.
        Each(s.emptyLists, [&s](uint32_t l) { return OfList(s.lists[l], "it names no file: no checksum line in it"); },
             each);
        return;
    case SumKind::OffTheDisc:
        Each(s.namesNothing, [&s](uint32_t l) { return OffTheDisc(s.lists[l]); }, each);
        return;
    case SumKind::Unsigned:
        // The test of Signed() comes first, so each is called for signed lists alone, and only its
        // own false ends the walk.
        for (const SumListFile& l : s.lists)
            if (l.list.Signed() && !each(OfList(l, "PGP clear-signed: the signature was not checked"))) return;
        return;
    case SumKind::Implanted:
        if (s.implanted.state != ImplantedMd5Facts::State::None) each(Implanted(s.implanted));
        return;
    }
}

// Gives items, which are a kind and indices, and builds no text; SumFailureOf turns an item into
// words when it is wanted. The indices hold as long as the vectors of s are unchanged.
void ForEachSumFailureItem(const SumFacts& s, const std::function<void(const SumItem&)>& each) {
    for (uint32_t l = 0; l < s.lists.size(); ++l)
        if (!s.lists[l].error.empty()) each(SumItem{SumKind::Unreadable, l, 0});
    // The missing and the mismatched, each in the lists' order, as one.
    uint32_t m = 0, x = 0;
    // Merges two vectors, each already sorted by list and then entry. Missing (0,2), (1,0) and
    // mismatched (0,5) come out as missing (0,2), mismatched (0,5), missing (1,0).
    while (m < s.missing.size() || x < s.mismatched.size()) {
        // The order of the tests guards the indexing: with the mismatched used up, the loop's
        // condition promises a missing one, and mismatched[x] is not touched; missing[m] is read
        // only after m is checked.
        const bool missingFirst =
            x == s.mismatched.size() ||
            (m < s.missing.size() && (s.missing[m].list < s.mismatched[x].file.list ||
                                      (s.missing[m].list == s.mismatched[x].file.list &&
                                       s.missing[m].entry < s.mismatched[x].file.entry)));
        if (missingFirst) each(SumItem{SumKind::Missing, m++, 0});
        else each(SumItem{SumKind::Mismatched, x++, 0});
    }
    // The last field marks the item as a failure. SumItemKind tells a differing implanted MD5 from
    // an unverified one by it alone.
    if (s.implanted.state == ImplantedMd5Facts::State::Differs) each(SumItem{SumKind::Implanted, 0, 0, true});
}

void ForEachSumUntestedItem(const SumFacts& s, const std::function<void(const SumItem&)>& each) {
    // A run that does not read the disc whole has no untested items from the lists.
    // SumKindAmongRunFindings tests the same flag, and the two must agree.
    if (!s.readsWhole) return;
    for (uint32_t i = 0; i < s.notVerified.size(); ++i) each(SumItem{SumKind::NotVerified, i, 0});
    // The only items that need two indices: the list's, and the bad line's within that list.
    for (uint32_t l = 0; l < s.lists.size(); ++l)
        for (size_t i = 0; i < s.lists[l].list.BadLines(); ++i) each(SumItem{SumKind::BadLine, l, (uint32_t)i});
    // The lists that name no file, or none of the disc; the implanted MD5.
    for (uint32_t i = 0; i < s.emptyLists.size(); ++i) each(SumItem{SumKind::EmptyList, i, 0});
    // The index is the place in namesNothing, not in s.lists; SumUntestedOf makes the second step.
    // EmptyList items work the same way with emptyLists.
    for (uint32_t i = 0; i < s.namesNothing.size(); ++i) each(SumItem{SumKind::OffTheDisc, i, 0});
    if (s.implanted.state == ImplantedMd5Facts::State::NotVerified) each(SumItem{SumKind::Implanted, 0, 0});
}

// A node is known only for a kind that may concern a file found on the disc; -1 stands for none,
// and can come from the first two cases as well when their file has no node.
int32_t SumItemNode(const SumFacts& s, const SumItem& item) {
    switch (item.kind) {
    case SumKind::Mismatched: return s.mismatched[item.index].file.node;
    case SumKind::NotVerified: return s.notVerified[item.index].node;
    default: return -1;
    }
}

ReportKind SumItemKind(const SumItem& item) {
    switch (item.kind) {
    case SumKind::Unreadable: return ReportKind::ListUnreadable;
    case SumKind::Missing: return ReportKind::ListedMissing;
    case SumKind::Mismatched: return ReportKind::ChecksumMismatch;
    case SumKind::NotVerified: return ReportKind::NotVerified;
    case SumKind::BadLine: return ReportKind::BadListLine;
    case SumKind::EmptyList: return ReportKind::ListNamesNoFile;
    case SumKind::OffTheDisc: return ReportKind::ListOffTheDisc;
    case SumKind::Implanted:
        // The implanted MD5 is the one kind that occurs both as a failure and as untested.
        return item.failure ? ReportKind::ImplantedMd5Mismatch : ReportKind::ImplantedMd5NotVerified;
    case SumKind::Unlisted:    // no item is of these: ForEachSumFailureItem and
    case SumKind::Unsigned:    // ForEachSumUntestedItem give none
        break;
    }
    return ReportKind::NotVerified;
}

// Takes only items that ForEachSumFailureItem gives: the default case reads the index as one into
// s.mismatched, whatever the kind says.
ReportFailure SumFailureOf(const SumFacts& s, const SumItem& item, TextCut cut) {
    switch (item.kind) {
    case SumKind::Unreadable: {
        const SumListFile& l = s.lists[item.index];
        ReportFailure rf;
        rf.kind = SumItemKind(item);
        rf.phase = ReportPhase::Checksums;
        // A list with a drive is named by its DOS path; any other by its shown name, passed
        // through cut.
        rf.line = KindLine(rf.kind, l.drive ? l.dosPath : cut(l.shown));
        rf.hostPath = l.hostPath;
        rf.reason = l.error;
        return rf;
    }
    case SumKind::Missing: return MissingFailure(Listed(s, s.missing[item.index]), cut);
    case SumKind::Implanted: {
        ReportFailure rf;
        rf.kind = SumItemKind(item);
        rf.phase = ReportPhase::Checksums;
        // The drive alone, as "D:", because the finding concerns the disc and no single file.
        rf.dosPath = std::string(1, s.drive) + ":";
        rf.line = KindLine(rf.kind, rf.dosPath);
        // With no computed value the sentence still reads: "md5 of its first part read, X
        // implanted", followed by the reason in parentheses if there is one.
        rf.reason = "md5 " + (s.implanted.read.empty() ? std::string("of its first part") : s.implanted.read) +
                    " read, " + s.implanted.listed + " implanted" +
                    (s.implanted.why.empty() ? "" : " (" + s.implanted.why + ")");
        return rf;
    }
    default: {
        const SumMismatch& m = s.mismatched[item.index];
        ReportFailure rf = MismatchFailure(s, Mismatch(s, m), cut);
        // Drive and node are set together, and only for a file that has a place on the disc;
        // otherwise both keep their defaults.
        if (m.file.node >= 0) {
            rf.drive = s.drive;
            rf.node = m.file.node;
        }
        return rf;
    }
    }
}

// Takes only items that ForEachSumUntestedItem gives. The other kinds return from within the
// switch, and NotVerified leaves it by the default to the code at the end, which indexes
// s.notVerified.
ReportUntested SumUntestedOf(const SumFacts& s, const SumItem& item, TextCut cut) {
    ReportUntested u;
    u.kind = SumItemKind(item);
    switch (item.kind) {
    case SumKind::BadLine: {
        const SumFile f = BadLine(s.lists[item.index], item.bad);
        u.detail = LineOf(f, cut) + ": " + f.reason;
        return u;
    }
    case SumKind::EmptyList:
    case SumKind::OffTheDisc: {
        // Two steps: the item's index picks a place in emptyLists or namesNothing, and the number
        // there picks the list.
        const SumListFile& l = s.lists[item.kind == SumKind::EmptyList ? s.emptyLists[item.index]
                                                                       : s.namesNothing[item.index]];
        const SumFile f = item.kind == SumKind::EmptyList ? OfList(l, "it names no file: no checksum line in it")
                                                          : OffTheDisc(l);
        u.hostPath = f.hostPath;
        u.detail = cut(f.list) + ": " + f.reason;
        return u;
    }
    case SumKind::Implanted:
        u.dosPath = std::string(1, s.drive) + ":";
        u.detail = std::string(KindRow(u.kind).reason) + ": " + s.implanted.why;
        return u;
    default: break;
    }
    const SumListed& listed = s.notVerified[item.index];
    const SumFile f = NotVerified(s, listed);
    u.dosPath = f.dosPath.empty() ? std::string() : DrivePath(s.drive, f.dosPath);
    u.hostPath = f.hostPath;
    u.detail = "not verified against " + LineOf(f, cut) + ": " + f.reason;
    if (f.dosPath.empty()) u.detail = cut(f.listPath) + ": " + u.detail;
    else {
        u.drive = s.drive;
        u.node = listed.node;
    }
    return u;
}

// Tells whether the findings of a kind are already given through the two item walks above, so that
// the text report does not name them twice. The implanted MD5 is given there too, yet answers
// false, so that its row keeps its digests.
bool SumKindAmongRunFindings(const SumFacts& s, SumKind kind) {
    switch (kind) {
    case SumKind::Mismatched:
    case SumKind::Missing:
    case SumKind::Unreadable: return true;
    case SumKind::NotVerified:
    case SumKind::BadLine:
    case SumKind::EmptyList:
    case SumKind::OffTheDisc: return s.readsWhole;
    case SumKind::Implanted:   // its row says what the check found, verified or not
    case SumKind::Unlisted:
    case SumKind::Unsigned: return false;
    }
    return false;
}

void ForEachSumFailure(const SumFacts& s, TextCut cut, const WantKind& want,
                       const std::function<void(const ReportFailure&)>& each) {
    // The kind is tested on the bare item, before SumFailureOf builds any string; an empty want
    // lets all kinds pass.
    ForEachSumFailureItem(s, [&](const SumItem& item) {
        if (!want || want(SumItemKind(item))) each(SumFailureOf(s, item, cut));
    });
}

void ForEachSumUntested(const SumFacts& s, TextCut cut, const WantKind& want,
                        const std::function<void(const ReportUntested&)>& each) {
    // Filters as ForEachSumFailure does, by kind first and words after.
    ForEachSumUntestedItem(s, [&](const SumItem& item) {
        if (!want || want(SumItemKind(item))) each(SumUntestedOf(s, item, cut));
    });
}

std::string SumReportText(const SumFacts& s, size_t perKind) {
    if (!s.Any()) return std::string();
    std::string out;
    for (const SumListFile& l : s.lists) out += TextRow("Sum list:", HostBrief(l.shown));
    // The order of these tests matters: a list without files has verified and listed both 0, so
    // "no file listed" must be tested before the equality, or the row would claim that all of 0
    // files were verified.
    if (s.lists.empty())
        ;   // --write-sums alone
    else if (!s.nothingVerified.empty())
        out += TextRow("Checksums:", "none verified: " + s.nothingVerified + " (" + Counted(s.listed, "file", "files") +
                                     " listed)");
    else if (s.listed == 0)
        out += TextRow("Checksums:", "no file listed");
    else if (s.verified == s.listed)
        out += TextRow("Checksums:", "all " + Counted(s.verified, "listed file", "listed files") + " verified");
    else
        out += TextRow("Checksums:", Counted(s.verified, "file", "files") + " of " + Thousands(s.listed) +
                                     " listed verified");
    for (const KindShown& k : kKinds) {
        const size_t n = SumCount(s, k.kind);
        if (n == 0) continue;
        // The count alone is printed here, with a pointer to where the run's findings name them.
        if (SumKindAmongRunFindings(s, k.kind)) {
            // Each of them is named once, with its entry's other findings.
            out += TextRow(k.row, Thousands(n) + " (named above)");
            continue;
        }
        // Most kinds show a bare count. Unlisted adds what is counted, and the implanted MD5,
        // which has at most one finding, shows its state in place of a number.
        out += TextRow(k.row, k.kind == SumKind::Unlisted    ? Counted(n, "file", "files") + " of the disc in no list"
                          : k.kind == SumKind::Implanted ? HostBrief(ImplantedWords(s.implanted))
                                                         : Thousands(n));
        size_t shown = 0;
        ForEachSumFile(s, k.kind, [&](const SumFile& f) {
            out += "  " + k.line(f) + "\n";
            // Asks to stop once perKind rows are out: with 5 findings and perKind 3, the third
            // call returns false and the row below tells of 2 more.
            return ++shown < perKind;
        });
        // The test also keeps the unsigned subtraction from wrapping round when fewer were found
        // than may be shown.
        if (n > perKind) out += "  ... " + MoreWords(n - perKind, "") + "\n";
    }
    if (!s.sumsWritten.empty()) out += TextRow("Sums written:", HostBrief(s.sumsWritten));
    return out;
}

// Unlike the text report it has no limit per kind and does not refer to other findings: every one
// is written in full, including those that the text calls "named above".
void WriteSumReportJson(const SumFacts& s, JsonWriter& j) {
    if (!s.Any()) {
        j.Null();
        return;
    }
    j.BeginObject();
    j.Key("lists").BeginArray();
    for (const SumListFile& l : s.lists) j.String(l.shown);
    j.EndArray();
    j.Key("listed").Uint(s.listed);
    j.Key("verified").Uint(s.verified);
    j.Key("nothingVerified").TextOrNull(s.nothingVerified);
    for (const KindShown& k : kKinds) {
        // It gets an object of its own below, with its state and sector counts, and not an array
        // of findings as the other kinds do.
        if (k.kind == SumKind::Implanted) continue;
        j.Key(k.json).BeginArray();
        ForEachSumFile(s, k.kind, [&j](const SumFile& f) {
            FileJson(f, j);
            return true;
        });
        j.EndArray();
    }
    j.Key("implantedMd5");
    const ImplantedMd5Facts& m = s.implanted;
    // The member is always present, null when there is no implanted MD5, so that a reader of the
    // JSON need not test for the key.
    if (m.state == ImplantedMd5Facts::State::None) {
        j.Null();
    } else {
        j.BeginObject();
        j.Key("state").String(ImplantedWord(m.state));
        j.Key("implanted").String(m.listed);
        j.Key("read").TextOrNull(m.read);
        j.Key("reason").TextOrNull(m.why);
        j.Key("sectors").Uint(m.sectors);
        j.Key("sectorsReadBeyondTheProgram").Uint(m.sectorsRead);
        j.EndObject();
    }
    j.Key("sumsWritten").TextOrNull(s.sumsWritten);
    j.EndObject();
}
