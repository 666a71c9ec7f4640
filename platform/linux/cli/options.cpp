// The runner's options and arguments.
#include "platform/linux/cli/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "generated/build_id.h"   // KORMILAN_VERSION, KORMILAN_COMMIT
#include "platform/discs/cd_images/cd_image_formats.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/dos_rules/dos_names.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/cli/exit_status.h"

namespace {

// What --help says before the options and after them.
const char kUsageHead[] =
    "Usage: kormilan [OPTION]... [PATH]... [X:] [/0|/1|/2] [-- DOS-ARGUMENT...]\n"
    "Tests a CD-ROM: runs KORMILAN.COM on an emulated PC whose CD-ROM drives are\n"
    "host directories, ISO 9660 images or optical drives, live in the terminal\n"
    "or with a plain report for scripts.\n"
    "\n"
    "Arguments are told apart by their form: /0, /1, /2 (the test level), X: or\n"
    "X:\\PATH (the drive to test) and /? (the program's help) go to the\n"
    "program's DOS command line, as does everything after \"--\"; any other\n"
    "argument is a host PATH that becomes a CD-ROM drive, from D: on in order:\n"
    "a directory (a mounted disc or a copy of one), an ISO 9660 image file, a\n"
    "CD image ({images}) or an optical\n"
    "drive's block device, read as DOS reads the disc (write ./X: for a path\n"
    "named like a drive). A PATH that names nothing is an error. With no PATH\n"
    "and no --cdrom, the mounted optical discs (iso9660, udf, fuseiso) are the\n"
    "CD-ROM drives, in mount order. The program tests the first CD-ROM drive\n"
    "unless X: names another: then the discs given are the drives of one PC.\n"
    "Otherwise several discs given are tested each in a run of its own (with\n"
    "its own log and report, named after it), a line each as it ends and a\n"
    "summary at the end; the exit status is the worst of theirs.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "Every output ({outputs}) is a regular file of its own: never a file the run\n"
    "reads (the image, its sheet, the files a sheet names, the mapfile, a --verify\n"
    "list), never inside a tree under test, never written through a symbolic\n"
    "link, never a FIFO, socket or device; and never the same file as another\n"
    "output. One output but the log may be -, stdout, in place of the text report.\n"
    "\n"
    "In a terminal the screen is shown live; Esc stops the run as on DOS, Ctrl-C\n"
    "is Ctrl-Break; below the screen, the time left of the file test at the\n"
    "host's rate so far. Otherwise a plain-text report is printed at the end: the\n"
    "final screen, the counts, the read speed (the program's, and the host's over\n"
    "the file test) and every failure with its host path.\n"
    "\n";

int DriveIndex(char letter) {
    letter = DosUpper(letter);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

std::string DecodeKeys(const std::string& text) {
    std::string keys;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            keys += c;
            continue;
        }
        if (++i == text.size()) BadUsage("--keys: a lone backslash at the end");
        switch (text[i]) {
            case 'e': keys += '\x1b'; break;
            case 'r': keys += '\r'; break;
            case '\\': keys += '\\'; break;
            default: BadUsage(std::string("--keys: unknown escape \\") + text[i]);
        }
    }
    if (keys.size() > 15) BadUsage("--keys: the keyboard buffer holds 15 keys");
    return keys;
}

FailOption ParseFail(const std::string& value) {
    size_t colon = value.find(':');
    std::string kind = colon == std::string::npos ? value : value.substr(0, colon);
    FailOption f;
    // A damaged disc: the sector of a file or directory cannot be found, or
    // the data of a file cannot be read.
    if (kind == "open") {
        f.kind = EmuFaultKind::Open;
        f.critical = kCritSectorNotFound;
    } else if (kind == "read") {
        f.kind = EmuFaultKind::Read;
        f.critical = kCritReadFault;
    } else if (kind == "chdir") {
        f.kind = EmuFaultKind::ChangeDir;
        f.critical = kCritSectorNotFound;
    } else if (kind == "list") {
        f.kind = EmuFaultKind::Find;
        f.critical = kCritSectorNotFound;
    } else {
        BadUsage("--fail: unknown kind '" + kind + "' (open, read, chdir or list)");
    }
    if (colon == std::string::npos || !ParseDosPath(value.substr(colon + 1), &f.path))
        BadUsage("--fail: '" + value + "' is not KIND:X:\\PATH");
    f.drive = f.path[0];
    return f;
}

