// The host's measure of the file test from whole runs of the program on the
// emulated PC, on a clock of the test's own that moves only as the program
// reads (and, where a case says so, opens): the file test's bytes over its
// time, the speed test's reads left out; the reports' words, JSON and page
// row for every end of a run; the live view's line of the time left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/facts/host_speed.h"
#include "platform/linux/reports/html_report.h"
#include "platform/linux/facts/run_facts.h"
#include "platform/linux/reports/screen_view.h"
#include "platform/linux/reports/script_report.h"

namespace {

// A PC whose clock moves perByte nanoseconds for each byte the program
// reads and perOpen for each open, told before the meter is.
struct MeteredPc {
    EmuPc pc;
    uint64_t now = 1000;
    uint64_t perByte = 20;   // 50 MB/s
    uint64_t perOpen = 0;
    std::unique_ptr<HostSpeedMeter> meter;
    int code = -1;

    MeteredPc() {
        pc.Drive('C', EmuDriveKind::Fixed);
        pc.fileWatchers.push_back([this](const EmuFileEvent& e) {
            if (e.kind == EmuFileEvent::Kind::Read) now += e.count * perByte;
            if (e.kind == EmuFileEvent::Kind::Opened) now += perOpen;
        });
        meter.reset(new HostSpeedMeter(pc, [this] { return now; }));
    }
    // Drive D: with a new disc, in place of any before it.
    MemoryDisc& NewDisc() { return pc.Drive('D', EmuDriveKind::Cdrom); }
    RunReport Run(const std::string& tail) {
        code = EmuRun(pc, tail);
        const std::string sources[26];
        return GatherReport(pc, code, sources, *meter);
    }
};

nlohmann::json HostJson(const RunReport& r) { return nlohmann::json::parse(ReportJson(r))["hostSpeed"]; }

std::string PageOf(const RunReport& r, const EmuPc& pc) {
    HtmlInputs in;
    in.report = &r;
    in.vram = pc.vram;
    in.palette = kDefaultEgaPalette;
    return HtmlReport(in);
}

// 100 MB read whole at level 2 in 2 s of the test's clock: 50 MB/s, in
// every report; the speed test read the same file first, half a megabyte of
// it, and none of that counts.
TEST(HostSpeed, TheFileTestsBytesOverItsTime) {
    MeteredPc m;
    m.NewDisc().File("BIG.BIN", 100000000).File("EMPTY.TXT", "");
    uint64_t speedTestBytes = 0;
    m.pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
        if (e.kind == EmuFileEvent::Kind::Read && m.meter->Measured().reads == 0) speedTestBytes += e.count;
    });
    const RunReport r = m.Run(" D: /2");
    ASSERT_EQ(0, m.code);
    EXPECT_EQ(524288u, speedTestBytes) << "the speed test reads 16 blocks of the file first";
    EXPECT_EQ(100000000u, r.hostSpeed.bytes);
    EXPECT_EQ(2000000000u, r.hostSpeed.nanoseconds);
    EXPECT_EQ(HostSpeedCase::Measured, CaseOf(r.hostSpeed));
    EXPECT_EQ(50000000.0, BytesPerSecond(r.hostSpeed));
    const std::string words = "50.0 MB/s (100.0 MB in 2.0 s over the file test)";
    EXPECT_EQ(words, HostSpeedWords(r.hostSpeed));
    const std::string text = ReportText(r, "");
    EXPECT_NE(std::string::npos, text.find("\nRead speed:   ")) << text;
    EXPECT_NE(std::string::npos, text.find("\nHost speed:   " + words + "\n")) << text;
    const nlohmann::json j = HostJson(r);
    EXPECT_EQ(words, j["text"]);
    EXPECT_EQ(100000000u, j["bytes"].get<uint64_t>());
    EXPECT_EQ(2.0, j["seconds"].get<double>());
    EXPECT_EQ(50000000.0, j["bytesPerSecond"].get<double>());
    EXPECT_NE(std::string::npos, PageOf(r, m.pc).find("<tr><th>Host speed</th><td>" + words + "</td></tr>"));
}

// At level 1 the file test reads each file's first 1024 bytes. Its time
// starts where its first read starts, as the open before it ends, and takes
// in the opens between its reads; the speed test's open and reads of the
// file it then begins with stay out. At its last read nothing is left.
TEST(HostSpeed, TheFileTestsTimeRunsFromItsFirstReadsStartToItsLastsEnd) {
    MeteredPc m;
    m.perOpen = 1000000;   // 1 ms an open
    m.NewDisc().File("BIG.BIN", 600000).File("A.TXT", 500).File("EMPTY.TXT", "").Dir("SUB").File("SUB\\C.BIN", 3000);
    std::string lastLine;
    m.pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
        if (e.kind == EmuFileEvent::Kind::Read) lastLine = m.meter->TimeLeftLine(80);
    });
    const RunReport r = m.Run(" D: /1");
    ASSERT_EQ(0, m.code);
    EXPECT_EQ(3u, r.hostSpeed.reads);
    EXPECT_EQ(1024u + 500u + 1024u, r.hostSpeed.bytes);
    // The reads' time, and the two opens after the first.
    EXPECT_EQ(2548u * 20u + 2u * 1000000u, r.hostSpeed.nanoseconds);
    EXPECT_NE(std::string::npos, lastLine.find(": 0 s left")) << lastLine;
}

