// The checksum facts (sum_facts.h) in the runner's reports: each finding
// as the reports show it, made from its list and entry when it is written,
// one at a time; the failures and untested entries they add to the run's;
// the rows of the text report and the "checksums" object of the JSON report.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/outputs/json_writer.h"
#include "platform/linux/facts/run_facts.h"
#include "platform/linux/checksums/sum_facts.h"

// What the checks found, by kind: of the files, of the lists (one that
// names no file at all, one that names none of the disc, one whose PGP
// signature was not checked) and the implanted MD5 (one or none).
enum class SumKind : uint8_t {
    Mismatched, Missing, NotVerified, Unreadable, BadLine, Unlisted, EmptyList, OffTheDisc, Unsigned, Implanted
};
const int kSumKinds = 10;

// A finding in words, made when it is shown.
struct SumFile {
    std::string list;       // the list that names it, as the report shows lists
    int line = 0;
    std::string listPath;   // as the list spells it (the disc's own name)
    std::string dosPath;    // the program's entry (code page 437); empty when none
    std::string hostPath;   // a tree's host file; empty when none
    std::string algorithm;  // of a mismatch: md5, sha1...
    std::string expected, actual;
    std::string reason;     // why it was not verified, why the list or line cannot be read
    std::vector<SumFile> others;   // a mismatch: the further lists that name the file and differ
};

size_t SumCount(const SumFacts& s, SumKind kind);
// Each finding of a kind, in order; each returns false to stop.
void ForEachSumFile(const SumFacts& s, SumKind kind, const std::function<bool(const SumFile&)>& each);

// How a host text goes into a finding's words: whole (the JSON report), or
// cut (HostCut) for a line of the text report or the page.
using TextCut = std::string (*)(const std::string&);
// Which findings are made, by their kind (empty: all): a report that lists
// some of a kind counts the others without making them.
using WantKind = std::function<bool(ReportKind kind)>;

// The failures the checks add to the run's, in their order: each list that
// cannot be read, then each listed file missing or mismatched, in the order
// of the lists and their lines.
void ForEachSumFailure(const SumFacts& s, TextCut cut, const WantKind& want,
                       const std::function<void(const ReportFailure&)>& each);
// The untested entries they add at level 2: each listed file not
// verified, then each line not understood.
void ForEachSumUntested(const SumFacts& s, TextCut cut, const WantKind& want,
                        const std::function<void(const ReportUntested&)>& each);

// A finding of the checks by its kind and its place in the facts, so that a
// report can gather every finding of one entry of the disc.
struct SumItem {
    SumKind kind = SumKind::Mismatched;
    uint32_t index = 0;   // in mismatched, missing or notVerified; the list of a list unreadable or a bad line
    uint32_t bad = 0;     // a bad line: which of its list's
    bool failure = false; // the implanted MD5: one that differs, not one unverified
};
// The items of ForEachSumFailure and ForEachSumUntested, in the same order.
void ForEachSumFailureItem(const SumFacts& s, const std::function<void(const SumItem&)>& each);
void ForEachSumUntestedItem(const SumFacts& s, const std::function<void(const SumItem&)>& each);
// The tested disc's entry an item names; -1 when none.
int32_t SumItemNode(const SumFacts& s, const SumItem& item);
// The kind of the failure or untested entry an item is (checksum-mismatch, ...).
ReportKind SumItemKind(const SumItem& item);
// An item as a failure (mismatched, missing, unreadable) or an untested
// entry (not verified, a bad line), its host texts gone through cut.
ReportFailure SumFailureOf(const SumFacts& s, const SumItem& item, TextCut cut);
ReportUntested SumUntestedOf(const SumFacts& s, const SumItem& item, TextCut cut);
// Whether the findings of a kind are among the run's failures or untested
// entries (so that a report lists them there, and not again with the
// checksums): the mismatched, missing and unreadable always, those not
// verified and the bad lines at level 2.
bool SumKindAmongRunFindings(const SumFacts& s, SumKind kind);

// The rows of the text report, each "Name:" padded to 14 columns, with the
// files named below them (at most perKind of each kind, and how many more)
// but for the kinds the run's failures and untested entries list, which
// are counted; empty when no list was checked.
std::string SumReportText(const SumFacts& s, size_t perKind);
// The "checksums" member of the JSON report: null when no list was checked.
void WriteSumReportJson(const SumFacts& s, JsonWriter& json);
