// One disc's run: the program on the emulated PC, with host directories,
// disc images and optical drives as its CD-ROM drives, live in a terminal
// or with a plain report for scripts: a call for each step: the discs, the
// PC, the outputs, the run, the report, the status.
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

#include "platform/discs/host_tree/host_disc.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/source/sector_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/reports/disc_map.h"
#include "platform/linux/disc_run/disc_run.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/checksums/checksums.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/outputs/host_paths.h"
#include "platform/linux/facts/host_speed.h"
#include "platform/linux/reports/html_report.h"
#include "platform/linux/outputs/json_writer.h"
#include "platform/linux/reports/map_svg.h"
#include "platform/linux/disc_run/memory_end.h"
#include "platform/linux/disc_run/mounts.h"
#include "platform/linux/cli/options.h"
#include "platform/linux/outputs/output_files.h"
#include "platform/linux/reports/report_words.h"
#include "platform/linux/reports/screen_view.h"
#include "platform/linux/reports/script_report.h"
#include "platform/linux/disc_run/signals.h"
#include "platform/linux/terminal/terminal_view.h"
#include "run/run_state.h"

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
// drives from D: on. Every tree and host file they are read from is an input
// of the run (rule); sources gets the host path of each CD-ROM drive's disc.
void ServeDrives(EmuPc& pc, const Options& o, const std::vector<Disc>& discs, std::string sources[26],
                 OutputRule& rule) {
    // A host tree's directories are read ahead of the program's walk, on
    // another core while the program works on what it has.
    const bool readAhead = true;
    for (int d = 0; d < 26; ++d) {
        if (o.drives[d].empty()) continue;
        if (!pc.Mount((char)('A' + d), EmuDriveKind::Fixed,
                      OpenHostDisc(o.drives[d], HostMedium::Disk, readAhead)))
            BadUsage(std::string("drive ") + (char)('A' + d) + ": cannot serve " + o.drives[d]);
        rule.AddTree("the tree " + o.drives[d] + " (drive " + (char)('A' + d) + ":)",
                     pc.Disc((char)('A' + d))->HostPath(0));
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
            if (!disc.label.empty()) pc.Disc(letter)->SetLabel(disc.label);
            rule.AddTree("the tree " + disc.hostPath, pc.Disc(letter)->HostPath(0));
        } else {
            // An image or a drive, read as DOS reads the disc; the image and
            // its mapfile are never written either.
            std::string error;
            if (!pc.Mount(letter, EmuDriveKind::Cdrom, OpenIsoDisc(disc.hostPath, disc.mapfile, &error)))
                BadUsage(error);
            // Every host file the disc is read from, as its reader opened it:
            // the image or drive, its sheet and the files the sheet names,
            // the cue beside a BIN, the mapfile.
            for (const DiscInputFile& f : pc.Disc(letter)->Sectors()->InputFiles()) {
                const std::string named = f.path == disc.hostPath  ? "the disc " + f.path
                                          : f.path == disc.mapfile ? "the mapfile " + f.path
                                                                   : "the file " + f.path + " of the disc " + disc.hostPath;
                rule.AddInputFile(named, f.path, f.device, f.inode);
            }
        }
        ++next;
    }
}

// The drive the command tail names for the test is one the PC has, and not
// the runner's own C:, which holds the program and nothing to test.
void CheckTestedDrive(EmuPc& pc, const Options& o) {
    const char letter = TailDrive(o.tail);
    if (!letter) return;
    if (!pc.Disc(letter)) BadUsage(std::string(1, letter) + ": there is no such drive to test");
    if (letter == 'C' && o.drives[2].empty())
        BadUsage("C: is the runner's own drive, which holds only the program: name a disc to test");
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
        if (node < 0 || !programDisc.Nodes()[node].IsDir())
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

// An output file opened before the run; fd -1: not asked for.
struct OutputFile {
    std::string named;   // how the user named it: "--screen FILE"
    int fd = -1;
};

// What the runner writes beside stdout: the program's log, the screen and
// report files.
struct Outputs {
    LogFile log;
    OutputFile files[kOutputCount];   // by kOutputOptions
    bool toStdout = false;   // one of them is "-": stdout is its, not the text report's
};

}  // namespace

void CheckStreams(const OutputRule& rule) {
    std::string error;
    if (!rule.CheckStream(STDOUT_FILENO, "stdout", &error) || !rule.CheckStream(STDERR_FILENO, "stderr", &error))
        BadUsage(error);
}

