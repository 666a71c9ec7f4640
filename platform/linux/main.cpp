// kormilan: the program on the emulated PC, with host directories as its
// CD-ROM drives: live in a terminal, with a plain report for scripts.
#include <errno.h>
#include "platform/linux/host_paths.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/discs/host_disc.h"
#include "platform/discs/iso_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/display_text.h"
#include "platform/linux/exit_status.h"
#include "platform/linux/mounts.h"
#include "platform/linux/options.h"
#include "platform/linux/output_files.h"
#include "platform/linux/screen_view.h"
#include "platform/linux/script_report.h"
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

// Builds the machine: drives, the program's place, keys, faults, the clock.
// Returns the real paths of the host trees it serves; sources gets the host
// path of each CD-ROM drive's disc.
std::vector<std::string> SetUpPc(EmuPc& pc, const Options& o, const std::vector<Disc>& discs,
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
    for (const FailOption& f : o.fails) NeedDrive(pc, f.drive, "--fail");
    pc.SetCurrent('C');
    pc.programPath = o.programDir;
    if (pc.programPath.back() != '\\') pc.programPath += '\\';
    pc.programPath += "KORMILAN.COM";
    for (char c : o.keys) {
        if (c == '\x1b') pc.PushKey(0x011B);
        else if (c == '\r') pc.PushKey(0x1C0D);
        else pc.TypeKeys(std::string(1, c));
    }
    // On a CD-ROM drive the damage answers as a real drive, its driver and
    // the redirector answer it: unreadable data fails the read with 15h,
    // an unreadable directory lists nothing; no critical error is raised.
    for (const FailOption& f : o.fails) {
        const bool cdrom = pc.Disc(f.drive) && pc.drives[f.drive - 'A'].kind == EmuDriveKind::Cdrom;
        if (cdrom && f.kind == EmuFaultKind::Read)
            pc.InjectError(f.drive, f.path, EmuFaultKind::Read, 21);
        else if (cdrom && f.kind == EmuFaultKind::Find)
            pc.InjectUnreadableDir(f.drive, f.path);
        else
            pc.InjectCritical(f.drive, f.path, f.kind, f.critical);
    }
    pc.realTime = true;
    pc.callsPerTick = 0;
    return trees;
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

int OpenOutputOrFail(const std::string& option, const std::string& path) {
    const int fd = OpenOutput(path);
    if (fd < 0) BadUsage(option + ": cannot write " + path + ": " + strerror(errno));
    return fd;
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
    const Options o = ParseOptions(argc, argv);
    const std::vector<Disc> discs = ChooseDiscs(o);
    EmuPc pc;
    std::string sources[26];
    const std::vector<std::string> trees = SetUpPc(pc, o, discs, sources);

    // Every output is checked, and the screen and report files opened,
    // before the run: a bad name is found before anything runs.
    LogFile log;
    log.path = o.logFile;
    log.realPath = CheckOutput("--log", o.logFile, false, trees);
    std::string logError;
    if (!log.Check(&logError)) BadUsage(logError);
    if (!o.screenFile.empty()) CheckOutput("--screen", o.screenFile, true, trees);
    if (!o.reportFile.empty()) CheckOutput("--report", o.reportFile, true, trees);
    int screenFd = -1, reportFd = -1;
    if (!o.screenFile.empty()) screenFd = OpenOutputOrFail("--screen", o.screenFile);
    if (!o.reportFile.empty()) reportFd = OpenOutputOrFail("--report", o.reportFile);

    // The program's log, ProgramDir\KORMILAN.LOG, goes to the log file; it
    // may create nothing else anywhere.
    std::string logDosPath = o.programDir;
    if (logDosPath.back() != '\\') logDosPath += '\\';
    logDosPath += "KORMILAN.LOG";
    pc.hostCreate = [&log, logDosPath](const std::string& dosPath, int* fd,
                                       std::string* hostPath) -> uint16_t {
        if (dosPath != logDosPath) return 5;   // access denied
        *fd = log.Create();
        if (*fd < 0) return log.createError == ENOENT ? 3 : 5;
        *hostPath = log.realPath;
        return 0;
    };

    InstallSignalHandlers();
    const bool live = o.show != 0 && isatty(STDOUT_FILENO) && StartTerminalView();
    pc.poll = live ? PollTerminalView : PassOnBreak;

    const int code = EmuRun(pc, o.tail);
    pc.poll = nullptr;
    if (live) FinishTerminalView(pc);

    RunReport report = GatherReport(pc, code, sources);
    if (log.created) report.logPath = log.realPath;
    if (log.createError)
        report.logProblem = "its log " + log.path + " could not be created: " + strerror(log.createError);
    else if (code != 0 && !log.created && pc.Disc(o.programDir[0]) &&
             pc.drives[o.programDir[0] - 'A'].kind == EmuDriveKind::Cdrom)
        report.logProblem = "its log cannot be created on the CD-ROM drive " + o.programDir.substr(0, 2);
    if (const int e = log.Finish()) report.outputErrors.push_back("the log " + log.path + ": " + strerror(e));
    if (screenFd >= 0) {
        int e = WriteAll(screenFd, pc.vram, sizeof pc.vram);
        if (close(screenFd) != 0 && !e) e = errno;
        if (e) report.outputErrors.push_back("--screen " + o.screenFile + ": " + strerror(e));
    }
    report.exitStatus = ExitStatusOf(report);
    if (reportFd >= 0) {
        const std::string json = ReportJson(report);
        int e = WriteAll(reportFd, json.data(), json.size());
        if (close(reportFd) != 0 && !e) e = errno;
        if (e) report.outputErrors.push_back("--report " + o.reportFile + ": " + strerror(e));
        report.exitStatus = ExitStatusOf(report);
    }

    // The text report: the whole of it for a script, the part the screen
    // does not show after a live view.
    std::string screen;
    if (!live && o.show == 1) {
        uint8_t palette[16];
        memcpy(palette, pc.paletteSet ? pc.palette : kDefaultEgaPalette, 16);
        screen = RenderScreen(pc.vram, palette);
    } else if (!live && o.show != 0) {
        screen = ScreenPlainText(pc.vram);
    }
    const std::string text = ReportText(report, screen);
    if (const int e = WriteAll(STDOUT_FILENO, text.data(), text.size())) {
        report.outputErrors.push_back(std::string("the report on stdout: ") + strerror(e));
        report.exitStatus = ExitStatusOf(report);
    }

    for (const std::string& e : report.outputErrors) Complain("not written: " + HostShown(e));
    if (report.exitStatus != kExitOutputFailed) Complain(EndReason(report));
    // Everything is written and closed: the process ends here, without taking
    // the emulated PC's discs apart node by node (a large tree's worth of
    // frees that nobody would see).
    fflush(nullptr);
    _exit(report.exitStatus);
}
