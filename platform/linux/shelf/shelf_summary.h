// The summary of many discs' runs, made from their JSON reports alone (so
// that reports made on other machines, at other times, merge the same):
// an entry per disc, the worst status, and the summary as text, as JSON
// (summary.json, its version schema_versions.h's) and as a page.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/linux/shelf/disc_identity.h"
#include "platform/linux/outputs/schema_versions.h"

struct ShelfEntry {
    std::string disc;          // as given, or the report's file when merged
    std::string report;        // the report it was made from; empty when the run left none
    int status = -1;           // the run's exit status; -1: unknown
    bool skipped = false;      // --skip-done: the report of an earlier run
    bool stopped = false;      // the report's run was stopped (Esc, a signal) before its end
    std::string label, result; // from the report
    int64_t directories = -1, files = -1;
    uint64_t failures = 0, untested = 0;
    std::string why;           // no report: what the run said on stderr
    std::string note;          // what the caller knows of the disc beside its run ("taken out during its test")
    std::string key;           // the disc's identity key; empty when it has none
    std::vector<FileIdentity> identity;   // the report's files of the disc
    int reports = 1;           // merged: how many reports of this disc
};

// The entry the JSON report at path gives (into e, whose disc and status
// the caller may have set), read as it streams in (its findings counted,
// never held); false and why when it cannot be read (a FIFO is not waited
// on), is no report of the runner's, or one of a later version than it reads.
bool EntryFromReport(const std::string& path, ShelfEntry* e, std::string* why);
// The worst status of the entries (0 when there are none).
int WorstStatusOf(const std::vector<ShelfEntry>& entries);
// One disc's line, as its run ends: the number-th of count (0: of a count
// not known).
std::string ShelfLine(const ShelfEntry& e, size_t number, size_t count);
// The summary as text (for stdout), as JSON and as an HTML page.
std::string SummaryText(const std::vector<ShelfEntry>& entries, int status);
std::string SummaryJson(const std::vector<ShelfEntry>& entries, int status);
// The page links each disc to its report from pageDirectory, the real
// directory the page is written in: by name where the report lies there,
// else by its absolute path (pageDirectory empty: the page goes to stdout).
std::string SummaryHtml(const std::vector<ShelfEntry>& entries, int status, const std::string& pageDirectory);
// Reports of one disc (the same identity key) made one entry: the worst of
// them, with how many there were; entries without a key stay apart.
std::vector<ShelfEntry> MergedByDisc(const std::vector<ShelfEntry>& entries);
