// The failures and untested entries of a run as every report lists them:
// the program's and the discs' (RunReport::failures, ::untested), then
// those of the checksums (sum_report.h), made one at a time as they are
// written. Each finding in that order (ForEachFailure, ForEachUntested:
// the JSON report's arrays), or each entry of the disc once, with every
// finding of it (ReportEntries: what the text report and the page list,
// and what their counts count). The text report and the page list at most
// kMostListed entries of each kind and count the rest; the JSON report
// holds them all. Why a test is incomplete is counted from the same
// findings (IncompleteReasons).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/facts/run_facts.h"
#include "platform/linux/checksums/sum_report.h"

// Of each kind of finding, the text report and the page list this many.
const size_t kMostListed = 1000;

// Which findings of a list are listed: the first kMostListed of each kind.
class ListedByKind {
public:
    // Counts one of kind; whether it is listed.
    bool Take(ReportKind kind);
    WantKind Want() { return [this](ReportKind kind) { return Take(kind); }; }
    // The kinds with findings left out, in the order first met, and how
    // many of each were.
    std::vector<std::pair<ReportKind, size_t>> LeftOut() const;

private:
    std::vector<std::pair<ReportKind, size_t>> counts_;   // a few kinds
};

// Each failure, each untested entry, in the report's order: all of them, or
// (listed given) the first kMostListed of each kind, the rest counted
// there. cut: how host texts of the checksums' findings go into their
// words (sum_report.h).
void ForEachFailure(const RunReport& r, TextCut cut, ListedByKind* listed,
                    const std::function<void(const ReportFailure&)>& each);
void ForEachUntested(const RunReport& r, TextCut cut, ListedByKind* listed,
                     const std::function<void(const ReportUntested&)>& each);

// An entry of the disc (a file, a directory) with every finding of it; or
// a finding that names no entry (a list, a listed file not on the disc, a
// line of a list, the status), alone.
struct ReportEntry {
    std::vector<ReportFailure> failures;     // in the report's order
    std::vector<ReportUntested> untested;
    // Where each of them stands in ForEachFailure's and ForEachUntested's
    // order (the JSON report's arrays), one for one.
    std::vector<size_t> failureAt, untestedAt;
    // Its DOS path and host path, from the first finding that has one.
    std::string DosPath() const;
    std::string HostPath() const;
};

// A failure's line without the path its entry names already: "Read error :
// D:\X.BIN" as "Read error", "Directory read error : D:\ (DOS error 152)"
// as "Directory read error (DOS error 152)".
std::string LineWithoutPath(const ReportFailure& f);

// The entries of a run's findings. An entry with a failure is a failed
// one, in the order of its first failure; one with untested findings alone
// is an untested one, in the order of its first. Which finding names which
// entry is kept as a few numbers a finding; the findings' words are made
// as each entry is given.
class ReportEntries {
public:
    explicit ReportEntries(const RunReport& r);
    size_t Failed() const { return failed_; }
    size_t Untested() const { return untested_; }
    // Each failed (untested) entry: all of them, or (listed given) the first
    // kMostListed of each kind, the rest counted there; alone false: only
    // the entries of the disc, none of the findings that name none.
    void ForEachFailed(TextCut cut, ListedByKind* listed, const std::function<void(const ReportEntry&)>& each,
                       bool alone = true) const {
        Each(true, cut, listed, each, alone);
    }
    void ForEachUntested(TextCut cut, ListedByKind* listed, const std::function<void(const ReportEntry&)>& each,
                         bool alone = true) const {
        Each(false, cut, listed, each, alone);
    }

private:
    void Each(bool failed, TextCut cut, ListedByKind* listed, const std::function<void(const ReportEntry&)>& each,
              bool alone) const;
    // Where a finding comes from: the run's facts, or the checksums' (made
    // from its item when it is given).
    enum class From : uint8_t { RunFailure, SumFailure, RunUntested, SumUntested };
    // A finding that names an entry of the disc.
    struct Ref {
        uint64_t entry;   // its drive and node
        From from;
        size_t at;        // in ForEachFailure's or ForEachUntested's order
        size_t index;     // in RunReport::failures or ::untested
        SumItem item;     // a checksum's finding
        bool Failure() const { return from == From::RunFailure || from == From::SumFailure; }
    };

    void Emit(size_t first, size_t end, TextCut cut, ListedByKind* listed,
              const std::function<void(const ReportEntry&)>& each) const;
    // The refs of the entry a finding names, [*first, *end); false when it names none.
    bool Group(char drive, int32_t node, size_t* first, size_t* end) const;

    const RunReport& r_;
    std::vector<Ref> refs_;   // by entry, its failures first, each part in the report's order
    size_t failed_ = 0, untested_ = 0;
};

// A host text whole, for the JSON report.
std::string Whole(const std::string& text);

// Why the test is incomplete, one phrase per reason: the signal that ended
// it early, Esc, then what the untested entries of the run and of the
// checksums leave untested, kind by kind in the table's order and in its
// words (report_kinds.h); empty when it is not incomplete.
std::vector<std::string> IncompleteReasons(const RunReport& r);
