// The failures and untested entries of a run as the reports list them.
#include "platform/linux/report_lists.h"

size_t FailureCount(const RunReport& r) { return r.failures.size() + r.sums.Failures(); }

size_t UntestedCount(const RunReport& r) {
    return r.untested.size() + r.sums.LeavingIncomplete();
}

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

bool ListedByKind::Take(const std::string& kind) {
    for (auto& c : counts_)
        if (c.first == kind) return ++c.second <= kMostListed;
    counts_.emplace_back(kind, 1);
    return true;
}

std::vector<std::pair<std::string, size_t>> ListedByKind::LeftOut() const {
    std::vector<std::pair<std::string, size_t>> out;
    for (const auto& c : counts_)
        if (c.second > kMostListed) out.emplace_back(c.first, c.second - kMostListed);
    return out;
}

std::string Whole(const std::string& text) { return text; }
