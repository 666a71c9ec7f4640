// kormilan: the program on the emulated PC, with host directories as its
// drives. Options for the machine come first; everything after "--" (or from
// the first argument that does not start with '-') is the DOS command tail.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/emu/emu_iso.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/screen_view.h"

namespace {

// The runner's own exit codes, apart from the program's.
const int kExitBadOption = 2;
const int kExitViolation = 125;

const char kUsage[] =
    "Usage: kormilan [OPTION]... [--] [ARGUMENT]...\n"
    "Runs KORMILAN.COM on an emulated PC whose drives are host directories;\n"
    "the ARGUMENTs, joined by blanks, are its DOS command line.\n"
    "\n"
    "  --cdrom DISC          a CD-ROM drive (repeatable), on the free letters\n"
    "                        from D: on, in order: a directory, an ISO 9660\n"
    "                        image file or an optical drive's block device\n"
    "                        (read as DOS reads the disc)\n"
    "  --mapfile FILE        the GNU ddrescue mapfile of the image given by the\n"
    "                        --cdrom before it: what the rescue did not read\n"
    "                        is unreadable\n"
    "  --drive X=DIR         a hard disk at letter X (C: defaults to the\n"
    "                        current directory, the drive the program starts on)\n"
    "  --program-dir X:\\DIR  where KORMILAN.COM lies, and so where Kormilan.log\n"
    "                        goes (default C:\\)\n"
    "  --keys TEXT           keys waiting at start: \\e Esc, \\r Enter, \\\\ a backslash\n"
    "  --fail KIND:X:\\PATH   that call fails as on a damaged disc (repeatable);\n"
    "                        KIND is open, read (every read of the file), chdir\n"
    "                        or list (the directory search); on a CD-ROM drive\n"
    "                        read fails with DOS error 21 and list finds nothing,\n"
    "                        as a real drive answers unreadable sectors\n"
    "  --screen FILE         at exit, write the 80 x 25 screen to FILE (4000\n"
    "                        bytes: character, attribute per cell, row by row)\n"
    "  --show, --no-show     show the final screen in colour on stdout (default:\n"
    "                        when stdout is a terminal)\n"
    "  --help                this text\n"
    "\n"
    "The exit code is the program's; 2 for a bad option, 125 when the emulated\n"
    "PC stopped the program on an impossible request.\n";

struct FailOption {
    EmuFaultKind kind;
    uint8_t critical;
    char drive;
    std::string path;   // full DOS path, upper case, no trailing backslash but a root's
};

struct CdromOption {
    std::string path;      // a host directory, an image file or a device
    std::string mapfile;   // empty: none
};

struct Options {
    std::vector<CdromOption> cdroms;
    std::string drives[26];           // host directory per letter, empty: none
    std::string programDir = "C:\\";
    std::string keys;                 // decoded
    std::vector<FailOption> fails;
    std::string screenFile;
    int show = -1;                    // -1: when stdout is a terminal
    std::string tail;
};

[[noreturn]] void BadOption(const std::string& message) {
    fprintf(stderr, "kormilan: %s (try --help)\n", message.c_str());
    exit(kExitBadOption);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

bool IsHostDir(const std::string& dir) {
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DriveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// "X:\PATH" with a letter, a colon and a backslash, at most 127 characters,
// no blanks or control characters; upper-cased, '/' taken as '\', doubled and
// trailing backslashes dropped (a root keeps its one).
bool ParseDosPath(const std::string& text, std::string* out) {
    std::string s = Upper(text);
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

std::string DecodeKeys(const std::string& text) {
    std::string keys;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            keys += c;
            continue;
        }
        if (++i == text.size()) BadOption("--keys: a lone backslash at the end");
        switch (text[i]) {
            case 'e': keys += '\x1b'; break;
            case 'r': keys += '\r'; break;
            case '\\': keys += '\\'; break;
            default: BadOption(std::string("--keys: unknown escape \\") + text[i]);
        }
    }
    if (keys.size() > 15) BadOption("--keys: the keyboard buffer holds 15 keys");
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
        BadOption("--fail: unknown kind '" + kind + "' (open, read, chdir or list)");
    }
    if (colon == std::string::npos || !ParseDosPath(value.substr(colon + 1), &f.path))
        BadOption("--fail: '" + value + "' is not KIND:X:\\PATH");
    f.drive = f.path[0];
    return f;
}

// "X=VALUE" with a drive letter.
int ParseLetterAssignment(const std::string& option, const std::string& value,
                          std::string* rest) {
    int index = value.size() >= 2 && value[1] == '=' ? DriveIndex(value[0]) : -1;
    if (index < 0) BadOption(option + ": '" + value + "' is not X=...");
    *rest = value.substr(2);
    return index;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    int i = 1;
    auto value = [&](const std::string& name, const char* inline_value) -> std::string {
        if (inline_value) return inline_value;
        if (i + 1 >= argc) BadOption(name + " needs a value");
        return argv[++i];
    };
    std::vector<std::string> args;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.empty() || a[0] != '-') break;
        std::string name = a;
        const char* inline_value = nullptr;
        size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inline_value = argv[i] + eq + 1;
        }
        if (name == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (name == "--cdrom") {
            CdromOption c;
            c.path = value(name, inline_value);
            struct stat st;
            if (stat(c.path.c_str(), &st) != 0)
                BadOption("--cdrom: cannot read " + c.path + ": " + strerror(errno));
            o.cdroms.push_back(c);
        } else if (name == "--mapfile") {
            std::string file = value(name, inline_value);
            if (o.cdroms.empty() || IsHostDir(o.cdroms.back().path))
                BadOption("--mapfile goes after the --cdrom of an image file");
            if (!o.cdroms.back().mapfile.empty())
                BadOption("--mapfile: " + o.cdroms.back().path + " has a mapfile already");
            o.cdroms.back().mapfile = file;
        } else if (name == "--drive") {
            std::string dir;
            int d = ParseLetterAssignment(name, value(name, inline_value), &dir);
            if (!IsHostDir(dir)) BadOption("--drive: not a directory: " + dir);
            if (!o.drives[d].empty())
                BadOption(std::string("--drive: ") + (char)('A' + d) + ": given twice");
            o.drives[d] = dir;
        } else if (name == "--program-dir") {
            std::string v = value(name, inline_value);
            if (!ParseDosPath(v, &o.programDir) || o.programDir.size() > 64)
                BadOption("--program-dir: '" + v + "' is not a DOS directory X:\\PATH");
        } else if (name == "--keys") {
            o.keys = DecodeKeys(value(name, inline_value));
        } else if (name == "--fail") {
            o.fails.push_back(ParseFail(value(name, inline_value)));
        } else if (name == "--screen") {
            o.screenFile = value(name, inline_value);
            if (o.screenFile.empty()) BadOption("--screen needs a file name");
        } else if (name == "--show" && !inline_value) {
            o.show = 1;
        } else if (name == "--no-show" && !inline_value) {
            o.show = 0;
        } else {
            BadOption("unknown option " + a);
        }
    }
    for (; i < argc; ++i) {
        o.tail += ' ';
        o.tail += argv[i];
    }
    if (o.tail.size() > 127) BadOption("the DOS command line is longer than 127 characters");
    return o;
}