// "X=VALUE" with a drive letter.
int ParseLetterAssignment(const std::string& option, const std::string& value,
                          std::string* rest) {
    int index = value.size() >= 2 && value[1] == '=' ? DriveIndex(value[0]) : -1;
    if (index < 0) BadUsage(option + ": '" + value + "' is not X=...");
    *rest = value.substr(2);
    return index;
}

// A disc: a directory, an image file or a device that can be reached.
void AddDisc(Options& o, const std::string& option, const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const bool pattern = path.find_first_of("*?[") != std::string::npos;
        BadUsage(option + "cannot read " + path + ": " + strerror(errno) +
                 (pattern && errno == ENOENT ? " (a pattern that matched no file?)" : ""));
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        BadUsage(option + path + " is " + FileKindWords(st.st_mode) +
                 ": not a directory, an image file or a block device");
    o.discs.push_back(DiscOption{path, std::string()});
}

void AddDosArgument(Options& o, const std::string& a) {
    o.tail += ' ';
    o.tail += a;
}

}  // namespace

bool IsHostDir(const std::string& dir) {
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void BadUsage(const std::string& message) {
    // The message may quote what the user or a disc gave: it reaches the
    // terminal escaped.
    fprintf(stderr, "kormilan: %s (try --help)\n", HostShown(message).c_str());
    exit(kExitBadUsage);
}

bool IsDosArgument(const std::string& arg) {
    const std::string a = DosUpper(arg);
    if (a == "/0" || a == "/1" || a == "/2") return true;
    // The program's help; any other argument holding '?' is a host path (an
    // unmatched pattern of the shell names nothing, and says so).
    if (a == "/?" || a == "?") return true;
    return a.size() >= 2 && DriveIndex(a[0]) >= 0 && a[1] == ':' && (a.size() == 2 || a[2] == '\\');
}

char TailDrive(const std::string& tail) {
    // Arguments are runs of codes above 20h, as the program splits them; it
    // takes the last drive named.
    char drive = 0;
    size_t at = 0;
    while (at < tail.size()) {
        while (at < tail.size() && (unsigned char)tail[at] <= 0x20) ++at;
        const size_t start = at;
        while (at < tail.size() && (unsigned char)tail[at] > 0x20) ++at;
        if (at - start >= 2 && tail[start + 1] == ':' && DriveIndex(tail[start]) >= 0) drive = DosUpper(tail[start]);
    }
    return drive;
}

bool ParseDosPath(const std::string& text, std::string* out) {
    std::string s = DosUpper(text);
    for (char& c : s) {
        if (c == '/') c = '\\';
        if ((unsigned char)c <= 0x20) return false;
    }
    if (s.size() < 3 || DriveIndex(s[0]) < 0 || s[1] != ':' || s[2] != '\\')
        return false;
    std::string r = s.substr(0, 3);
    for (size_t i = 3; i < s.size(); ++i) {
        if (s[i] == '\\' && r.back() == '\\') continue;
        r += s[i];
    }
    if (r.size() > 3 && r.back() == '\\') r.pop_back();
    if (r.size() > 127) return false;
    *out = r;
    return true;
}

// What the parse keeps beside the options: a mapfile given before any disc.
struct Parse {
    Options o;
    std::string early;
};

namespace {

void TakeCdrom(Parse& p, const std::string& v) { AddDisc(p.o, "--cdrom: ", v); }

void TakeMapfile(Parse& p, const std::string& file) {
    Options& o = p.o;
    if (o.discs.empty()) {
        // Before every disc: it belongs to the one image, if there is just
        // one (seen at the end).
        if (!p.early.empty()) BadUsage("--mapfile: given twice before the image");
        p.early = file;
        return;
    }
    if (IsHostDir(o.discs.back().path)) BadUsage("--mapfile goes after the image file it belongs to");
    if (!o.discs.back().mapfile.empty()) BadUsage("--mapfile: " + o.discs.back().path + " has a mapfile already");
    o.discs.back().mapfile = file;
}

void TakeDrive(Parse& p, const std::string& v) {
    std::string dir;
    const int d = ParseLetterAssignment("--drive", v, &dir);
    if (!IsHostDir(dir)) BadUsage("--drive: not a directory: " + dir);
    if (!p.o.drives[d].empty()) BadUsage(std::string("--drive: ") + (char)('A' + d) + ": given twice");
    p.o.drives[d] = dir;
}

void TakeProgramDir(Parse& p, const std::string& v) {
    if (!ParseDosPath(v, &p.o.programDir) || p.o.programDir.size() > 64)
        BadUsage("--program-dir: '" + v + "' is not a DOS directory X:\\PATH");
}

void TakeLog(Parse& p, const std::string& v) {
    p.o.logFile = v;
    p.o.logGiven = true;
}

void TakeKeys(Parse& p, const std::string& v) { p.o.keys = DecodeKeys(v); }
void TakeFail(Parse& p, const std::string& v) { p.o.fails.push_back(ParseFail(v)); }
void TakeScreen(Parse& p, const std::string& v) { p.o.screenFile = v; }
void TakeReport(Parse& p, const std::string& v) { p.o.reportFile = v; }
void TakeMap(Parse& p, const std::string& v) { p.o.mapFile = v; }
void TakeHtml(Parse& p, const std::string& v) { p.o.htmlFile = v; }
void TakeVerify(Parse& p, const std::string& v) { p.o.verifyLists.push_back(Options::VerifyList{v, p.o.verifyDir}); }

void TakeVerifyDir(Parse& p, const std::string& v) { p.o.verifyDir = v; }
void TakeWriteSums(Parse& p, const std::string& v) { p.o.writeSums = v; }
void TakeReportDir(Parse& p, const std::string& v) {
    if (v.empty()) BadUsage("--report-dir needs a directory");
    p.o.reportDir = v;
}
void TakePages(Parse& p, const std::string&) { p.o.pages = true; }
void TakeSkipDone(Parse& p, const std::string&) { p.o.skipDone = true; }
void TakeSummary(Parse& p, const std::string&) { p.o.summary = true; }

void TakeEachDisc(Parse& p, const std::string& v) {
    if (v.empty()) BadUsage("--each-disc needs an optical drive (/dev/sr0)");
    if (!p.o.eachDisc.empty()) BadUsage("--each-disc takes one drive: " + p.o.eachDisc + " is given already");
    p.o.eachDisc = v;
}

void TakeJobs(Parse& p, const std::string& v) {
    char* end = nullptr;
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < 1 || n > 256) BadUsage("--jobs: '" + v + "' is not a number of discs at once (1 to 256)");
    p.o.jobs = (int)n;
}

void TakeShow(Parse& p, const std::string&) { p.o.show = 1; }
void TakeNoShow(Parse& p, const std::string&) { p.o.show = 0; }

void TakeQuiet(Parse& p, const std::string&) {
    p.o.quiet = true;
    p.o.show = 0;
}

void TakeProgress(Parse& p, const std::string& v) {
    char* end = nullptr;
    const double seconds = strtod(v.c_str(), &end);
    if (v.empty() || *end || !(seconds >= 0) || seconds > 86400)
        BadUsage("--progress: '" + v + "' is not a number of seconds (0 to 86400)");
    p.o.progressMs = (int)(seconds * 1000 + 0.5);
}

void TakeVersion(Parse&, const std::string&) {
    printf("kormilan %s (commit %s)\n", KORMILAN_VERSION, KORMILAN_COMMIT);
    exit(0);
}

void TakeHelp(Parse&, const std::string&) {
    fputs(UsageText().c_str(), stdout);
    exit(0);
}

// Every option: its name, its argument (none for a switch), what --help
// says of it, and what it does. The parser, --help and the manual are made
// from this table.
const OptionRow kOptions[] = {
    {"--cdrom", nullptr, "DISC", "a CD-ROM drive (repeatable), as a PATH argument", TakeCdrom},
    {"--mapfile", nullptr, "FILE",
     "the GNU ddrescue mapfile of the image given before it (or of the only image, given before that): what the "
     "rescue did not read is unreadable",
     TakeMapfile},
    {"--drive", nullptr, "X=DIR", "a hard disk at letter X (read only to the program)", TakeDrive},
    {"--program-dir", nullptr, "X:\\DIR",
     "where KORMILAN.COM lies, and so the DOS path of its log (default C:\\, on a drive of the runner's own)",
     TakeProgramDir},
    {"--log", nullptr, "FILE", "the host file the program's log goes to (default Kormilan.log in the current directory)",
     TakeLog},
    {"--keys", nullptr, "TEXT", "keys waiting at start: \\e Esc, \\r Enter, \\\\ a backslash", TakeKeys},
    {"--fail", nullptr, "KIND:X:\\PATH",
     "that call fails as on a damaged disc (repeatable); KIND is open, read (every read of the file), chdir or "
     "list (the directory search); on a CD-ROM drive read fails with DOS error 21 and list finds nothing, as a "
     "real drive answers unreadable sectors",
     TakeFail},
    {"--screen", nullptr, "FILE", "at exit, write the 80 x 25 screen to FILE (4000 bytes: character, attribute per cell, "
                         "row by row)",
     TakeScreen},
    {"--report", nullptr, "FILE", "at exit, write the report as JSON to FILE", TakeReport},
    {"--map", nullptr, "FILE",
     "at exit, draw a map of the tested disc to FILE (SVG): where each file lies and what the run made of it",
     TakeMap},
    {"--html", nullptr, "FILE", "at exit, write the whole report as one HTML page: the screen in colour, the map, the "
                       "failures",
     TakeHtml},
    {"--verify", nullptr, "FILE",
     "at level 2, check the files read against the checksum list FILE (md5sum, sha*sum, b2sum, BSD tags or "
     "hashdeep; repeatable), besides the lists found on the disc",
     TakeVerify},
    {"--verify-dir", nullptr, "DIR",
     "the directory of the disc that the names of the --verify lists after it are relative to, as the list's "
     "names spell it (arch/x86_64; default the disc's root), as if sha256sum -c ran there",
     TakeVerifyDir},
    {"--write-sums", nullptr, "FILE", "at level 2, write a sha256sum list of every file read whole to FILE, by the disc's "
                             "own names",
     TakeWriteSums},
    {"--report-dir", nullptr, "DIR",
     "each disc's JSON report and log in DIR, named after the disc's path, and summary.json of them all; also "
     "for one disc",
     TakeReportDir},
    {"--pages", nullptr, nullptr, "with --report-dir: each disc's HTML page and disc map too, and summary.html",
     TakePages},
    {"--jobs", nullptr, "N", "test N discs at once, each in a process of its own (a drive one disc at a time)",
     TakeJobs},
    {"--skip-done", nullptr, nullptr,
     "with --report-dir: skip an image whose report there records the same image (its size, its time and its "
     "first sectors), counting the result recorded",
     TakeSkipDone},
    {"--summary", nullptr, nullptr,
     "the PATH arguments are reports (or directories of them) made anywhere: merge them into one summary",
     TakeSummary},
    {"--each-disc", nullptr, "DRIVE",
     "a station: wait for a disc in the optical drive DRIVE, test it, write its reports into --report-dir "
     "(named by its label and the time), eject it and wait for the next, until Ctrl-C; then the summary",
     TakeEachDisc},
    {"--show", nullptr, nullptr, "the final screen in colour even when stdout is not a terminal", TakeShow},
    {"--no-show", nullptr, nullptr, "no live view and no screen in the report: only the report's text", TakeNoShow},
    {"--quiet", "-q", nullptr, "no live view and no screen: of the report only its Result line, and what stderr says",
     TakeQuiet},
    {"--progress", nullptr, "SECONDS",
     "without a live view, say on stderr what the run is doing every SECONDS seconds (default 10; 0: at every "
     "step)",
     TakeProgress},
    {"--version", nullptr, nullptr, "the version and the build's commit", TakeVersion},
    {"--help", "-h", nullptr, "this text", TakeHelp},
};

const OptionRow* OptionNamed(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name || (row.shortName && name == row.shortName)) return &row;
    return nullptr;
}

}  // namespace

