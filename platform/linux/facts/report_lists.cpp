// The failures and untested entries of a run as the reports list them.
#include "platform/linux/facts/report_lists.h"

#include <algorithm>

#include "platform/linux/outputs/display_text.h"
#include "platform/linux/reports/report_words.h"

void ForEachFailure(const RunReport& r, TextCut cut, ListedByKind* listed,
                    const std::function<void(const ReportFailure&)>& each) {
    for (const ReportFailure& f : r.failures)
        if (!listed || listed->Take(f.kind)) each(f);
    ForEachSumFailure(r.sums, cut, listed ? listed->Want() : WantKind(), each);
}

void ForEachUntested(const RunReport& r, TextCut cut, ListedByKind* listed,
                     const std::function<void(const ReportUntested&)>& each) {
    for (const ReportUntested& u : r.untested)
        if (!listed || listed->Take(u.kind)) each(u);
    ForEachSumUntested(r.sums, cut, listed ? listed->Want() : WantKind(), each);
}

bool ListedByKind::Take(ReportKind kind) {
    for (auto& c : counts_)
        if (c.first == kind) return ++c.second <= kMostListed;
    counts_.emplace_back(kind, 1);
    return true;
}

std::vector<std::pair<ReportKind, size_t>> ListedByKind::LeftOut() const {
    std::vector<std::pair<ReportKind, size_t>> out;
    for (const auto& c : counts_)
        if (c.second > kMostListed) out.emplace_back(c.first, c.second - kMostListed);
    return out;
}

std::string Whole(const std::string& text) { return text; }

std::string LineWithoutPath(const ReportFailure& f) {
    std::string line = f.line;
    const std::string named = " : " + f.dosPath;
    const size_t at = f.dosPath.empty() ? std::string::npos : line.find(named);
    if (at != std::string::npos) line.erase(at, named.size());
    return line;
}

namespace {

// The first of an entry's findings' texts that is not empty.
template <typename Text>
std::string FirstText(const ReportEntry& e, Text text) {
    for (const ReportFailure& f : e.failures)
        if (!text(f).empty()) return text(f);
    for (const ReportUntested& u : e.untested)
        if (!text(u).empty()) return text(u);
    return std::string();
}

}  // namespace

std::string ReportEntry::DosPath() const {
    return FirstText(*this, [](const auto& finding) -> const std::string& { return finding.dosPath; });
}

std::string ReportEntry::HostPath() const {
    return FirstText(*this, [](const auto& finding) -> const std::string& { return finding.hostPath; });
}

namespace {

uint64_t EntryKey(char drive, int32_t node) { return (uint64_t)(uint8_t)drive << 32 | (uint32_t)node; }

}  // namespace

ReportEntries::ReportEntries(const RunReport& r) : r_(r) {
    const SumFacts& s = r.sums;
    // The findings that name no entry are entries of their own.
    size_t alone = 0, at = 0;
    const auto take = [&](char drive, int32_t node, From from, size_t index, const SumItem& item) {
        if (node < 0) ++alone;
        else refs_.push_back(Ref{EntryKey(drive, node), from, at, index, item});
        ++at;
    };
    for (size_t i = 0; i < r.failures.size(); ++i) take(r.failures[i].drive, r.failures[i].node, From::RunFailure, i, {});
    ForEachSumFailureItem(s, [&](const SumItem& item) { take(s.drive, SumItemNode(s, item), From::SumFailure, 0, item); });
    failed_ = alone;
    alone = at = 0;
    for (size_t i = 0; i < r.untested.size(); ++i)
        take(r.untested[i].drive, r.untested[i].node, From::RunUntested, i, {});
    ForEachSumUntestedItem(s, [&](const SumItem& item) { take(s.drive, SumItemNode(s, item), From::SumUntested, 0, item); });
    untested_ = alone;
    std::stable_sort(refs_.begin(), refs_.end(), [](const Ref& a, const Ref& b) {
        if (a.entry != b.entry) return a.entry < b.entry;
        if (a.Failure() != b.Failure()) return a.Failure();
        return a.at < b.at;
    });
    for (size_t i = 0; i < refs_.size(); ++i)
        if (i == 0 || refs_[i].entry != refs_[i - 1].entry) ++(refs_[i].Failure() ? failed_ : untested_);
}

bool ReportEntries::Group(char drive, int32_t node, size_t* first, size_t* end) const {
    if (node < 0) return false;
    const uint64_t key = EntryKey(drive, node);
    const auto lo = std::lower_bound(refs_.begin(), refs_.end(), key,
                                     [](const Ref& a, uint64_t k) { return a.entry < k; });
    const auto hi = std::upper_bound(lo, refs_.end(), key, [](uint64_t k, const Ref& a) { return k < a.entry; });
    *first = (size_t)(lo - refs_.begin());
    *end = (size_t)(hi - refs_.begin());
    return *first < *end;
}

