// kormilan: the program on the emulated PC, with host directories, disc
// images and optical drives as its CD-ROM drives: live in a terminal, with a
// plain report for scripts. main is the run from its start to its end, a
// call for each step: the options, the discs, the PC, the outputs, the run,
// the report, the status.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/host_disc.h"
#include "platform/discs/iso_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/disc_map.h"
#include "platform/linux/checksums.h"
#include "platform/linux/exit_status.h"
#include "platform/linux/file_hashes.h"
#include "platform/linux/host_paths.h"
#include "platform/linux/html_report.h"
#include "platform/linux/json_writer.h"
#include "platform/linux/map_svg.h"
#include "platform/linux/memory_end.h"
#include "platform/linux/mounts.h"
#include "platform/linux/options.h"
#include "platform/linux/output_files.h"
#include "platform/linux/screen_view.h"
#include "platform/linux/script_report.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal_view.h"

namespace {

struct Disc {
    std::string hostPath;
    std::string mapfile;
    std::string label;   // a directory's: the label of the disc mounted there
};

// The discs to test: those named, each with the label of the optical disc
// mounted there; with none named, every mounted optical disc.
std::vector<Disc> ChooseDiscs(const Options& o) {
    const std::vector<OpticalMount> mounts = OpticalMounts();
    std::vector<Disc> discs;
    for (const DiscOption& given : o.discs) {
        Disc d;
        d.hostPath = given.path;
        d.mapfile = given.mapfile;
        if (IsHostDir(given.path))
            if (const OpticalMount* m = MountAt(mounts, RealPath(given.path))) d.label = MountLabel(*m);
        discs.push_back(d);
    }
    if (o.discs.empty())
        for (const OpticalMount& m : mounts) discs.push_back(Disc{m.mountPoint, "", MountLabel(m)});
    return discs;
}

void NeedDrive(EmuPc& pc, char letter, const std::string& option) {
    if (!pc.Disc(letter))
        BadUsage(option + ": there is no drive " + std::string(1, letter) + ":");
}

// The drives: the hard disks of --drive, the runner's own C:, the CD-ROM
// drives from D: on. Returns the real paths of the host trees it serves;
// sources gets the host path of each CD-ROM drive's disc.
std::vector<std::string> ServeDrives(EmuPc& pc, const Options& o, const std::vector<Disc>& discs,
                                     std::string sources[26]) {
    std::vector<std::string> trees;
    // A host tree's directories are read ahead of the program's walk, on
    // another core while the program works on what it has.
    const bool readAhead = true;
    for (int d = 0; d < 26; ++d) {
        if (o.drives[d].empty()) continue;
        if (!pc.Mount((char)('A' + d), EmuDriveKind::Fixed,
                      OpenHostDisc(o.drives[d], HostMedium::Disk, readAhead)))
            BadUsage(std::string("drive ") + (char)('A' + d) + ": cannot serve " + o.drives[d]);
        trees.push_back(pc.Disc((char)('A' + d))->HostPath(0));
    }
    // Without --drive C=, C: is the runner's own drive: the program's
    // directory and nothing else.
    if (o.drives[2].empty()) pc.Drive('C', EmuDriveKind::Fixed);
    // CD-ROM drives take the free letters from D: on, in order.
    int next = 3;
    for (const Disc& disc : discs) {
        while (next < 26 && !o.drives[next].empty()) ++next;
        if (next >= 26) BadUsage("no drive letter left for " + disc.hostPath);
        const char letter = (char)('A' + next);
        sources[next] = disc.hostPath;
        if (IsHostDir(disc.hostPath)) {
            if (!pc.Mount(letter, EmuDriveKind::Cdrom, OpenHostDisc(disc.hostPath, HostMedium::Cdrom, readAhead)))
                BadUsage("cannot serve " + disc.hostPath);
            // The mounted disc's label as the drive shows it, its case kept
            // (ReadIsoLabel): the same as with the disc served as an image.
            if (!disc.label.empty()) {
                pc.Disc(letter)->label = disc.label;
                pc.Disc(letter)->hasLabel = true;
            }
            trees.push_back(pc.Disc(letter)->HostPath(0));
        } else {
            // An image or a drive, read as DOS reads the disc; the image and
            // its mapfile are never written either.
            std::string error;
            if (!pc.Mount(letter, EmuDriveKind::Cdrom, OpenIsoDisc(disc.hostPath, disc.mapfile, &error)))
                BadUsage(error);
            trees.push_back(RealPath(disc.hostPath));
            if (!disc.mapfile.empty()) trees.push_back(RealPath(disc.mapfile));
        }
        ++next;
    }
    return trees;
}

// A file of the program's directory, X:\PATH\NAME.
std::string ProgramFile(const Options& o, const char* name) {
    std::string path = o.programDir;
    if (path.back() != '\\') path += '\\';
    return path + name;
}

// Where KORMILAN.COM lies: its directory, made on the runner's own C:, else
// one its drive must hold.
void PlaceProgram(EmuPc& pc, const Options& o) {
    const char programDrive = o.programDir[0];
    NeedDrive(pc, programDrive, "--program-dir");
    DiscSource& programDisc = *pc.Disc(programDrive);
    // The runner's own drive holds what the program's directory needs.
    MemoryDisc* own = o.drives[programDrive - 'A'].empty() ? pc.InMemory(programDrive) : nullptr;
    if (own && pc.drives[programDrive - 'A'].kind == EmuDriveKind::Fixed) {
        if (o.programDir.size() > 3) own->Dir(o.programDir.substr(3));
    } else {
        const int32_t node = programDisc.Find(o.programDir.substr(3));
        if (node < 0 || !programDisc.nodes[node].IsDir())
            BadUsage("--program-dir: " + o.programDir + " is no directory on " + programDrive + ":");
    }
    pc.programPath = ProgramFile(o, "KORMILAN.COM");
}

// The damage of --fail, each on a drive that exists. On a CD-ROM drive it
// answers as a real drive, its driver and the redirector answer it:
// unreadable data fails the read with 15h, an unreadable directory lists
// nothing; no critical error is raised.
void InjectFaults(EmuPc& pc, const std::vector<FailOption>& fails) {
    for (const FailOption& f : fails) NeedDrive(pc, f.drive, "--fail");
    for (const FailOption& f : fails) {
        const bool cdrom = pc.Disc(f.drive) && pc.drives[f.drive - 'A'].kind == EmuDriveKind::Cdrom;
        if (cdrom && f.kind == EmuFaultKind::Read)
            pc.InjectError(f.drive, f.path, EmuFaultKind::Read, 21);
        else if (cdrom && f.kind == EmuFaultKind::Find)
            pc.InjectUnreadableDir(f.drive, f.path);
        else
            pc.InjectCritical(f.drive, f.path, f.kind, f.critical);
    }
}

// The keys of --keys, waiting in the keyboard buffer when the program starts.
void TypeAhead(EmuPc& pc, const std::string& keys) {
    for (char c : keys) {
        if (c == '\x1b') pc.PushKey(0x011B);
        else if (c == '\r') pc.PushKey(0x1C0D);
        else pc.TypeKeys(std::string(1, c));
    }
}

// The PC at its prompt, as a user starts the program: C: current, its
// clock the host's.
void StartAtPrompt(EmuPc& pc) {
    pc.SetCurrent('C');
    pc.realTime = true;
    pc.callsPerTick = 0;
}

// An output path checked before anything runs: reachable, outside every tree.
std::string CheckOutput(const std::string& option, const std::string& path, bool follow,
                        const std::vector<std::string>& trees) {
    std::string error;
    const std::string real = OutputRealPath(path, follow, &error);
    if (real.empty()) BadUsage(option + ": " + error);
    if (const std::string* tree = TreeHolding(trees, real))
        BadUsage(option + ": " + path + " lies inside " + *tree +
                 ", which is under test and never written (name a file elsewhere)");
    return real;
}

// An output file opened before the run; fd -1: not asked for.
struct OutputFile {
    std::string named;   // how the user named it: "--screen FILE"
    int fd = -1;
};

OutputFile OpenOutputOrFail(const std::string& option, const std::string& path) {
    const int fd = OpenOutput(path);
    if (fd < 0) BadUsage(option + ": cannot write " + path + ": " + strerror(errno));
    return OutputFile{option + " " + path, fd};
}

// What the runner writes beside stdout: the program's log, the screen and
// report files.
struct Outputs {
    LogFile log;
    OutputFile screen, report, sums;
    OutputFile map, html;
};

// Every output is checked, and the screen and report files opened, before
// the run: a bad name is found before anything runs.
Outputs OpenOutputs(const Options& o, const std::vector<std::string>& trees) {
    Outputs out;
    out.log.path = o.logFile;
    out.log.realPath = CheckOutput("--log", o.logFile, false, trees);
    std::string logError;
    if (!out.log.Check(&logError)) BadUsage(logError);
    if (!o.screenFile.empty()) CheckOutput("--screen", o.screenFile, true, trees);
    if (!o.reportFile.empty()) CheckOutput("--report", o.reportFile, true, trees);
    // The sums, like the log, are never written through a link.
    const std::string sumsPath = o.writeSums.empty() ? std::string() : CheckOutput("--write-sums", o.writeSums, false, trees);
    if (!o.screenFile.empty()) out.screen = OpenOutputOrFail("--screen", o.screenFile);
    if (!o.reportFile.empty()) out.report = OpenOutputOrFail("--report", o.reportFile);
    if (!o.mapFile.empty()) CheckOutput("--map", o.mapFile, true, trees);
    if (!o.htmlFile.empty()) CheckOutput("--html", o.htmlFile, true, trees);
    if (!o.mapFile.empty()) out.map = OpenOutputOrFail("--map", o.mapFile);
    if (!o.htmlFile.empty()) out.html = OpenOutputOrFail("--html", o.htmlFile);
    if (!sumsPath.empty()) {
        std::string why;
        out.sums = OutputFile{"--write-sums " + o.writeSums, OpenOutputNoLink(sumsPath, &why)};
        if (out.sums.fd < 0) BadUsage("--write-sums: " + o.writeSums + " " + why);
    }
    return out;
}

// The program's log, its directory's KORMILAN.LOG, goes to the log file; it
// may create nothing else anywhere.
void GiveLogCreate(EmuPc& pc, const Options& o, LogFile& log) {
    const std::string logDosPath = ProgramFile(o, "KORMILAN.LOG");
    pc.hostCreate = [&log, logDosPath](const std::string& dosPath, int* fd,
                                       std::string* hostPath) -> uint16_t {
        if (dosPath != logDosPath) return 5;   // access denied
        *fd = log.Create();
        if (*fd < 0) return log.createError == ENOENT ? 3 : 5;
        *hostPath = log.realPath;
        return 0;
    };
}

// Whether the run is shown live: on a terminal that can be driven, unless
// --no-show.
bool StartLiveView(const Options& o) {
    return o.show != 0 && isatty(STDOUT_FILENO) && StartTerminalView();
}

// Runs the program, live or not; a Ctrl-C reaches it as Ctrl-Break either
// way. Returns what EmuRun gives.
int RunProgram(EmuPc& pc, const std::string& tail, bool live) {
    pc.poll = live ? PollTerminalView : PassOnBreak;
    const int code = EmuRun(pc, tail);
    pc.poll = nullptr;
    if (live) FinishTerminalView(pc);
    return code;
}

// Why the program's log failed, in the runner's words; empty when nothing
// tells.
std::string LogProblem(const LogFile& log, EmuPc& pc, const Options& o, int programCode) {
    if (log.createError)
        return "its log " + log.path + " could not be created: " + strerror(log.createError);
    if (programCode != kExitNormal && !log.created && pc.Disc(o.programDir[0]) &&
        pc.drives[o.programDir[0] - 'A'].kind == EmuDriveKind::Cdrom)
        return "its log cannot be created on the CD-ROM drive " + o.programDir.substr(0, 2);
    return std::string();
}

// The log in the facts: where it lies, why it failed; then it is flushed
// to the disk and closed, and a failure of that is a fact too.
void FinishLog(RunReport& report, LogFile& log, EmuPc& pc, const Options& o) {
    if (log.created) report.logPath = log.realPath;
    report.logProblem = LogProblem(log, pc, o, report.programCode);
    if (const int e = log.Finish()) AddOutputError(report, "the log " + log.path + ": " + strerror(e));
}

// Writes an output file, if one was asked for, and closes it; a failure is
// a fact of the run.
void WriteOutputFile(RunReport& report, const OutputFile& file, const void* bytes, size_t count) {
    if (file.fd < 0) return;
    int e = WriteAll(file.fd, bytes, count);
    if (close(file.fd) != 0 && !e) e = errno;
    if (e) AddOutputError(report, file.named + ": " + strerror(e));
}

// The final screen as 4000 bytes (--screen).
void WriteScreenFile(RunReport& report, const OutputFile& file, const EmuPc& pc) {
    WriteOutputFile(report, file, pc.vram, sizeof pc.vram);
}

// When the run ended, as the map and the page show it (local time).
std::string RunDate() {
    const time_t now = time(nullptr);
    struct tm t;
    char text[32] = "";
    if (localtime_r(&now, &t)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

// The disc map (--map) and the HTML page (--html), from what the recorder
// kept of the tested drive.
void WriteMapAndPage(RunReport& report, const Outputs& out, MapRecorder* recorder, EmuPc& pc) {
    if (!recorder) return;
    const std::string date = RunDate();
    const char letter = MappedDrive(pc, report.drive);
    // The files whose checksums differ are the tested drive's.
    if (letter && !report.drive.empty() && report.drive[0] == letter)
        for (const SumMismatch& m : report.sums.mismatched) recorder->MarkMismatched(letter, m.file.node);
    DiscMap map;
    if (letter) map = recorder->Map(letter);
    if (out.map.fd >= 0) {
        const std::string svg = MapSvg(map, date);
        WriteOutputFile(report, out.map, svg.data(), svg.size());
    }
    if (out.html.fd >= 0) {
        uint8_t palette[16];
        memcpy(palette, pc.paletteSet ? pc.palette : kDefaultEgaPalette, 16);
        HtmlInputs in;
        in.report = &report;
        in.vram = pc.vram;
        in.palette = palette;
        if (letter) in.mapSvg = MapSvgElement(map, date);
        in.date = date;
        in.checksums = ChecksumRowsOf(report.sums);
        const std::string page = HtmlReport(in);
        WriteOutputFile(report, out.html, page.data(), page.size());
    }
}

// The sha256sum list of --write-sums, if asked for: every file read whole.
void WriteSumsFile(RunReport& report, const OutputFile& file, EmuPc& pc, const FileHashes& hashes,
                   const std::string sources[26], const std::string& path) {
    if (file.fd < 0) return;
    uint32_t files = 0;
    const std::string text = SumsOfTestedDisc(report, pc, hashes, sources, &files);
    report.sums.sumsWritten = path + (report.level < 2 ? " (no file: only level 2 reads files whole)"
                                                       : " (" + std::to_string(files) + (files == 1 ? " file)" : " files)"));
    WriteOutputFile(report, file, text.data(), text.size());
}

// The JSON report (--report), with the status as the outputs before it
// leave it, written as it is made.
void WriteJsonReport(RunReport& report, const OutputFile& file) {
    if (file.fd < 0) return;
    JsonWriter json(file.fd);
    WriteReportJson(report, json);
    int e = json.Finish();
    if (close(file.fd) != 0 && !e) e = errno;
    if (e) AddOutputError(report, file.named + ": " + strerror(e));
}

// The screen the text report starts with: none after a live view (the
// terminal shows it) or with --no-show; in colour with --show; else as
// plain text.
std::string ScreenForReport(const EmuPc& pc, int show, bool live) {
    if (live || show == 0) return std::string();
    if (show == 1) {
        uint8_t palette[16];
        memcpy(palette, pc.paletteSet ? pc.palette : kDefaultEgaPalette, 16);
        return RenderScreen(pc.vram, palette);
    }
    return ScreenPlainText(pc.vram);
}

// The text report on stdout, last: the whole of it for a script, the part
// the screen does not show after a live view.
void WriteTextReport(RunReport& report, const std::string& screen) {
    const std::string text = ReportText(report, screen);
    if (const int e = WriteAll(STDOUT_FILENO, text.data(), text.size()))
        AddOutputError(report, std::string("the report on stdout: ") + strerror(e));
}

// Each line of text on stderr, after the runner's name.
void Complain(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        fprintf(stderr, "kormilan: %s\n", text.substr(at, end - at).c_str());
        at = end + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepMemoryReserve();
    const Options o = ParseOptions(argc, argv);
    const std::vector<Disc> discs = ChooseDiscs(o);

    EmuPc pc;
    std::string sources[26];
    const std::vector<std::string> trees = ServeDrives(pc, o, discs, sources);
    PlaceProgram(pc, o);
    InjectFaults(pc, o.fails);
    TypeAhead(pc, o.keys);
    StartAtPrompt(pc);
    // The checksum lists are read before any output is opened (one of them
    // may be the file --write-sums replaces), and the run hashes what they need.
    RunReport report;   // the facts, gathered after the run; what the end writes if memory runs out
    EndOnOutOfMemoryWith(&report, -1);
    std::vector<SumListFile> sumLists = LoadSumLists(pc, o.verifyLists, sources);
    bool algorithms[kSumAlgorithms];
    SumAlgorithmsWanted(sumLists, !o.writeSums.empty(), algorithms);
    FileHashes hashes(algorithms);
    if (!sumLists.empty() || !o.writeSums.empty()) hashes.Watch(pc);

    Outputs outputs = OpenOutputs(o, trees);
    EndOnOutOfMemoryWith(&report, outputs.report.fd);
    GiveLogCreate(pc, o, outputs.log);

    // What the map needs is kept during the run, when it is asked for.
    std::unique_ptr<MapRecorder> recorder;
    if (outputs.map.fd >= 0 || outputs.html.fd >= 0) recorder.reset(new MapRecorder(pc));

    InstallSignalHandlers();
    const bool live = StartLiveView(o);
    const int code = RunProgram(pc, o.tail, live);

    report = GatherReport(pc, code, sources);
    CheckSums(report, pc, hashes, std::move(sumLists), sources);
    FinishLog(report, outputs.log, pc, o);
    WriteSumsFile(report, outputs.sums, pc, hashes, sources, o.writeSums);
    WriteScreenFile(report, outputs.screen, pc);
    WriteMapAndPage(report, outputs, recorder.get(), pc);
    WriteJsonReport(report, outputs.report);
    EndOnOutOfMemoryWith(&report, -1);
    WriteTextReport(report, ScreenForReport(pc, o.show, live));
    EndOnOutOfMemoryWith(nullptr, -1);

    Complain(EndReason(report));
    // Everything is written and closed: the process ends here, without taking
    // the emulated PC's discs apart node by node (a large tree's worth of
    // frees that nobody would see).
    fflush(nullptr);
    _exit(report.exitStatus);
}
