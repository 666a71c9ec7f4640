// Text from a disc, a sheet, a list or the host, with control characters,
// escape sequences and bytes that are no UTF-8 in every field, through each
// of the runner's writers: the text report, the JSON report, the HTML page
// and the disc map. None of them may hold a control character raw (C0 but
// the line ends of their own layout, DEL, C1) nor bytes that are no UTF-8;
// the JSON report keeps each valid text as it was.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/linux/reports/html_report.h"
#include "platform/linux/reports/map_svg.h"
#include "platform/linux/reports/screen_view.h"
#include "platform/linux/reports/script_report.h"

namespace {

struct Odd {
    const char* name;
    std::string text;
    bool utf8;   // valid UTF-8: the JSON report gives it back as it was
};
const Odd kOdd[] = {
    {"escape_sequences", "clear\x1b[2J\x1b]0;title\x07" "end", true},
    {"c1_csi", "csi\xC2\x9B" "31m", true},
    {"c1_range", "c1\xC2\x80\xC2\x85\xC2\x9F", true},
    {"del", "del\x7F", true},
    {"line_ends_and_tabs", "cr\rlf\ntab\t", true},
    {"invalid_utf8", "bad\xFF\xFE\xC0\xAF", false},
    {"lone_c1_byte", "lone\x9B" "31m", false},
    {"cut_sequence", "cut\xE2\x82", false},
};

// Where out holds what no writer may write raw; empty when nowhere.
std::string Unsafe(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
        const uint8_t b = (uint8_t)out[i];
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < n; ++k) {
            if (i + k >= out.size() || ((uint8_t)out[i + k] & 0xC0) != 0x80) n = 0;
            else cp = (cp << 6) | ((uint8_t)out[i + k] & 0x3F);
        }
        const size_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (n == 0 || cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return "a byte that is no UTF-8 at " + std::to_string(i);
        if ((cp < 0x20 && cp != '\n') || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
            return "control character " + std::to_string(cp) + " at " + std::to_string(i) + ": ..." +
                   out.substr(i < 40 ? 0 : i - 40, 80);
        i += n;
    }
    return std::string();
}

class ReportEscapes : public ::testing::TestWithParam<Odd> {};

TEST_P(ReportEscapes, NoWriterWritesAControlCharacterRaw) {
    // Each field its own text between [[ and ]]: the writers show where it went.
    const std::string odd = "[[" + GetParam().text + "]]";
    RunReport r;
    r.drive = "D:";
    r.hostRoot = "/discs/" + odd;
    r.label = odd;
    r.status = odd;
    r.speed = odd;
    r.session = odd;
    // What the disc was read from: an image through a sheet, a file the
    // sheet names, a mapfile.
    r.tested.disc = "/discs/" + odd + ".bin";
    r.tested.sheet = "/discs/" + odd + ".cue";
    r.tested.tracks = {"/discs/" + odd + "2.bin"};
    r.tested.mapfile = "/discs/" + odd + ".map";
    ReportFailure f;
    f.kind = "read";
    f.phase = "file test";
    f.line = "Read error : D:\\" + odd;
    f.dosPath = "D:\\" + odd;
    f.hostPath = "/discs/" + odd;
    f.dosError = 21;
    f.reason = odd;
    r.failures.push_back(f);
    ReportUntested u;
    u.kind = "no-dos-name";
    u.dosPath = "D:\\" + odd;
    u.hostPath = "/discs/" + odd;
    u.files = 1;
    u.detail = odd;
    r.untested.push_back(u);
    r.noDisc.push_back("E: (" + odd + "): no disc in the drive");
    r.outputErrors.push_back("--screen " + odd + ": No space left on device");
    r.logPath = odd;
    r.logProblem = odd;
    SumListFile list;
    list.shown = "--verify " + odd;
    list.hostPath = odd;
    // The name in GNU's escaped form, which a line holds whatever the name is.
    list.list = ParseSumList(SumListLine(std::string(64, 'a'), odd) + odd + "\n", "list");
    ASSERT_EQ(1u, list.list.Entries());
    ASSERT_EQ(odd, list.list.Path(0));
    SumListFile unreadable;
    unreadable.shown = "--verify " + odd + "2";
    unreadable.hostPath = odd + "2";
    unreadable.error = odd;
    r.sums.lists = {list, unreadable};
    r.sums.readsWhole = true;
    r.sums.listed = 1;
    r.sums.missing.push_back(SumListed{0, 0, -1, SumWhy::NotRead});
    r.sums.notVerified.push_back(SumListed{0, 0, -1, SumWhy::NotReached});
    r.sums.sumsWritten = odd;
    r.exitStatus = ExitStatusOf(r);

    DiscMap map;
    map.drive = 'D';
    map.label = odd;
    map.tested = r.tested;
    map.bySectors = true;
    map.units = 100;
    map.runs.push_back(MapRun{0, 100, MapState::Failed});
    MapFile file;
    file.dosPath = odd;
    file.state = MapState::Failed;
    map.files.push_back(file);
    map.filesIn[(int)MapState::Failed] = 1;

    uint8_t vram[4000] = {};
    HtmlInputs in;
    in.report = &r;
    in.vram = vram;
    in.palette = kDefaultEgaPalette;
    in.date = odd;
    in.mapSvg = MapSvgElement(map, odd);
    in.checksums = ChecksumRowsOf(r.sums);

    const std::string json = ReportJson(r);
    const struct {
        const char* writer;
        std::string out;
    } outputs[] = {
        {"text report", ReportText(r, std::string())},
        {"JSON report", json},
        {"HTML page", HtmlReport(in)},
        {"disc map", MapSvg(map, odd)},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.writer);
        EXPECT_EQ("", Unsafe(o.out));
        EXPECT_NE(std::string::npos, o.out.find("[[" + std::string(1, GetParam().text[0])))
            << "the text reaches the writer";
    }

    const nlohmann::json j = nlohmann::json::parse(json);
    const std::string listPath = j["checksums"]["missing"][0]["listPath"];
    const std::string hostPath = j["hostPath"];
    if (GetParam().utf8) {
        EXPECT_EQ(odd, listPath);
        EXPECT_EQ("/discs/" + odd, hostPath);
        EXPECT_EQ("--verify " + odd, j["checksums"]["lists"][0]);
        EXPECT_EQ(odd, j["failures"][0]["reason"]);
        EXPECT_EQ("/discs/" + odd + ".map", j["disc"]["mapfile"]);
    } else {
        EXPECT_NE(std::string::npos, listPath.find("\xEF\xBF\xBD")) << listPath;
    }
    // A DOS text is code page 437: every byte a character, controls kept as
    // code points for the reader.
    const std::string label = j["label"];
    EXPECT_EQ(label.find("[["), 0u);
    EXPECT_EQ(std::string::npos, label.find("\xEF\xBF\xBD"));
}

INSTANTIATE_TEST_SUITE_P(Texts, ReportEscapes, ::testing::ValuesIn(kOdd),
                         [](const ::testing::TestParamInfo<Odd>& info) { return std::string(info.param.name); });

}  // namespace
