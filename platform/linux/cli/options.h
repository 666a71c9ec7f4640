// The runner's command line: options for the machine, host paths that become
// CD-ROM drives, and the DOS command line, each argument recognised by its
// form.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/cli/exit_status.h"

struct FailOption {
    EmuFaultKind kind;
    uint8_t critical;
    char drive;
    std::string path;   // full DOS path, upper case, no trailing backslash but a root's
};

struct DiscOption {
    std::string path;      // a host directory, an ISO 9660 image file or a device
    std::string mapfile;   // a GNU ddrescue mapfile of an image; empty: none
};

struct Options {
    std::vector<DiscOption> discs;    // --cdrom DISC and host PATH arguments, in order
    std::string drives[26];           // --drive X=DIR: host directory per letter, empty: none
    std::string programDir = "C:\\";
    std::string keys;                 // decoded
    std::vector<FailOption> fails;
    std::string logFile = "Kormilan.log";
    bool logGiven = false;            // --log named it
    std::string screenFile;
    std::string reportFile;
    std::string mapFile;              // --map: the disc map (SVG)
    std::string htmlFile;             // --html: the report as one HTML page
    // --verify FILE, in order, each with the directory of the disc its names
    // are relative to (the --verify-dir before it, as given; "" the root).
    struct VerifyList {
        std::string path, dir;
    };
    std::vector<VerifyList> verifyLists;
    std::string verifyDir;                  // the last --verify-dir, for the --verify options after it
    std::string writeSums;                  // --write-sums FILE
    int show = -1;                    // -1: the default (a live view when stdout is a terminal)
    bool quiet = false;               // --quiet: the result line and what stderr says, nothing else
    int progressMs = 10000;           // --progress: what the run does on stderr, this often (0: each step)
    // Many discs in one call (the shelf): each disc in a run of its own.
    std::string reportDir;            // --report-dir: each disc's report (and log) there, and the summary
    bool pages = false;               // --pages: each disc's page and map too, and the summary's page
    int jobs = 1;                     // --jobs: discs tested at once
    bool skipDone = false;            // --skip-done: a disc whose report there records the same image is skipped
    bool summary = false;             // --summary: the PATH arguments are reports to merge, not discs
    std::string eachDisc;             // --each-disc: the optical drive of a station, each disc put in tested
    std::string tail;                 // the DOS command tail, with its leading blank
};

struct Parse;

// An option of the command line: the parser, --help and the manual are made
// from the table of them.
struct OptionRow {
    const char* name;       // "--report"
    const char* shortName;  // "-q"; nullptr when it has none
    const char* argument;   // "FILE"; nullptr for a switch
    const char* help;       // what it does, as one paragraph
    void (*take)(Parse& parse, const std::string& value);
};

// The files one disc's run writes beside the program's log, each given by
// an option: their checks, their opening and their refusal in a shelf of
// discs are made from this table, indexed by these.
enum OutputIndex { kScreenOutput, kReportOutput, kMapOutput, kHtmlOutput, kSumsOutput, kOutputCount };
struct OutputOption {
    const char* option;               // "--report"
    std::string Options::*path;       // where the option keeps its file; empty: not asked for
};
extern const OutputOption kOutputOptions[kOutputCount];
// "the log, --screen, --report, --map, --html, --write-sums": every output, in words.
std::string OutputsInWords();

// The options, in the order --help lists them.
const OptionRow* OptionTable(size_t* count);
// What --help prints: the usage, the options, the exit statuses.
std::string UsageText();
// The texts --help gives before the options and after them (lines filled
// for a terminal of 80 columns, paragraphs apart by an empty line).
std::string UsageHead();
std::string UsageTail();
// The paragraphs of such a text: its lines joined, one string each.
std::vector<std::string> Paragraphs(const std::string& text);
// An exit status's words, with the outputs named.
std::string ExitStatusWords(const ExitStatusMeaning& m);

// Exits with a one-line message and kExitBadUsage.
[[noreturn]] void BadUsage(const std::string& message);

// Parses argv; --help prints the usage and exits 0; a bad option exits
// through BadUsage.
Options ParseOptions(int argc, char** argv);

// Whether a host path is a directory.
bool IsHostDir(const std::string& path);

// Whether an argument is one of the program's own: /0, /1, /2, a drive X:
// (alone or followed by a backslash and a path), or the help, /? or ?.
bool IsDosArgument(const std::string& arg);

// The drive the program's command tail names for the test (the last X: or
// X:\PATH, upper case), 0 when it names none.
char TailDrive(const std::string& tail);

// "X:\PATH" with a letter, a colon and a backslash, at most 127 characters,
// no blanks or control characters; upper-cased, '/' taken as '\', doubled and
// trailing backslashes dropped (a root keeps its one).
bool ParseDosPath(const std::string& text, std::string* out);