// Every end of a run, in the report's words and the JSON's numbers: where
// nothing was measured it says why, and the JSON has null where there is
// no number to give (-1 below).
TEST(HostSpeed, EachEndOfARunIsSaidAsItIs) {
    const std::string noByte = "none: the file test read no byte (every file was empty, or no read of one succeeded)";
    const std::string stopped = "none: the run stopped before the file test read a byte";
    struct Case {
        const char* name;
        std::function<void(MeteredPc&)> setUp;
        std::string tail;
        HostSpeedCase expected;
        std::string words;
        int64_t bytes;     // the JSON's; -1: null
        double seconds;    // the JSON's; -1: null
    } cases[] = {
        {"level 0", nullptr, " D: /0", HostSpeedCase::LevelZero, "none: level 0 reads no file", -1, -1},
        {"Esc in the scan", [](MeteredPc& m) { m.pc.TypeKeys("\x1b"); }, " D: /2", HostSpeedCase::StoppedFirst,
         stopped, -1, -1},
        {"Ctrl-Break in the speed test",
         [](MeteredPc& m) {
             m.pc.InMemory('D')->File("BIG.BIN", 600000);
             m.pc.BreakWhenText("Speed Test");
         },
         " D: /2", HostSpeedCase::StoppedFirst, stopped, -1, -1},
        {"only empty files", [](MeteredPc& m) { m.NewDisc().File("E1.TXT", "").File("E2.TXT", ""); }, " D: /2",
         HostSpeedCase::NoBytes, noByte, 0, -1},
        // The clock moves only as bytes come: the failed reads take no time.
        {"every read fails", [](MeteredPc& m) { m.pc.InjectError('D', "", EmuFaultKind::Read, 21); }, " D: /2",
         HostSpeedCase::NoBytes, noByte, 0, 0},
        {"no time passes", [](MeteredPc& m) { m.perByte = 0; }, " D: /1", HostSpeedCase::NoTime,
         "not measured: 3.1 kB read in no measurable time", 3072, 0},
        {"Esc after the second file", [](MeteredPc& m) { m.pc.KeysWhenText("File #2 ", "\x1b"); }, " D: /1",
         HostSpeedCase::Measured, "50.0 MB/s (2.0 kB in 0.041 ms over the file test, stopped early)", 2048,
         2048 * 20e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeteredPc m;
        m.NewDisc().File("A.BIN", 5000).File("B.BIN", 5000).File("C.BIN", 5000);
        if (c.setUp) c.setUp(m);
        const RunReport r = m.Run(c.tail);
        EXPECT_EQ(c.expected, CaseOf(r.hostSpeed));
        EXPECT_EQ(c.words, HostSpeedWords(r.hostSpeed));
        EXPECT_NE(std::string::npos, ReportText(r, "").find("\nHost speed:   " + c.words + "\n"));
        const nlohmann::json j = HostJson(r);
        EXPECT_EQ(c.words, j["text"]);
        if (c.bytes < 0) EXPECT_TRUE(j["bytes"].is_null()) << j.dump();
        else EXPECT_EQ(c.bytes, j["bytes"].get<int64_t>()) << j.dump();
        if (c.seconds < 0) EXPECT_TRUE(j["seconds"].is_null()) << j.dump();
        else EXPECT_DOUBLE_EQ(c.seconds, j["seconds"].get<double>()) << j.dump();
        if (c.expected == HostSpeedCase::Measured) EXPECT_DOUBLE_EQ(50000000.0, j["bytesPerSecond"].get<double>());
        else EXPECT_TRUE(j["bytesPerSecond"].is_null()) << j.dump();
        EXPECT_NE(std::string::npos, PageOf(r, m.pc).find("<tr><th>Host speed</th><td>" + c.words + "</td></tr>"));
    }
}

// Half way through 100 MB, the rate so far and the bytes still to read give
// the time left, in the longest form that fits; before the file test reads,
// there is nothing to say.
TEST(HostSpeed, TheLiveLineSaysTheTimeLeftAtTheRateSoFar) {
    struct Case {
        uint64_t perByte;
        std::string rate, left;
    } cases[] = {
        {20, "50.0 MB/s", "1 s left"},
        {2000, "500.0 kB/s", "1 min 40 s left"},
        {200000, "5.0 kB/s", "2 h 46 min left"},
    };
    // The read that ends at 1,526 blocks: 49,996,032 bytes are left.
    const uint32_t half = 1526u * 32768u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        MeteredPc m;
        m.perByte = c.perByte;
        m.NewDisc().File("BIG.BIN", 100000000);
        std::string beforeFileTest = "none seen";
        std::vector<std::string> lines;
        m.pc.fileWatchers.push_back([&](const EmuFileEvent& e) {
            if (e.kind != EmuFileEvent::Kind::Read) return;
            if (m.meter->Measured().reads == 0 && beforeFileTest == "none seen") beforeFileTest = m.meter->TimeLeftLine(80);
            if (m.meter->Measured().reads > 0 && e.pos + e.count == half)
                for (int width : {80, 30, 16, 5}) lines.push_back(m.meter->TimeLeftLine(width));
        });
        m.Run(" D: /2");
        EXPECT_EQ("", beforeFileTest);
        const std::vector<std::string> expected = {"File test at " + c.rate + " (host time): " + c.left,
                                                   c.rate + ": " + c.left, c.left, ""};
        EXPECT_EQ(expected, lines);
    }
}

// Decimal units, one decimal, and no "1000.0" of a unit.
TEST(HostSpeed, BytesInTheirUnit) {
    const struct {
        double bytes;
        const char* words;
    } cases[] = {{0, "0 B"},           {999, "999 B"},         {999.5, "1.0 kB"},     {1024, "1.0 kB"},
                 {999949, "999.9 kB"}, {999950, "1.0 MB"},     {312400000, "312.4 MB"}, {1.2e9, "1.2 GB"},
                 {4.7e12, "4.7 TB"}};
    for (const auto& c : cases) EXPECT_EQ(c.words, ByteWords(c.bytes)) << c.bytes;
}

}  // namespace
