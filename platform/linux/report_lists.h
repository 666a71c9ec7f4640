// The failures and untested entries of a run as every report lists them:
// the program's and the discs' (RunReport::failures, ::untested), then
// those of the checksums (sum_report.h), made one at a time as they are
// written. The text report and the page list at most kMostListed of each
// kind and count the rest; the JSON report holds them all.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/run_facts.h"
#include "platform/linux/sum_report.h"

// Of each kind of finding, the text report and the page list this many.
const size_t kMostListed = 1000;

size_t FailureCount(const RunReport& r);
size_t UntestedCount(const RunReport& r);
// Which findings of a list are listed: the first kMostListed of each kind.
class ListedByKind {
public:
    // Counts one of kind; whether it is listed.
    bool Take(const std::string& kind);
    WantKind Want() { return [this](const std::string& kind) { return Take(kind); }; }
    // The kinds with findings left out, in the order first met, and how
    // many of each were.
    std::vector<std::pair<std::string, size_t>> LeftOut() const;

private:
    std::vector<std::pair<std::string, size_t>> counts_;   // a few kinds
};

// Each failure, each untested entry, in the report's order: all of them, or
// (listed given) the first kMostListed of each kind, the rest counted
// there. cut: how host texts of the checksums' findings go into their
// words (sum_report.h).
void ForEachFailure(const RunReport& r, TextCut cut, ListedByKind* listed,
                    const std::function<void(const ReportFailure&)>& each);
void ForEachUntested(const RunReport& r, TextCut cut, ListedByKind* listed,
                     const std::function<void(const ReportUntested&)>& each);

// A host text whole, for the JSON report.
std::string Whole(const std::string& text);
