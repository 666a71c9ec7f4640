// A drive as a station: the loop run in-process on a fake drive whose tray
// goes through a script of states on the test's own clock, each disc's test
// a stand-in that serves the disc as the one-disc run does (the drive
// reader under it) and reads its files; the reports' names by label and
// time; and what --each-disc refuses, through the binary.
#include <gtest/gtest.h>

#include "tests/runner/runner_support.h"

#include <errno.h>
#include <linux/cdrom.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/discs/iso9660/iso_disc.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/shelf/station.h"
#include "tests/fake_drive.h"

namespace fs = std::filesystem;

namespace {

using State = FakeDrive::State;

// 2027-01-04 15:30:12 UTC, where every test's clock starts.
const time_t kStart = 1799076612;

// An image of a few files with that volume identifier, made by genisoimage.
std::string MakeDisc(const TempDir& t, const std::string& label, int files) {
    const std::string tree = t / ("tree-" + label + std::to_string(files));
    for (int f = 0; f < files; ++f) WriteFile(tree + "/F" + std::to_string(f) + ".DAT", 3000 + 1000 * f);
    const std::string image = tree + ".iso";
    EXPECT_EQ(0, system(("genisoimage -quiet -V '" + label + "' -o '" + image + "' '" + tree + "'").c_str()));
    return ReadFile(image);
}

// A disc whose sectors hold no volume descriptor at all.
std::string NoVolumeDisc() { return std::string(40 * 2048, '\0'); }

// The station on a fake drive: the test's clock (each sleep moves it on, a
// disc's test takes runMs), the stand-in for a disc's test, what it said.
struct Bench {
    TempDir t;
    std::shared_ptr<FakeDrive> fake = std::make_shared<FakeDrive>();
    int64_t clockMs = 0;
    int64_t runMs = 5000;
    std::vector<StationDisc> asked;     // what each test was given
    uint32_t runReads = 0, runAsks = 0; // the reads and status asks the tests made of the drive
    std::vector<unsigned> sleeps;
    std::vector<std::string> lines, told;
    int stopSignal = 0;                 // what stop() answers
    int stops = 0;                      // how often it was asked since the last sleep
    // Ctrl-C comes during the n-th test (1 on; 0: never), or once the
    // clock reaches stopAtMs (-1: once the last state has lasted 2 s).
    size_t ctrlCInTest = 0;
    int64_t stopAtMs = -1;

    Station Make() {
        fake->clockMs = &clockMs;
        fake->Start();
        fs::create_directories(t / "reports");
        Station s;
        s.drive = fake->path;
        s.calls = fake;
        s.reportDir = t / "reports";
        s.pollMs = 1000;
        s.test = [this](const StationDisc& d) { return Test(d); };
        s.now = [this] {
            const time_t now = kStart + (time_t)(clockMs / 1000);
            struct tm t = {};
            gmtime_r(&now, &t);
            return t;
        };
        s.sleep = [this](unsigned ms) {
            sleeps.push_back(ms);
            clockMs += ms;
            stops = 0;
        };
        s.stop = [this] {
            if (stopSignal) return stopSignal;
            // A loop that goes round without a sleep: stopped, and failed.
            if (++stops > 50) {
                ADD_FAILURE() << "the station asks without waiting";
                return stopSignal = SIGINT;
            }
            const bool last = fake->at + 1 == fake->script.size();
            if (stopAtMs >= 0 ? clockMs >= stopAtMs : last && clockMs - fake->enteredMs >= 2000) stopSignal = SIGINT;
            return stopSignal;
        };
        s.line = [this](const std::string& l) { lines.push_back(l); };
        s.tell = [this](const std::string& w) { told.push_back(w); };
        return s;
    }

