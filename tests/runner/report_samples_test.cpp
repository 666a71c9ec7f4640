// JSON reports and a summary of facts made up to hold every shape the
// writers give: a finding of every kind in the table and every phase, a
// rescue's gaps, a disc read through a sheet with a mapfile, each kind of
// checksum finding, an identity. They are kept (kept_reports.h) beside the
// runs' reports for the schemas' test to judge: what no run of the tests
// happens to meet is judged all the same.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/linux/facts/report_kinds.h"
#include "platform/linux/reports/script_report.h"
#include "platform/linux/shelf/shelf_summary.h"
#include "tests/runner/kept_reports.h"

namespace {

bool Kept() { return getenv("KORMILAN_KEPT_REPORTS") != nullptr; }

RunReport ReadThroughASheet() {
    RunReport r;
    r.drive = "D:";
    r.driveIsCdrom = true;
    r.tested.disc = "/discs/game.cue";
    r.tested.sheet = "/discs/game.cue";
    r.tested.tracks = {"/discs/game.bin", "/discs/game-2.bin"};
    r.tested.mapfile = "/discs/game.map";
    r.discGap.known = true;
    r.discGap.sectors = 1000;
    r.discGap.unrescued = 12;
    r.discGap.elsewhere = 2;
    r.label = "GAME";
    r.level = 2;
    r.status = "Terminated";
    r.session = "session 2 of 2";
    r.speed = "1,234.5 KByte/Sec";
    r.trueBytesKnown = true;
    r.trueBytes = 5000000000ull;
    r.logPath = "/work/Kormilan.log";
    r.identity.key = std::string(64, 'a');
    r.identity.files.push_back(FileIdentity{"game.cue", 120, 1700000000000000000, std::string(64, 'b')});
    return r;
}

// The names of the kinds the JSON holds, in its findings and its entries.
std::set<std::string> KindsIn(const nlohmann::json& j) {
    std::set<std::string> kinds;
    for (const char* part : {"failures", "notTested"})
        for (const auto& f : j[part]) kinds.insert(f["kind"].get<std::string>());
    for (const auto& e : j["entries"])
        for (const auto& k : e["kinds"]) kinds.insert(k.get<std::string>());
    return kinds;
}

TEST(ReportSamples, AFindingOfEveryKindInEveryPhase) {
    if (!Kept()) GTEST_SKIP() << "no KORMILAN_KEPT_REPORTS: the schemas' test of a ctest run judges these";
    RunReport r = ReadThroughASheet();
    int n = 0, phase = 1;
    for (const ReportKindRow& row : kReportKindRows) {
        const std::string path = "D:\\ENTRY" + std::to_string(++n) + ".BIN";
        if (row.failure) {
            ReportFailure f;
            f.kind = row.kind;
            f.phase = (ReportPhase)phase;
            phase = phase % (kReportPhases - 1) + 1;   // each but None in turn
            f.line = KindLine(row.kind, path);
            f.dosPath = path;
            f.hostPath = "/discs/entry" + std::to_string(n);
            f.dosError = n % 2 ? 21 : -1;
            f.reason = n % 3 ? "the disc says so" : "";
            f.drive = 'D';
            f.node = n % 4;   // some entries with more than one finding
            if (row.kind == ReportKind::NotRescued) {
                f.gap.sectors = 3;
                f.gap.ofSectors = 10;
                f.gap.bytes = 6144;
                f.gap.runs = {{40, 42}, {50, 51}};
            }
            r.failures.push_back(f);
        } else {
            ReportUntested u;
            u.kind = row.kind;
            u.dosPath = n % 2 ? path : "";
            u.hostPath = n % 3 ? "/discs/entry" + std::to_string(n) : "";
            u.bytes = row.kind == ReportKind::Oversized ? 5000000000ull : 0;
            u.directories = row.kind == ReportKind::BeyondTable ? 2 : 0;
            u.files = 1;
            u.detail = row.words ? row.words : "what the run could not test";
            u.drive = n % 2 ? 'D' : 0;
            u.node = n % 2 ? n : -1;
            r.untested.push_back(u);
        }
    }
    r.noDisc = {"E: (/dev/sr1): no disc in the drive"};
    r.outputErrors = {"--screen /full/screen.bin: No space left on device"};
    r.exitStatus = ExitStatusOf(r);
    const std::string json = ReportJson(r);
    std::set<std::string> names;
    for (const ReportKindRow& row : kReportKindRows) names.insert(row.name);
    EXPECT_EQ(names, KindsIn(nlohmann::json::parse(json)));
    EXPECT_TRUE(KeepJson(json, false));
}

TEST(ReportSamples, EveryKindOfChecksumFinding) {
    if (!Kept()) GTEST_SKIP() << "no KORMILAN_KEPT_REPORTS: the schemas' test of a ctest run judges these";
    RunReport r = ReadThroughASheet();
    SumFacts& s = r.sums;
    SumListFile sums;
    sums.shown = "--verify SHA256SUMS";
    sums.hostPath = "/lists/SHA256SUMS";
    sums.list = ParseSumList(SumListLine(std::string(64, 'a'), "A.BIN") + SumListLine(std::string(64, 'b'), "B.BIN") +
                                 SumListLine(std::string(64, 'c'), "C.BIN") + "not a line of a list\n",
                             "SHA256SUMS");
    ASSERT_EQ(3u, sums.list.Entries());
    ASSERT_EQ(1u, sums.list.BadLines());
    SumListFile again = sums;
    again.shown = "SHA256SUMS on D:";
    again.drive = 'D';
    again.node = 3;
    again.dosPath = "D:\\SHA256SU";
    SumListFile unreadable;
    unreadable.shown = "--verify gone.md5";
    unreadable.hostPath = "/lists/gone.md5";
    unreadable.error = "No such file or directory";
    SumListFile empty;
    empty.shown = "MD5SUMS on D:";
    empty.list = ParseSumList("", "MD5SUMS");
    s.lists = {sums, again, unreadable, empty};
    s.drive = 'D';
    s.readsWhole = true;
    s.listed = 3;
    s.verified = 0;
    SumMismatch m;
    m.file = SumListed{0, 0, -1, SumWhy::NotRead};
    m.algorithm = SumAlgorithm::Sha256;
    m.actual = std::string(64, 'd');
    SumDiffers other;
    other.file = SumListed{1, 0, -1, SumWhy::NotRead};
    other.algorithm = SumAlgorithm::Sha256;
    other.actual = m.actual;
    m.others = {other};
    s.mismatched = {m};
    s.missing = {SumListed{0, 1, -1, SumWhy::NotRead}};
    s.notVerified = {SumListed{0, 2, -1, SumWhy::Partial}};
    s.unlisted = {SumUnlisted{-1, "EXTRA.BIN"}};
    s.emptyLists = {3};
    s.namesNothing = {1};
    s.implanted.state = ImplantedMd5Facts::State::Differs;
    s.implanted.listed = std::string(32, 'e');
    s.implanted.read = std::string(32, 'f');
    s.implanted.why = "fragment 3 differs";
    s.implanted.sectors = 990;
    s.sumsWritten = "/work/sums.txt (3 files)";
    r.exitStatus = ExitStatusOf(r);
    const std::string json = ReportJson(r);
    const nlohmann::json j = nlohmann::json::parse(json);
    for (const char* member : {"mismatched", "missing", "notVerified", "unreadableLists", "badLines", "unlisted",
                               "emptyLists", "listsOffTheDisc"})
        EXPECT_FALSE(j["checksums"][member].empty()) << member;
    EXPECT_EQ(1u, j["checksums"]["mismatched"][0]["others"].size());
    EXPECT_TRUE(KeepJson(json, false));

    // The implanted MD5's other states, each in a report of its own.
    for (const auto state : {ImplantedMd5Facts::State::Verified, ImplantedMd5Facts::State::NotVerified,
                             ImplantedMd5Facts::State::NotChecked}) {
        s.implanted.state = state;
        s.implanted.read = state == ImplantedMd5Facts::State::Verified ? s.implanted.listed : "";
        r.exitStatus = ExitStatusOf(r);
        EXPECT_TRUE(KeepJson(ReportJson(r), false));
    }
}

TEST(ReportSamples, ASummaryOfDiscsReportedAndNot) {
    if (!Kept()) GTEST_SKIP() << "no KORMILAN_KEPT_REPORTS: the schemas' test of a ctest run judges these";
    ShelfEntry tested;
    tested.disc = "/discs/a.iso";
    tested.report = "/out/a.json";
    tested.status = kExitFailures;
    tested.label = "A";
    tested.result = "1 failure found";
    tested.directories = 2;
    tested.files = 5;
    tested.failures = 1;
    tested.key = std::string(64, 'a');
    tested.reports = 2;
    ShelfEntry refused;
    refused.disc = "/discs/b.iso";
    refused.why = "is a directory of nothing";
    ShelfEntry skipped = tested;
    skipped.disc = "/discs/c.iso";
    skipped.skipped = true;
    skipped.reports = 1;
    const std::vector<ShelfEntry> entries = {tested, refused, skipped};
    EXPECT_TRUE(KeepJson(SummaryJson(entries, WorstStatusOf(entries)), true));
    EXPECT_TRUE(KeepJson(SummaryJson({}, kExitGood), true));
}

}  // namespace
