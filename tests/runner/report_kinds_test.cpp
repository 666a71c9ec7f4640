// The table of the kinds of findings and of the phases: every kind has its
// row and a name of its own, the schemas list exactly the table's names and
// versions, and the reasons of an incomplete test come from the table's
// rows in their order and words.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/facts/report_kinds.h"
#include "platform/linux/facts/report_lists.h"
#include "platform/linux/outputs/schema_versions.h"

namespace {

nlohmann::json Schema(const std::string& name) {
    std::ifstream in(std::string(KORMILAN_SOURCE_DIR) + "/docs/" + name + ".schema.json");
    return nlohmann::json::parse(in);
}

std::vector<std::string> Names(bool failures, bool untested) {
    std::vector<std::string> names;
    for (const ReportKindRow& row : kReportKindRows)
        if (row.failure ? failures : untested) names.push_back(row.name);
    return names;
}

TEST(ReportKinds, EveryKindHasItsRowAndANameOfItsOwn) {
    std::set<std::string> names;
    for (int k = 0; k < kReportKinds; ++k) {
        const ReportKind kind = (ReportKind)k;
        SCOPED_TRACE(k);
        EXPECT_EQ(kind, KindRow(kind).kind) << "the table's row " << k << " is another kind's";
        ASSERT_NE(nullptr, KindName(kind));
        EXPECT_STRNE("", KindName(kind));
        EXPECT_TRUE(names.insert(KindName(kind)).second) << "two kinds are named " << KindName(kind);
        ReportKind named;
        ASSERT_TRUE(KindNamed(KindName(kind), &named));
        EXPECT_EQ(kind, named);
        // An untested entry's reason of an incomplete test has its words.
        const ReportKindRow& row = KindRow(kind);
        if (row.failure) EXPECT_EQ(IncompleteCount::Never, row.count) << row.name;
        else if (row.count != IncompleteCount::Never) EXPECT_NE(nullptr, row.reason) << row.name;
        if (row.count >= IncompleteCount::Entries) EXPECT_TRUE(row.one && row.many) << row.name;
    }
    ReportKind none;
    EXPECT_FALSE(KindNamed("Read", &none));
    EXPECT_FALSE(KindNamed("", &none));
}

TEST(ReportKinds, EveryPhaseHasANameOfItsOwn) {
    std::set<std::string> names;
    for (int p = 0; p < kReportPhases; ++p) {
        const ReportPhase phase = (ReportPhase)p;
        EXPECT_TRUE(names.insert(PhaseName(phase)).second) << PhaseName(phase);
        ReportPhase named;
        ASSERT_TRUE(PhaseNamed(PhaseName(phase), &named));
        EXPECT_EQ(phase, named);
    }
    EXPECT_STREQ("", PhaseName(ReportPhase::None));
}

// Facts made by hand may give a kind by its name; a name of no kind is a
// mistake that ends the test's process.
TEST(ReportKinds, AKindGivenByItsName) {
    ReportFailure f;
    f.kind = "not-rescued";
    f.phase = "mapfile";
    EXPECT_EQ(ReportKind::NotRescued, f.kind);
    EXPECT_EQ(ReportPhase::Mapfile, f.phase);
    EXPECT_DEATH(f.kind = "not rescued", "no kind of finding is named \"not rescued\"");
    EXPECT_DEATH(f.phase = "filetest", "no phase is named \"filetest\"");
}

// The schemas' lists of names are the table's, in its order: a kind added
// to the one and not to the other fails here.
TEST(ReportKinds, TheReportsSchemaNamesTheTablesKinds) {
    const nlohmann::json defs = Schema("report")["$defs"];
    const auto listed = [&defs](const char* def) { return defs[def]["enum"].get<std::vector<std::string>>(); };
    EXPECT_EQ(Names(true, false), listed("failureKind")) << "docs/report.schema.json's failureKind";
    EXPECT_EQ(Names(false, true), listed("untestedKind")) << "docs/report.schema.json's untestedKind";
    EXPECT_EQ(Names(true, true), listed("kind")) << "docs/report.schema.json's kind";
    std::vector<std::string> phases;
    for (int p = 1; p < kReportPhases; ++p) phases.push_back(PhaseName((ReportPhase)p));   // but None
    EXPECT_EQ(phases, listed("phase")) << "docs/report.schema.json's phase";
}

TEST(ReportKinds, TheSchemasAreOfTheVersionsWritten) {
    for (const auto& doc : {std::make_pair("report", kReportSchemaVersion),
                            std::make_pair("summary", kSummarySchemaVersion)}) {
        const nlohmann::json schema = Schema(doc.first);
        EXPECT_EQ(doc.second, schema["properties"]["schemaVersion"]["const"].get<int>()) << doc.first;
        EXPECT_EQ("schemaVersion", schema["required"][0]) << doc.first;
    }
}

// Each kind that leaves the test incomplete gives its reason once, in the
// table's order whatever the order of the entries; the run's counts plain,
// the checksums' with their thousands; audio tracks give none.
TEST(ReportKinds, TheReasonsOfAnIncompleteTestAreTheTablesInItsOrder) {
    RunReport r;
    const auto untested = [&r](ReportKind kind, uint32_t directories, uint32_t files) {
        ReportUntested u;
        u.kind = kind;
        u.directories = directories;
        u.files = files;
        r.untested.push_back(u);
    };
    untested(ReportKind::Form2File, 0, 1);
    untested(ReportKind::AudioTrack, 0, 0);
    untested(ReportKind::BeyondTable, 1200, 3400);
    untested(ReportKind::NoDosName, 1, 0);
    untested(ReportKind::NoDosName, 2, 3);   // a directory, with 1 directory and 3 files below it
    for (int i = 0; i < 1234; ++i) untested(ReportKind::Oversized, 0, 1);
    r.sums.readsWhole = true;
    r.sums.notVerified.resize(1234);
    r.sums.emptyLists = {0};
    r.sums.implanted.state = ImplantedMd5Facts::State::NotVerified;
    r.stoppedByEsc = true;
    const std::vector<std::string> expected = {
        "stopped with Esc",
        "1234 files of 4 GiB or more seen only as far as DOS sees them",
        "2 entries that no DOS name reaches (and 4 entries below)",
        "1200 directories and 3400 files beyond the directory table not tested",
        "1 file of Mode 2 form 2 sectors (video or audio), which no DOS read of 2,048-byte sectors gives",
        "1,234 listed files not verified",
        "1 checksum list naming no file",
        "the implanted MD5 not verified",
    };
    EXPECT_EQ(expected, IncompleteReasons(r));
    // Below level 2 the checksums leave nothing untested.
    r.sums.readsWhole = false;
    r.untested.clear();
    r.stoppedByEsc = false;
    EXPECT_TRUE(IncompleteReasons(r).empty());
}

}  // namespace