    // The stand-in for a child's run: the disc served from the drive as the
    // one-disc run serves it, each file of its root read whole; good when
    // everything read, 100 when the disc was not ready or a read failed, 255
    // when a Ctrl-C came (the program's Ctrl-Break). It writes the report
    // and the log where it was told to, as the run does.
    ShelfEntry Test(const StationDisc& d) {
        asked.push_back(d);
        const uint32_t before = fake->reads, asksBefore = fake->statusAsks;
        ShelfEntry e;
        e.disc = d.drive;
        e.report = d.json;
        std::string error;
        std::unique_ptr<IsoDisc> disc = OpenIsoDeviceDisc(d.drive, fake, &error);
        EXPECT_TRUE(disc) << error;
        bool failed = !disc || !disc->Ready();
        e.files = 0;
        if (disc && disc->Ready() && !disc->Listing(0).Failed()) {
            for (int32_t node : disc->Children(0)) {
                if (disc->Nodes()[node].IsDir()) continue;
                DiscFile file;
                std::vector<uint8_t> bytes(disc->Nodes()[node].size);
                uint32_t got = 0;
                failed = failed || disc->Open(node, DiscAccess::Read, &file).Failed() ||
                         disc->Read(file, 0, bytes.data(), (uint32_t)bytes.size(), &got).Failed();
                ++e.files;
            }
        }
        failed = failed || (disc && !disc->Ready());
        if (disc) e.label = disc->VolumeLabel();
        clockMs += runMs;
        if (ctrlCInTest == asked.size()) stopSignal = SIGINT;
        e.status = stopSignal ? kExitBreak : failed ? kExitFailures : kExitGood;
        e.result = e.status == kExitGood ? "good" : e.status == kExitFailures ? "failed" : "stopped";
        runReads += fake->reads - before;
        runAsks += fake->statusAsks - asksBefore;
        std::ofstream(d.json) << "{}";
        std::ofstream(d.log) << "";
        return e;
    }
};

struct StationCase {
    const char* name;
    std::vector<State> script;   // the discs by index into the case's discs
    std::vector<std::string> tested;        // the names of the discs' reports, in turn
    std::vector<std::string> notes;         // each tested disc's note
    std::vector<size_t> ejectedAt;          // the states the station's ejects ended
    int status;
    size_t emptyTrays = 0;                  // entries for a tray shut empty
    int ejectError = 0;
    bool ejectMoves = true;
    size_t ctrlCInTest = 0;
    int64_t stopAtMs = -1;
    const char* toldWords = nullptr;        // said to whoever feeds the station
    bool lost = false;                      // the drive stopped answering
};

TEST(Station, EachDiscInTurnOnAFakeDrive) {
    TempDir discs;
    const std::string game = MakeDisc(discs, "GAMEDISC", 3), second = MakeDisc(discs, "SECOND", 2),
                      unlabelled = MakeDisc(discs, "", 1), none = NoVolumeDisc();
    const int kOk = CDS_DISC_OK, kOpen = CDS_TRAY_OPEN, kEmpty = CDS_NO_DISC, kSpin = CDS_DRIVE_NOT_READY;
    const StationCase cases[] = {
        {"two discs in turn, each ejected",
         {{kEmpty, "", 2000}, {kOk, game}, {kOpen, "", 3000}, {kSpin, "", 2000}, {kOk, second}, {kOpen, ""}},
         {"GAMEDISC-20270104-153014", "SECOND-20270104-153024"},
         {"", ""},
         {1, 4},
         kExitGood},
        {"an empty tray for a while, one shut empty, a disc without a label",
         {{kOpen, "", 3000}, {kEmpty, "", 30000}, {kOk, unlabelled}, {kOpen, ""}},
         {"no-label-20270104-153045"},
         {""},
         {2},
         kExitGood,
         1},
        {"a disc without a readable volume descriptor; the station goes on",
         {{kOk, none}, {kOpen, "", 2000}, {kOk, game}, {kOpen, ""}},
         {"no-volume-20270104-153012", "GAMEDISC-20270104-153019"},
         {"no volume descriptor could be read", ""},
         {0, 2},
         kExitFailures},
        {"a disc taken out during its test, then another",
         {{kOk, game, 0, 2}, {kOpen, "", 10000}, {kOk, second}, {kOpen, ""}},
         {"GAMEDISC-20270104-153012", "SECOND-20270104-153022"},
         {"taken out during its test", ""},
         {2},
         kExitFailures},
        {"a disc taken out during its test and another put in before it ended",
         {{kOk, game, 0, 2}, {kOpen, "", 3000}, {kOk, second}, {kOpen, ""}},
         {"GAMEDISC-20270104-153012", "SECOND-20270104-153017"},
         {"taken out during its test", ""},
         {2},
         kExitFailures},
        {"a drive that cannot eject: each disc tested once, until taken out",
         {{kOk, game, 20000}, {kOpen, "", 2000}, {kOk, second, 9000}, {kEmpty, ""}},
         {"GAMEDISC-20270104-153012", "SECOND-20270104-153034"},
         {"", ""},
         {},
         kExitGood,
         0,
         ENOSYS,
         true,
         0,
         -1,
         "did not eject the disc (Function not implemented)"},
        {"a drive whose eject answers but leaves the tray shut",
         {{kOk, game, 12000}, {kEmpty, ""}},
         {"GAMEDISC-20270104-153012"},
         {""},
         {},
         kExitGood,
         0,
         0,
         false,
         0,
         -1,
         "did not open: take the disc out"},
        {"a disc changed between two asks of a drive that cannot eject",
         {{kOk, game, 9000}, {kOk, second, 9000}, {kEmpty, ""}},
         {"GAMEDISC-20270104-153012", "SECOND-20270104-153021"},
         {"", ""},
         {},
         kExitGood,
         0,
         EBUSY},
        {"Ctrl-C during a test: no eject, no further disc, its status kept",
         {{kEmpty, "", 2000}, {kOk, game}, {kOpen, "", 2000}, {kOk, second}, {kOpen, ""}},
         {"GAMEDISC-20270104-153014"},
         {""},
         {},
         kExitBreak,
         0,
         0,
         true,
         1},
        {"Ctrl-C while waiting for the next disc",
         {{kEmpty, "", 2000}, {kOk, game}, {kOpen, "", 60000}, {kOk, second}, {kOpen, ""}},
         {"GAMEDISC-20270104-153014"},
         {""},
         {1},
         kExitGood,
         0,
         0,
         true,
         0,
         15000},
        {"Ctrl-C before any disc came", {{kEmpty, "", 0}}, {}, {}, {}, kExitGood, 0, 0, true, 0, 4000},
        {"a drive unplugged between discs",
         {{kOk, game}, {kOpen, "", 3000}, {-1, ""}},
         {"GAMEDISC-20270104-153012"},
         {""},
         {0},
         kExitNoDrive,
         0,
         0,
         true,
         0,
         -1,
         nullptr,
         true},
    };
    // Each case on a bench of its own; an ASSERT ends its case alone.
    auto check = [&](const StationCase& c) {
        Bench b;
        b.fake->script = c.script;
        b.fake->ejectError = c.ejectError;
        b.fake->ejectMoves = c.ejectMoves;
        b.ctrlCInTest = c.ctrlCInTest;
        b.stopAtMs = c.stopAtMs;
        if (c.lost) b.stopAtMs = 3600 * 1000;   // the drive's end, not a Ctrl-C, ends this one
        const StationEnd end = RunStation(b.Make());

        // Each disc tested once, in turn, its reports named by label and time.
        std::vector<std::string> names;
        for (const StationDisc& d : b.asked) {
            names.push_back(d.name);
            EXPECT_EQ(b.t / ("reports/" + d.name + ".json"), d.json);
            EXPECT_EQ(b.t / ("reports/" + d.name + ".log"), d.log);
            EXPECT_EQ(b.fake->path, d.drive);
        }
        EXPECT_EQ(c.tested, names);
        // The summary's entries: the discs tested and the trays shut empty.
        ASSERT_EQ(c.tested.size() + c.emptyTrays, end.entries.size());
        ASSERT_EQ(end.entries.size(), b.lines.size());
        size_t tested = 0, empty = 0;
        for (size_t i = 0; i < end.entries.size(); ++i) {
            const ShelfEntry& e = end.entries[i];
            EXPECT_EQ(0u, b.lines[i].find("[" + std::to_string(i + 1) + "] " + b.fake->path + " at 2027-01-04 15:"))
                << b.lines[i];
            if (e.status < 0) {
                ++empty;
                EXPECT_EQ("the tray was shut with no disc in it", e.why);
                EXPECT_NE(std::string::npos, b.lines[i].find("not tested: the tray was shut with no disc in it"));
                continue;
            }
            ASSERT_LT(tested, c.notes.size());
            EXPECT_EQ(c.notes[tested], e.note) << i;
            if (!e.note.empty()) EXPECT_NE(std::string::npos, b.lines[i].find("(" + e.note + ")")) << b.lines[i];
            ++tested;
        }
        EXPECT_EQ(c.emptyTrays, empty);
        EXPECT_EQ(c.status, end.status);
        EXPECT_EQ(c.lost, !end.lost.empty()) << end.lost;
        if (c.lost) EXPECT_NE(std::string::npos, end.lost.find("no longer answers: No such device")) << end.lost;
        // The tray opened after each disc tested and still in (never after a
        // Ctrl-C, nor once the disc was taken out).
        EXPECT_EQ(c.ejectedAt, b.fake->ejectedAt);
        if (c.ejectError || !c.ejectMoves) EXPECT_EQ(c.tested.size(), (size_t)b.fake->ejects);
        if (c.toldWords) {
            bool said = false;
            for (const std::string& w : b.told) said = said || w.find(c.toldWords) != std::string::npos;
            EXPECT_TRUE(said) << c.toldWords;
        }
        // Waiting reads nothing: every read of the drive was a test's or the
        // label's of a disc taken (one sector each). And it waits a poll at a
        // time: an ask of the drive that took no disc is followed by a sleep
        // (beside them, a disc taken asks the drive once as it is taken, once
        // as its label is read, once after its test, and the drive is asked
        // once as it is opened, and once more when it no longer answers).
        EXPECT_EQ(b.runReads + b.asked.size(), b.fake->reads);
        // A disc taken out during its test: the run's one read that met the
        // drive empty, and none after it.
        EXPECT_EQ((uint32_t)std::count(c.notes.begin(), c.notes.end(), "taken out during its test"),
                  b.fake->readsWithoutDisc);
        for (unsigned ms : b.sleeps) EXPECT_EQ(1000u, ms);
        EXPECT_LE(b.fake->statusAsks - b.runAsks, b.sleeps.size() + 3 * b.asked.size() + 1 + c.lost);
        EXPECT_EQ(0, b.fake->openNow);
    };
    for (const StationCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The summary at the end names each disc tested with what the station
// knows of it, and each tray shut empty; those count in no status: a
// station that tested nothing ends 0, with no disc to speak of.
TEST(Station, TheSummaryNamesEveryDiscAndEveryEmptyTray) {
    TempDir discs;
    const std::string game = MakeDisc(discs, "GAMEDISC", 2);
    Bench b;
    b.fake->script = {{CDS_TRAY_OPEN, "", 2000}, {CDS_NO_DISC, "", 2000}, {CDS_DISC_OK, game, 0, 2},
                      {CDS_TRAY_OPEN, "", 10000}, {CDS_NO_DISC, ""}};
    const StationEnd end = RunStation(b.Make());
    ASSERT_EQ(3u, end.entries.size());
    EXPECT_EQ(kExitFailures, end.status);
    const std::string text = SummaryText(end.entries, end.status);
    EXPECT_NE(std::string::npos, text.find("Discs:        3 (0 good, 1 with failures, 0 incomplete, 2 not tested)"))
        << text;
    EXPECT_NE(std::string::npos, text.find("/dev/fake-sr0 at 2027-01-04 15:30:14  (not tested: the tray was shut "
                                           "with no disc in it)"))
        << text;
    EXPECT_NE(std::string::npos, text.find("GAMEDISC")) << text;
    EXPECT_NE(std::string::npos, text.find("Result:       1 disc with failures (exit status 100)")) << text;
    const nlohmann::json json = nlohmann::json::parse(SummaryJson(end.entries, end.status));
    EXPECT_EQ("failed (taken out during its test)", json["discs"][1]["result"]);
    EXPECT_EQ(b.asked[0].json, json["discs"][1]["report"]);
    EXPECT_TRUE(json["discs"][2]["exitCode"].is_null());
    EXPECT_EQ(100, json["exitCode"]);

    // Only trays shut empty: nothing tested, status 0.
    Bench empty;
    empty.fake->script = {{CDS_TRAY_OPEN, "", 2000}, {CDS_NO_DISC, ""}};
    const StationEnd none = RunStation(empty.Make());
    ASSERT_EQ(1u, none.entries.size());
    EXPECT_EQ(kExitGood, none.status);
    EXPECT_NE(std::string::npos, SummaryText(none.entries, none.status).find("Result:       no disc (exit status 0)"));
}

// A disc's reports never take an earlier one's name: two of one label in
// the same second, and a report left in the directory by a station before.
TEST(Station, NoDiscTakesAnEarlierDiscsName) {
    TempDir discs;
    const std::string game = MakeDisc(discs, "GAMEDISC", 1);
    Bench b;
    b.runMs = 0;   // tests that take no time: both discs in the same second
    b.fake->ejectError = ENOSYS;
    b.fake->script = {{CDS_DISC_OK, game, 500}, {CDS_DISC_OK, game + std::string(2048, 'x'), 600},
                      {CDS_DISC_OK, game, 0}};
    const Station s = b.Make();
    std::ofstream(b.t / "reports/GAMEDISC-20270104-153013.svg") << "earlier";
    Station pages = s;
    pages.pages = true;
    pages.pollMs = 300;
    b.stopAtMs = 2000;
    RunStation(pages);
    std::vector<std::string> names;
    for (const StationDisc& d : b.asked) {
        names.push_back(d.name);
        EXPECT_EQ(b.t / ("reports/" + d.name + ".html"), d.html);
        EXPECT_EQ(b.t / ("reports/" + d.name + ".svg"), d.svg);
    }
    EXPECT_EQ((std::vector<std::string>{"GAMEDISC-20270104-153012", "GAMEDISC-20270104-153012-2",
                                        "GAMEDISC-20270104-153013-2"}),
              names);
    EXPECT_EQ("earlier", ReadFile(b.t / "reports/GAMEDISC-20270104-153013.svg"));
}

// A label made a file name: what a file name cannot hold, or should not
// (a leading dot), made '_'; no label, and no volume, said in its place.
TEST(Station, NamesSayTheLabelAndTheTime) {
    struct tm t = {};
    const time_t when = kStart;
    gmtime_r(&when, &t);
    const struct {
        bool volume;
        const char* label;
        const char* name;
    } cases[] = {
        {true, "GAMEDISC", "GAMEDISC-20270104-153012"},
        {true, "My Disc/2", "My_Disc_2-20270104-153012"},
        {true, "..", "_.-20270104-153012"},
        {true, "\xc3\xa9t\xc3\xa9", "__t__-20270104-153012"},
        {true, "", "no-label-20270104-153012"},
        {false, "", "no-volume-20270104-153012"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name, StationName(c.volume, c.label, t)) << c.label;
}

// What --each-disc refuses, before anything is made or asked: one drive,
// no disc paths beside it, a report directory, and a path that is an
// optical drive.
TEST(Station, WhatEachDiscRefuses) {
    TempDir t;
    WriteFile(t / "disc.iso", 4096);
    fs::create_directories(t / "work");
    fs::create_directories(t / "tree");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--each-disc", t / "disc.iso", t / "tree", "--report-dir", "out"}, "name no other disc (" + t / "tree"},
        {{"--each-disc", t / "disc.iso"}, "--each-disc writes each disc's reports into --report-dir DIR"},
        {{"--each-disc", t / "disc.iso", "--report-dir", "out"}, "is a regular file, not an optical drive"},
        {{"--each-disc", "/dev/null", "--report-dir", "out"}, "/dev/null is a character device, not an optical drive"},
        {{"--each-disc", t / "tree", "--report-dir", "out"}, "is a directory, not an optical drive"},
        {{"--each-disc", t / "none", "--report-dir", "out"}, "cannot read " + t / "none"},
        {{"--each-disc", t / "disc.iso", "--each-disc", t / "disc.iso", "--report-dir", "out"}, "takes one drive"},
        {{"--each-disc", t / "disc.iso", "--report-dir", "out", "--report", "r.json"}, "--report names one file"},
        {{"--each-disc", t / "disc.iso", "--report-dir", "out", "--jobs", "2"}, "a drive tests one disc at a time"},
        {{"--each-disc", t / "disc.iso", "--report-dir", "out", "--skip-done"}, "--skip-done"},
        {{"--each-disc=", "--report-dir", "out"}, "--each-disc needs an optical drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Result r = RunKormilan(c.args, t / "work");
        EXPECT_EQ(2, r.code) << r.err << r.out;
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        EXPECT_EQ("", r.out);
    }
    EXPECT_TRUE(fs::is_empty(t / "work"));
}

// A block device that is no optical drive (a loop device's node, made in
// the test's directory) is refused as one, by what the kernel answers.
TEST(Station, ABlockDeviceThatIsNoOpticalDriveIsRefused) {
    TempDir t;
    fs::create_directories(t / "work");
    const std::string node = t / "loop-node";
    if (mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        GTEST_SKIP() << "no block device node can be made here: " << strerror(errno);
    const Result r = RunKormilan({"--each-disc", node, "--report-dir", "out"}, t / "work");
    EXPECT_EQ(2, r.code) << r.err;
    if (r.err.find("cannot be opened") != std::string::npos) GTEST_SKIP() << "no loop driver: " << r.err;
    EXPECT_NE(std::string::npos, r.err.find(node + " is no optical drive")) << r.err;
    EXPECT_TRUE(fs::is_empty(t / "work"));
}

}  // namespace