// Builds the machine: drives, the program's place, keys, faults, the clock.
void SetUpPc(EmuPc& pc, const Options& o) {
    std::string drives[26];
    for (int d = 0; d < 26; ++d) drives[d] = o.drives[d];
    if (drives[2].empty()) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) BadOption("the current directory cannot be read");
        drives[2] = cwd;
    }
    for (int d = 0; d < 26; ++d)
        if (!drives[d].empty() && !pc.HostDrive((char)('A' + d), drives[d], EmuDriveKind::Fixed))
            BadOption(std::string("drive ") + (char)('A' + d) + ": cannot serve " + drives[d]);
    // CD-ROM drives take the free letters from D: on, in the order given.
    int next = 3;
    for (const CdromOption& c : o.cdroms) {
        while (next < 26 && !drives[next].empty()) ++next;
        if (next >= 26) BadOption("--cdrom: no drive letter left for " + c.path);
        const char letter = (char)('A' + next);
        std::string error;
        if (IsHostDir(c.path)) {
            if (!pc.HostDrive(letter, c.path, EmuDriveKind::Cdrom))
                BadOption("--cdrom: cannot serve " + c.path);
        } else if (!EmuIsoDrive(pc, letter, c.path, c.mapfile, &error)) {
            BadOption(error);
        }
        drives[next] = c.path;
        ++next;
    }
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
        const EmuDisc* disc = pc.Disc(f.drive);
        const bool cdrom = disc && disc->kind == EmuDriveKind::Cdrom;
        if (cdrom && f.kind == EmuFaultKind::Read)
            pc.InjectError(f.drive, f.path, EmuFaultKind::Read, 21);
        else if (cdrom && f.kind == EmuFaultKind::Find)
            pc.InjectUnreadableDir(f.drive, f.path);
        else
            pc.InjectCritical(f.drive, f.path, f.kind, f.critical);
    }
    pc.realTime = true;
    pc.callsPerTick = 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = ParseOptions(argc, argv);
    bool show = o.show < 0 ? isatty(STDOUT_FILENO) != 0 : o.show != 0;
    EmuPc pc;
    SetUpPc(pc, o);
    // The screen file is opened before the run, so that a bad name is found
    // before anything runs.
    FILE* screen = nullptr;
    if (!o.screenFile.empty()) {
        screen = fopen(o.screenFile.c_str(), "wb");
        if (!screen) BadOption("--screen: cannot write " + o.screenFile + ": " + strerror(errno));
    }
    int code = EmuRun(pc, o.tail);

    if (screen) {
        bool ok = fwrite(pc.vram, 1, sizeof pc.vram, screen) == sizeof pc.vram;
        if (fclose(screen) != 0) ok = false;
        if (!ok) fprintf(stderr, "kormilan: --screen: writing %s failed\n", o.screenFile.c_str());
    }
    if (show) {
        uint8_t palette[16];
        memcpy(palette, pc.paletteSet ? pc.palette : kDefaultEgaPalette, 16);
        std::string text = RenderScreen(pc.vram, palette);
        fwrite(text.data(), 1, text.size(), stdout);
        fflush(stdout);
    }
    if (code == kEmuViolation) {
        for (const std::string& v : pc.violations)
            fprintf(stderr, "kormilan: the emulated PC stopped the program: %s\n", v.c_str());
        return kExitViolation;
    }
    return code < 0 ? kExitViolation : code;
}