// The paragraphs of a text filled for the terminal: its lines joined.
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::string paragraph;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) {
            if (!paragraph.empty()) out.push_back(paragraph);
            paragraph.clear();
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + line;
    }
    if (!paragraph.empty()) out.push_back(paragraph);
    return out;
}

namespace {

// Words filled into lines of at most width characters, each line after
// the first indented by indent blanks.
std::string Filled(const std::string& words, size_t first, size_t indent, size_t width) {
    std::string out, line;
    size_t room = width - first;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
            room = width - indent;
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

}  // namespace

const OutputOption kOutputOptions[kOutputCount] = {
    {"--screen", &Options::screenFile}, {"--report", &Options::reportFile}, {"--map", &Options::mapFile},
    {"--html", &Options::htmlFile},     {"--write-sums", &Options::writeSums},
};

std::string OutputsInWords() {
    std::string words = "the log";
    for (const OutputOption& out : kOutputOptions) words += std::string(", ") + out.option;
    return words;
}

// The forms of CD image read, in words: "a cue sheet, ... or a raw BIN".
std::string ImagesInWords() {
    const std::vector<CdImageFormat>& forms = CdImageFormats();
    std::string words;
    for (size_t i = 0; i < forms.size(); ++i)
        words += std::string(i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + forms[i].name;
    return words;
}

// The head of the usage: its first paragraph (the usage line and what the
// runner does) as written, the rest refilled with the forms' words.
std::string UsageHead() {
    std::string text = kUsageHead;
    const size_t first = text.find("\n\n") + 2;
    for (size_t at; (at = text.find("{images}")) != std::string::npos;) text.replace(at, 8, ImagesInWords());
    std::string out = text.substr(0, first);
    bool any = false;
    for (const std::string& paragraph : Paragraphs(text.substr(first))) {
        out += (any ? "\n" : "") + Filled(paragraph, 0, 0, 78);
        any = true;
    }
    return out + "\n";
}
// A text of the usage with every {outputs} made the outputs' words.
std::string WithOutputs(std::string text) {
    for (size_t at; (at = text.find("{outputs}")) != std::string::npos;) text.replace(at, 9, OutputsInWords());
    return text;
}

std::string UsageTail() {
    // Refilled: the outputs' words may be longer than the line they stand in.
    std::string out;
    for (const std::string& paragraph : Paragraphs(WithOutputs(kUsageTail)))
        out += "\n" + Filled(paragraph, 0, 0, 78);
    return out + "\n";
}

std::string ExitStatusWords(const ExitStatusMeaning& m) { return WithOutputs(m.words); }


const OptionRow* OptionTable(size_t* count) {
    *count = sizeof kOptions / sizeof kOptions[0];
    return kOptions;
}

std::string UsageText() {
    const size_t column = 24, width = 78;
    std::string text = UsageHead();
    for (const OptionRow& row : kOptions) {
        std::string left = std::string("  ") + (row.shortName ? std::string(row.shortName) + ", " : "") +
                           row.name + (row.argument ? std::string(" ") + row.argument : "");
        if (left.size() + 2 > column) {
            text += left + "\n" + std::string(column, ' ');
            left.clear();
        }
        text += left + std::string(left.empty() ? 0 : column - left.size(), ' ') +
                Filled(row.help, column, column, width);
    }
    text += UsageTail();
    text += "Exit status:\n";
    for (const ExitStatusMeaning& m : kExitStatusMeanings) {
        std::string left = std::string(m.status).size() <= 3 ? std::string(5 - std::string(m.status).size(), ' ') + m.status
                                                             : std::string("  ") + m.status;
        text += left + "  " + Filled(ExitStatusWords(m), left.size() + 2, 7, width);
    }
    return text;
}

Options ParseOptions(int argc, char** argv) {
    Parse p;
    Options& o = p.o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i) AddDosArgument(o, argv[i]);
            break;
        }
        if (a.size() < 2 || a[0] != '-') {
            if (IsDosArgument(a)) {
                AddDosArgument(o, a);
                continue;
            }
            if (a.empty()) BadUsage("an empty argument");
            AddDisc(o, "", a);
            continue;
        }
        // --name VALUE, or --name=VALUE.
        const size_t eq = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
        const std::string name = eq == std::string::npos ? a : a.substr(0, eq);
        const OptionRow* row = OptionNamed(name);
        if (!row || (!row->argument && eq != std::string::npos)) BadUsage("unknown option " + a);
        std::string value;
        if (row->argument) {
            if (eq != std::string::npos) value = a.substr(eq + 1);
            else if (i + 1 < argc) value = argv[++i];
            else BadUsage(name + " needs a value");
            if (value.empty() && std::string(row->argument) == "FILE") BadUsage(name + " needs a file name");
        }
        row->take(p, value);
    }
    if (!p.early.empty()) {
        if (o.discs.size() != 1 || IsHostDir(o.discs[0].path))
            BadUsage("--mapfile goes after the image file it belongs to");
        if (!o.discs[0].mapfile.empty()) BadUsage("--mapfile: " + o.discs[0].path + " has a mapfile already");
        o.discs[0].mapfile = p.early;
    }
    if (o.tail.size() > 127) BadUsage("the DOS command line is longer than 127 characters");
    // Switches that work in the report directory mean nothing without it.
    if (o.skipDone && o.reportDir.empty()) BadUsage("--skip-done looks for the reports in --report-dir DIR");
    if (o.pages && o.reportDir.empty()) BadUsage("--pages writes into --report-dir DIR");
    return o;
}