void ReportEntries::Emit(size_t first, size_t end, TextCut cut, ListedByKind* listed,
                         const std::function<void(const ReportEntry&)>& each) const {
    const Ref& lead = refs_[first];
    const ReportKind kind = lead.from == From::RunFailure    ? (ReportKind)r_.failures[lead.index].kind
                            : lead.from == From::RunUntested ? (ReportKind)r_.untested[lead.index].kind
                                                             : SumItemKind(lead.item);
    if (listed && !listed->Take(kind)) return;
    ReportEntry e;
    for (size_t i = first; i < end; ++i) {
        const Ref& ref = refs_[i];
        switch (ref.from) {
        case From::RunFailure: e.failures.push_back(r_.failures[ref.index]); break;
        case From::SumFailure: e.failures.push_back(SumFailureOf(r_.sums, ref.item, cut)); break;
        case From::RunUntested: e.untested.push_back(r_.untested[ref.index]); break;
        case From::SumUntested: e.untested.push_back(SumUntestedOf(r_.sums, ref.item, cut)); break;
        }
        (ref.Failure() ? e.failureAt : e.untestedAt).push_back(ref.at);
    }
    each(e);
}

void ReportEntries::Each(bool failed, TextCut cut, ListedByKind* listed,
                         const std::function<void(const ReportEntry&)>& each, bool alone) const {
    const SumFacts& s = r_.sums;
    size_t at = 0;
    // A finding that names an entry gives the whole entry where the entry's
    // first finding of the part stands: a failed entry among the failures,
    // one with untested findings alone among those.
    const auto one = [&](char drive, int32_t node, ReportKind kind,
                         const std::function<void(ReportEntry&)>& fill) {
        size_t first, end;
        if (Group(drive, node, &first, &end)) {
            if (refs_[first].at == at && refs_[first].Failure() == failed) Emit(first, end, cut, listed, each);
        } else if (alone && (!listed || listed->Take(kind))) {
            ReportEntry e;
            fill(e);
            (failed ? e.failureAt : e.untestedAt).push_back(at);
            each(e);
        }
        ++at;
    };
    if (failed) {
        for (const ReportFailure& f : r_.failures)
            one(f.drive, f.node, f.kind, [&f](ReportEntry& e) { e.failures.push_back(f); });
        ForEachSumFailureItem(s, [&](const SumItem& item) {
            one(s.drive, SumItemNode(s, item), SumItemKind(item),
                [&](ReportEntry& e) { e.failures.push_back(SumFailureOf(s, item, cut)); });
        });
    } else {
        for (const ReportUntested& u : r_.untested)
            one(u.drive, u.node, u.kind, [&u](ReportEntry& e) { e.untested.push_back(u); });
        ForEachSumUntestedItem(s, [&](const SumItem& item) {
            one(s.drive, SumItemNode(s, item), SumItemKind(item),
                [&](ReportEntry& e) { e.untested.push_back(SumUntestedOf(s, item, cut)); });
        });
    }
}

namespace {

// What the untested entries of one kind hold, for the reasons' words.
struct Tally {
    uint64_t entries = 0, below = 0, directories = 0, files = 0;
};

// A kind's reason of an incomplete test in its row's words; empty when its
// entries give none.
std::string ReasonOf(const ReportKindRow& row, const Tally& t) {
    const auto count = [&row](uint64_t n, const char* one, const char* many) {
        return (row.figures == CountFigures::Grouped ? Thousands(n) : std::to_string(n)) + " " +
               PluralOf(n, one, many);
    };
    switch (row.count) {
    case IncompleteCount::Never: break;
    case IncompleteCount::Uncounted: return t.entries ? row.reason : "";
    case IncompleteCount::Entries: return t.entries ? count(t.entries, row.one, row.many) + row.reason : "";
    case IncompleteCount::EntriesAndBelow:
        if (!t.entries) break;
        return count(t.entries, row.one, row.many) + row.reason +
               (t.below ? " (and " + count(t.below, row.one, row.many) + " below)" : "");
    case IncompleteCount::DirectoriesAndFiles:
        if (!t.directories) break;
        return count(t.directories, row.one, row.many) + " and " + count(t.files, "file", "files") + row.reason;
    }
    return "";
}

}  // namespace

std::vector<std::string> IncompleteReasons(const RunReport& r) {
    std::vector<std::string> reasons;
    if (r.signal) reasons.push_back(SignalWords(r.signal));
    if (r.stoppedByEsc) reasons.push_back("stopped with Esc");
    // The run's untested entries and the checksums', counted by kind.
    Tally tally[kReportKinds];
    for (const ReportUntested& u : r.untested) {
        Tally& t = tally[(int)(ReportKind)u.kind];
        ++t.entries;
        if (u.directories + u.files > 0) t.below += u.directories + u.files - 1;   // what lies below it
        t.directories += u.directories;
        t.files += u.files;
    }
    ForEachSumUntestedItem(r.sums, [&tally](const SumItem& item) { ++tally[(int)SumItemKind(item)].entries; });
    for (const ReportKindRow& row : kReportKindRows) {
        const std::string why = ReasonOf(row, tally[(int)row.kind]);
        if (!why.empty()) reasons.push_back(why);
    }
    return reasons;
}
