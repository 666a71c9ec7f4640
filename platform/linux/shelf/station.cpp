// A drive as a station (see station.h).
#include "platform/linux/shelf/station.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <string.h>
#include <sys/stat.h>

#include <set>

#include "platform/discs/iso9660/iso_volume.h"
#include "platform/linux/shelf/disc_identity.h"
#include "platform/linux/cli/exit_status.h"

namespace {

// What the entry of a disc says beside its run's result.
const char kTakenOut[] = "taken out during its test";
const char kNoVolume[] = "no volume descriptor could be read";
const char kShutEmpty[] = "the tray was shut with no disc in it";

std::string TimeText(const struct tm& t, const char* format) {
    char text[32] = "";
    strftime(text, sizeof text, format, &t);
    return text;
}

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// The disc in the drive, taken: its label, when, and its reports' files,
// named so that none is an earlier disc's (of this station's or of one
// before it in the same directory).
StationDisc Taken(const Station& s, std::set<std::string>& used) {
    StationDisc d;
    d.drive = s.drive;
    d.volume = ReadIsoLabel(s.drive, true, s.calls, &d.label);
    const struct tm now = s.now();
    d.when = TimeText(now, "%Y-%m-%d %H:%M:%S");
    const std::string base = StationName(d.volume, d.label, now);
    std::string dir = s.reportDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (int n = 1;; ++n) {
        d.name = n == 1 ? base : base + "-" + std::to_string(n);
        d.json = dir + d.name + ".json";
        d.log = dir + d.name + ".log";
        d.html = s.pages ? dir + d.name + ".html" : std::string();
        d.svg = s.pages ? dir + d.name + ".svg" : std::string();
        if (!used.count(d.name) && !Exists(d.json) && !Exists(d.log) && !Exists(d.html) && !Exists(d.svg)) break;
    }
    used.insert(d.name);
    return d;
}

bool Out(int status) { return status == CDS_NO_DISC || status == CDS_TRAY_OPEN; }

// The drive's status, asked again when a signal broke the ask off.
int Ask(DriveCalls& calls, int fd) {
    int status;
    while ((status = calls.DriveStatus(fd)) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

int OpenStationDrive(const std::string& path, DriveCalls& calls, std::string* why) {
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = path + " cannot be opened: " + strerror(errno);
        return -1;
    }
    if (calls.Ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
        *why = path + " is no optical drive (the kernel does not call it a CD-ROM drive)";
        calls.Close(fd);
        return -1;
    }
    if (calls.DriveStatus(fd) < 0) {
        *why = path + " does not say whether it holds a disc: " + strerror(errno);
        calls.Close(fd);
        return -1;
    }
    return fd;
}

std::string StationName(bool volume, const std::string& label, const struct tm& taken) {
    std::string part = !volume ? "no-volume" : label.empty() ? "no-label" : FileNamePart(label);
    if (part[0] == '.') part[0] = '_';   // never a hidden file
    return part + "-" + TimeText(taken, "%Y%m%d-%H%M%S");
}

StationEnd RunStation(const Station& s) {
    StationEnd end;
    const int fd = OpenStationDrive(s.drive, *s.calls, &end.lost);
    if (fd < 0) {
        end.status = kExitNoDrive;
        return end;
    }
    std::vector<ShelfEntry> discs;   // the entries of discs tested
    std::set<std::string> used;
    // Waiting for a disc, or for the one tested to be taken out.
    bool waitingOut = false;
    bool opened = false;       // the tray was seen open since the last disc
    bool toldWait = false, toldOut = false;
    int stillIn = 0;           // asks since the eject that found the tested disc in
    auto add = [&](ShelfEntry e) {
        end.entries.push_back(e);
        s.line(ShelfLine(e, end.entries.size(), 0));
    };
    while (!s.stop()) {
        const int status = Ask(*s.calls, fd);
        if (status < 0) {
            end.lost = s.drive + " no longer answers: " + strerror(errno);
            break;
        }
        bool take = false;
        if (waitingOut) {
            if (Out(status)) {
                waitingOut = false;
                opened = status == CDS_TRAY_OPEN;
            } else if (status == CDS_DISC_OK && s.calls->MediaChanged(fd) == 1) {
                take = true;   // another disc took its place between two asks
            } else if (status == CDS_DISC_OK && ++stillIn == 2 && !toldOut) {
                // Asked again after a poll: the eject left the tray shut.
                s.tell("the tray of " + s.drive + " did not open: take the disc out for the next one");
                toldOut = true;
            }
        }
        if (!waitingOut && !take) {
            if (status == CDS_DISC_OK) {
                take = true;
            } else if (status == CDS_TRAY_OPEN) {
                opened = true;
            } else if (status == CDS_NO_DISC && opened) {
                opened = false;
                ShelfEntry e;
                e.disc = s.drive + " at " + TimeText(s.now(), "%Y-%m-%d %H:%M:%S");
                e.why = kShutEmpty;
                add(e);
            }
            if (!take && !toldWait) {
                s.tell("waiting for a disc in " + s.drive + " (Ctrl-C ends)");
                toldWait = true;
            }
        }
        if (!take) {
            s.sleep(s.pollMs);
            continue;
        }

        s.calls->MediaChanged(fd);   // from now on, a change is another disc's
        const StationDisc d = Taken(s, used);
        if (s.stop()) break;   // a Ctrl-C as its label was read: no test begins
        ShelfEntry e = s.test(d);
        e.disc = d.drive + " at " + d.when;
        // A disc out of the drive as soon as its test ended, or another in
        // its place, was taken out during the test, if the test did not
        // end good (its run met the drive empty).
        const int after = Ask(*s.calls, fd);
        const bool out = Out(after);
        const bool swapped = after == CDS_DISC_OK && s.calls->MediaChanged(fd) == 1;
        if ((out || swapped) && e.status != kExitGood) e.note = kTakenOut;
        else if (!d.volume) e.note = kNoVolume;
        discs.push_back(e);
        add(e);
        if (s.stop()) break;   // the disc stays where it is
        toldWait = toldOut = false;
        stillIn = 0;
        opened = after == CDS_TRAY_OPEN;
        if (out || swapped) continue;   // nothing to eject; the disc in now is the next one
        waitingOut = true;
        if (after < 0) continue;   // the next ask ends the station
        if (s.calls->Eject(fd) != 0) {
            s.tell("the drive " + s.drive + " did not eject the disc (" + strerror(errno) +
                   "): take it out for the next one");
            toldOut = true;
        }
    }
    s.calls->Close(fd);
    end.status = WorstStatusOf(discs);
    if (!end.lost.empty()) end.status = WorseStatus(end.status, kExitNoDrive);
    return end;
}
