// The kinds of what a run finds and the phases it finds them in, each an
// enum with one table: a kind's name in the JSON report (and the page's
// Kind column, the text report's "... and 3 more read"), its words where
// the runner words it, whether it is a failure or an untested entry, and
// whether such an entry leaves the test incomplete, with the words of that
// reason. The facts, every report and the schema's lists of names
// (docs/report.schema.json) take them from here; adding a kind adds a row.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

enum class ReportKind : uint8_t {
    // Failures: the program's own (its FailureLine words them), then those
    // of the disc's notes, the mapfile's, the status's and the checksums'.
    Read,
    Open,
    List,
    ChangeDir,
    PathTooLong,
    ListingCut,
    Unexaminable,
    NoDisc,
    Malformed,
    Unreadable,
    PathTable,
    NotRescued,
    Status,
    ChecksumMismatch,
    ListedMissing,
    ListUnreadable,
    ImplantedMd5Mismatch,
    // Untested entries, in the order the reasons of an incomplete test name them.
    Oversized,
    NoDosName,
    BeyondTable,
    NothingToTest,
    Form2File,
    NotVerified,
    BadListLine,
    ListNamesNoFile,
    ListOffTheDisc,
    ImplantedMd5NotVerified,
    AudioTrack,
};
const int kReportKinds = (int)ReportKind::AudioTrack + 1;

enum class ReportPhase : uint8_t {
    None,        // not given: facts made by hand; no report the runner writes holds it
    Scan,
    SpeedTest,
    FileTest,
    Disc,        // the disc's notes, its structures judged after the run
    Checksums,
    Mapfile,
};
const int kReportPhases = (int)ReportPhase::Mapfile + 1;

// How the reasons of an incomplete test count a kind's entries.
enum class IncompleteCount : uint8_t {
    Never,                 // an entry of the kind leaves the test complete
    Uncounted,             // the words alone: "the disc holds no file to test"
    Entries,               // "2 files of 4 GiB or more ..."
    EntriesAndBelow,       // "3 entries that no DOS name reaches (and 1 entry below)"
    DirectoriesAndFiles,   // "2 directories and 2 files beyond ...", what the entries hold
};

// How a count is written in those words: the run's own counts have always
// been written plain (1234), the checksums' with their thousands (1,234).
enum class CountFigures : uint8_t { Plain, Grouped };

struct ReportKindRow {
    ReportKind kind;
    const char* name;        // the JSON report's
    bool failure;            // a failure; else an untested entry
    // A failure's line as the runner words it, before what it names
    // ("Cannot list" : "D:\X\"); an untested entry's words beside its path
    // where the runner gives them no others. nullptr: the program's
    // FailureLine words it, or the finding's own words do.
    const char* words;
    // An untested entry's reason of an incomplete test: how its entries
    // are counted and the words around the count.
    IncompleteCount count;
    const char* one;         // the noun of a count of one ("file"; "directory" for DirectoriesAndFiles)
    const char* many;        // of any other count
    const char* reason;      // after the count, or the words alone (Uncounted)
    CountFigures figures;
};

// The table, row k being ReportKind k.
extern const ReportKindRow kReportKindRows[kReportKinds];

const ReportKindRow& KindRow(ReportKind kind);
// Its JSON name: "read", "not-rescued", ...
const char* KindName(ReportKind kind);

// Whether an untested entry of the kind leaves the test incomplete (all
// but a CD image's audio tracks, which no DOS file holds).
bool LeavesIncomplete(ReportKind kind);
// A failure's line in the runner's words: "Cannot list : D:\X\"; the words
// alone when it names nothing ("Listed file missing").
std::string KindLine(ReportKind kind, const std::string& named);
// The kind a JSON name names; false when none does.
bool KindNamed(const std::string& name, ReportKind* kind);

// "scan", "speed test", "file test", "disc", "checksums", "mapfile"; "" for None.
const char* PhaseName(ReportPhase phase);
bool PhaseNamed(const std::string& name, ReportPhase* phase);

// A kind or a phase as the facts keep it: the enum, which facts made by
// hand (a test's) may also give by its JSON name. A name the table does not
// hold is a mistake of whoever gives it: it ends the process.
template <typename Enum>
class Named {
public:
    constexpr Named(Enum value) : value_(value) {}
    Named& operator=(Enum value) {
        value_ = value;
        return *this;
    }
    Named& operator=(const char* name);
    constexpr operator Enum() const { return value_; }

private:
    Enum value_;
};
template <>
Named<ReportKind>& Named<ReportKind>::operator=(const char* name);
template <>
Named<ReportPhase>& Named<ReportPhase>::operator=(const char* name);
