// The kinds of findings and the phases, one table each (see report_kinds.h).
#include "platform/linux/facts/report_kinds.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

constexpr ReportKindRow Failure(ReportKind kind, const char* name, const char* line) {
    return ReportKindRow{kind, name, true, line, IncompleteCount::Never, nullptr, nullptr, nullptr,
                         CountFigures::Plain};
}

// An untested entry and the reason of an incomplete test it gives.
struct Reason {
    IncompleteCount count;
    const char* one;
    const char* many;
    const char* words;
    CountFigures figures;
};
const Reason kLeavesComplete = {IncompleteCount::Never, nullptr, nullptr, nullptr, CountFigures::Plain};

constexpr ReportKindRow Untested(ReportKind kind, const char* name, const char* detail, Reason why) {
    return ReportKindRow{kind, name, false, detail, why.count, why.one, why.many, why.words, why.figures};
}

const IncompleteCount kEntries = IncompleteCount::Entries;
const CountFigures kPlain = CountFigures::Plain, kGrouped = CountFigures::Grouped;

}  // namespace

const ReportKindRow kReportKindRows[kReportKinds] = {
    Failure(ReportKind::Read, "read", "Cannot read"),
    Failure(ReportKind::Open, "open", "Cannot open"),
    Failure(ReportKind::List, "list", "Cannot list"),
    Failure(ReportKind::ChangeDir, "chdir", nullptr),
    Failure(ReportKind::PathTooLong, "path-too-long", nullptr),
    Failure(ReportKind::ListingCut, "listing-cut", "Listing cut short"),
    Failure(ReportKind::Unexaminable, "unexaminable", "Cannot examine"),
    Failure(ReportKind::NoDisc, "no-disc", "No disc"),
    Failure(ReportKind::Malformed, "malformed", "Malformed"),
    Failure(ReportKind::Unreadable, "unreadable", "Unreadable"),
    Failure(ReportKind::PathTable, "path-table", "Path table"),
    Failure(ReportKind::NotRescued, "not-rescued", "Not rescued"),
    Failure(ReportKind::Status, "status", "Status"),
    Failure(ReportKind::ChecksumMismatch, "checksum-mismatch", "Checksum mismatch"),
    Failure(ReportKind::ListedMissing, "listed-missing", "Listed file missing"),
    Failure(ReportKind::ListUnreadable, "list-unreadable", "Checksum list unreadable"),
    Failure(ReportKind::ImplantedMd5Mismatch, "implanted-md5-mismatch", "Implanted MD5 mismatch"),
    Untested(ReportKind::Oversized, "oversized", "4 GiB or more: DOS sees 4,294,967,295 bytes",
             {kEntries, "file", "files", " of 4 GiB or more seen only as far as DOS sees them", kPlain}),
    Untested(ReportKind::NoDosName, "no-dos-name", "an earlier entry of its directory has the same DOS name",
             {IncompleteCount::EntriesAndBelow, "entry", "entries", " that no DOS name reaches", kPlain}),
    Untested(ReportKind::BeyondTable, "beyond-table", "beyond the program's table of 950 directories",
             {IncompleteCount::DirectoriesAndFiles, "directory", "directories",
              " beyond the directory table not tested", kPlain}),
    Untested(ReportKind::NothingToTest, "nothing-to-test", "the disc holds no file that DOS sees",
             {IncompleteCount::Uncounted, nullptr, nullptr, "the disc holds no file to test", kPlain}),
    Untested(ReportKind::Form2File, "form2-file", nullptr,
             {kEntries, "file", "files",
              " of Mode 2 form 2 sectors (video or audio), which no DOS read of 2,048-byte sectors gives", kPlain}),
    Untested(ReportKind::NotVerified, "not-verified", nullptr,
             {kEntries, "listed file", "listed files", " not verified", kGrouped}),
    Untested(ReportKind::BadListLine, "bad-list-line", nullptr,
             {kEntries, "line", "lines", " of a checksum list not understood", kGrouped}),
    Untested(ReportKind::ListNamesNoFile, "list-names-no-file", nullptr,
             {kEntries, "checksum list", "checksum lists", " naming no file", kGrouped}),
    Untested(ReportKind::ListOffTheDisc, "list-off-the-disc", nullptr,
             {kEntries, "checksum list", "checksum lists", " naming no file of the disc", kGrouped}),
    Untested(ReportKind::ImplantedMd5NotVerified, "implanted-md5-not-verified", nullptr,
             {IncompleteCount::Uncounted, nullptr, nullptr, "the implanted MD5 not verified", kPlain}),
    // A CD image's tracks that no DOS file holds: named, but no part of
    // what the program tests.
    Untested(ReportKind::AudioTrack, "audio-track", nullptr, kLeavesComplete),
};

const ReportKindRow& KindRow(ReportKind kind) { return kReportKindRows[(int)kind]; }

const char* KindName(ReportKind kind) { return KindRow(kind).name; }


bool LeavesIncomplete(ReportKind kind) { return KindRow(kind).count != IncompleteCount::Never; }

std::string KindLine(ReportKind kind, const std::string& named) {
    const char* words = KindRow(kind).words;
    const std::string line = words ? words : KindName(kind);
    return named.empty() ? line : line + " : " + named;
}

bool KindNamed(const std::string& name, ReportKind* kind) {
    for (const ReportKindRow& row : kReportKindRows)
        if (name == row.name) {
            *kind = row.kind;
            return true;
        }
    return false;
}

namespace {

const char* const kPhaseNames[kReportPhases] = {"", "scan", "speed test", "file test", "disc", "checksums", "mapfile"};

// A name a table does not hold, given as facts made by hand: a mistake.
[[noreturn]] void NoSuchName(const char* what, const char* name) {
    fprintf(stderr, "no %s is named \"%s\" (report_kinds.cpp)\n", what, name);
    abort();
}

}  // namespace

const char* PhaseName(ReportPhase phase) { return kPhaseNames[(int)phase]; }

bool PhaseNamed(const std::string& name, ReportPhase* phase) {
    for (int p = 0; p < kReportPhases; ++p)
        if (name == kPhaseNames[p]) {
            *phase = (ReportPhase)p;
            return true;
        }
    return false;
}

template <>
Named<ReportKind>& Named<ReportKind>::operator=(const char* name) {
    if (!KindNamed(name, &value_)) NoSuchName("kind of finding", name);
    return *this;
}

template <>
Named<ReportPhase>& Named<ReportPhase>::operator=(const char* name) {
    if (!PhaseNamed(name, &value_)) NoSuchName("phase", name);
    return *this;
}