namespace {

// Every output is checked against the inputs and the others, then opened,
// before the run (the log when the program makes it): a bad name is found
// before anything runs, and a file is emptied only once every output has
// passed.
Outputs OpenOutputs(const Options& o, OutputRule& rule) {
    Outputs out;
    std::string error;
    out.log.rule = &rule;
    out.log.path = o.logFile;
    if (o.logFile == "-") BadUsage("--log -: the program's log is a file of its own, never stdout");
    if (!rule.Plan((o.logGiven ? "--log " : "the log ") + o.logFile, o.logFile, &out.log.plan, &error))
        BadUsage(error);
    out.log.realPath = out.log.plan.realPath;
    OutputPlan plans[kOutputCount];
    for (int i = 0; i < kOutputCount; ++i) {
        const std::string& path = o.*kOutputOptions[i].path;
        if (!path.empty() && !rule.Plan(std::string(kOutputOptions[i].option) + " " + path, path, &plans[i], &error))
            BadUsage(error);
    }
    // What the runner prints goes nowhere near what it reads or writes either.
    CheckStreams(rule);
    for (int i = 0; i < kOutputCount; ++i) {
        if ((o.*kOutputOptions[i].path).empty()) continue;
        OutputFile& file = out.files[i];
        file.named = plans[i].named;
        out.toStdout = out.toStdout || plans[i].toStdout;
        file.fd = rule.Open(plans[i], &error);
        if (file.fd < 0) {
            rule.RemoveMade();
            BadUsage(error);
        }
    }
    for (int i = 0; i < kOutputCount; ++i)
        if (out.files[i].fd >= 0 && !plans[i].toStdout && ftruncate(out.files[i].fd, 0) != 0)
            BadUsage(out.files[i].named + ": cannot be emptied: " + strerror(errno));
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
// --no-show, or stdout carries an output. Beside the screen, the time left
// of the file test at the host's rate so far.
bool StartLiveView(const Options& o, const Outputs& out, const HostSpeedMeter& meter) {
    return o.show != 0 && !out.toStdout && isatty(STDOUT_FILENO) &&
           StartTerminalView([&meter](int width) { return meter.TimeLeftLine(width); });
}

// What the run is doing, on stderr, at most once every ProgressMs (0: at
// every change) when no live view shows it: the file test's row of the
// screen with the rate and time left the live view shows, else what the
// scan has counted so far.
int ProgressMs = -1;   // -1: none
const HostSpeedMeter* ProgressMeter = nullptr;
std::string LastProgress;
struct timespec LastProgressAt = {0, 0};

std::string ScreenRow(const EmuPc& pc, int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += (char)pc.vram[(row * 80 + c) * 2];
    const size_t first = text.find_first_not_of(" \xB3\xBA");
    const size_t last = text.find_last_not_of(" \xB3\xBA");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void SayProgress(EmuPc& pc) {
    PassOnBreak(pc);
    if (ProgressMs < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed = (now.tv_sec - LastProgressAt.tv_sec) * 1000L + (now.tv_nsec - LastProgressAt.tv_nsec) / 1000000L;
    if (elapsed < ProgressMs) return;
    // The file test names the file it reads on row 17 of the screen.
    std::string what = DirIndex > 0 ? ScreenRow(pc, 16) : std::string();
    if (what.empty())
        what = "scanning: " + std::to_string(DirCount) + " " + PluralOf(DirCount, "directory", "directories") +
               " and " + std::to_string(FileCount) + " " + PluralOf(FileCount, "file", "files") + " so far";
    if (what == LastProgress) return;
    LastProgress = what;
    LastProgressAt = now;
    const std::string timeLeft = DirIndex > 0 && ProgressMeter ? ProgressMeter->TimeLeftLine(200) : std::string();
    fprintf(stderr, "kormilan: %s%s\n", DosShown(what).c_str(), timeLeft.empty() ? "" : ("  (" + timeLeft + ")").c_str());
}

// Runs the program, live or not; a Ctrl-C reaches it as Ctrl-Break either
// way. Returns what EmuRun gives.
int RunProgram(EmuPc& pc, const std::string& tail, bool live) {
    clock_gettime(CLOCK_MONOTONIC, &LastProgressAt);   // the first word once a while has passed
    pc.poll = live ? PollTerminalView : SayProgress;
    const int code = EmuRun(pc, tail);
    pc.poll = nullptr;
    if (live) FinishTerminalView(pc);
    return code;
}

// Why the program's log failed, in the runner's words; empty when nothing
// tells.
std::string LogProblem(const LogFile& log, EmuPc& pc, const Options& o, int programCode) {
    if (!log.createWhy.empty()) return "its log could not be created: " + log.createWhy;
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
    if (out.files[kMapOutput].fd >= 0) {
        const std::string svg = MapSvg(map, date);
        WriteOutputFile(report, out.files[kMapOutput], svg.data(), svg.size());
    }
    if (out.files[kHtmlOutput].fd >= 0) {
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
        WriteOutputFile(report, out.files[kHtmlOutput], page.data(), page.size());
    }
}

// The lists of --verify, each with the directory of the disc its names are
// relative to; a --verify-dir that climbs above the root is a bad usage.
std::vector<GivenSumList> GivenLists(const Options& o) {
    std::vector<GivenSumList> lists;
    for (const Options::VerifyList& l : o.verifyLists) {
        const SumDiscPath dir = ResolveSumPath("", l.dir);
        if (dir.kind == SumDiscPath::Climbs) BadUsage("--verify-dir " + l.dir + ": it climbs above the disc's root");
        lists.push_back(GivenSumList{l.path, dir.path});
    }
    return lists;
}

// The sha256sum list of --write-sums, if asked for: every file read whole.
void WriteSumsFile(RunReport& report, const OutputFile& file, RunChecksums& sums, const std::string& path) {
    if (file.fd < 0) return;
    uint32_t files = 0;
    const std::string text = sums.SumsOfTestedDisc(report, &files);
    report.sums.sumsWritten = path + (report.level < 2 ? " (no file: only level 2 reads files whole)"
                                                       : " (" + std::to_string(files) + " " +
                                                             PluralOf(files, "file", "files") + ")");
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
// the screen does not show after a live view, its Result line alone when
// quiet.
void WriteTextReport(RunReport& report, const std::string& screen, bool quiet) {
    const std::string text = quiet ? ResultLine(report) : ReportText(report, screen);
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

void TestOneDisc(const Options& o) {
    const std::vector<Disc> discs = ChooseDiscs(o);

    EmuPc pc;
    std::string sources[26];
    OutputRule rule;
    ServeDrives(pc, o, discs, sources, rule);
    CheckTestedDrive(pc, o);
    PlaceProgram(pc, o);
    InjectFaults(pc, o.fails);
    TypeAhead(pc, o.keys);
    StartAtPrompt(pc);
    // The checksum lists are read before any output is opened, and the run
    // hashes what they need; the output rule refuses an output, --write-sums's
    // as any other, at a --verify list.
    RunReport report;   // the facts, gathered after the run; what the end writes if memory runs out
    EndOnOutOfMemoryWith(&report, -1);
    for (const OutputOption& out : kOutputOptions)
        if (o.*out.path == "-") EndOnOutOfMemoryLeavesStdout();
    RunChecksums sums(pc, sources);
    sums.ReadGiven(GivenLists(o));
    sums.Watch(!o.writeSums.empty(), [] { return (int)TestLevel; });

    for (const Options::VerifyList& list : o.verifyLists) rule.AddInput("--verify " + list.path, list.path);
    Outputs outputs = OpenOutputs(o, rule);
    EndOnOutOfMemoryWith(&report, outputs.files[kReportOutput].fd);
    GiveLogCreate(pc, o, outputs.log);

    // What the map needs is kept during the run, when it is asked for.
    std::unique_ptr<MapRecorder> recorder;
    if (outputs.files[kMapOutput].fd >= 0 || outputs.files[kHtmlOutput].fd >= 0) recorder.reset(new MapRecorder(pc));

    // The file test's bytes over host time, for the report and the live view.
    const HostSpeedMeter meter(pc);

    InstallSignalHandlers();
    const bool live = StartLiveView(o, outputs, meter);
    if (!live && !o.quiet) ProgressMs = o.progressMs;
    ProgressMeter = &meter;
    const int code = RunProgram(pc, o.tail, live);

    report = GatherReport(pc, code, sources, meter);
    // The tested disc's host files, by what they are rather than where.
    if (report.drive.size() == 2 && pc.Disc(report.drive[0]) && pc.Disc(report.drive[0])->Sectors())
        report.identity = IdentityOf(pc.Disc(report.drive[0])->Sectors()->InputFiles());
    // A SIGTERM or SIGHUP stopped the program: the report says so, and the
    // runner ends by that signal once everything is written.
    report.signal = EndRequested();
    report.exitStatus = ExitStatusOf(report);
    sums.Check(report);
    FinishLog(report, outputs.log, pc, o);
    WriteSumsFile(report, outputs.files[kSumsOutput], sums, o.writeSums);
    WriteScreenFile(report, outputs.files[kScreenOutput], pc);
    WriteMapAndPage(report, outputs, recorder.get(), pc);
    WriteJsonReport(report, outputs.files[kReportOutput]);
    EndOnOutOfMemoryWith(&report, -1);
    if (!outputs.toStdout) WriteTextReport(report, ScreenForReport(pc, o.show, live), o.quiet);
    EndOnOutOfMemoryWith(nullptr, -1);

    Complain(EndReason(report));
    // Everything is written and closed: the process ends here, without taking
    // the emulated PC's discs apart node by node (a large tree's worth of
    // frees that nobody would see).
    fflush(nullptr);
    if (report.signal) EndBySignal(report.signal);
    _exit(report.exitStatus);
}
