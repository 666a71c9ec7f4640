// A drive as a station: the loop that waits for a disc in one optical
// drive, has it tested, ejects it and waits for the next, until it is asked
// to stop. It waits by asking the drive (CDROM_DRIVE_STATUS) once a poll,
// sleeping between, never reading the disc; after a test it takes no disc
// until the one tested is out (or another took its place, which the
// drive's media-changed flag tells), so a drive that does not eject does
// not test the same disc again and again. Whatever it meets the world
// through is given to it, so that a test runs it in-process on a fake
// drive: the drive's kernel calls, the test of a disc (a child running the
// one-disc run, or a test's stand-in), the clock and the sleep, the stop
// request and where its words go.
#pragma once
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/linux/shelf/shelf_summary.h"

// A disc the station took: what its test is given.
struct StationDisc {
    std::string drive;        // the drive's path
    bool volume = false;      // its volume descriptor could be read
    std::string label;        // its volume label then; empty: none
    std::string when;         // when it was taken, "2027-01-04 15:30:12"
    std::string name;         // its reports' name: its label (or what stands for it) and that time
    std::string json, log;    // its report and its log, in the report directory
    std::string html, svg;    // its page and map there with pages; else empty
};

struct Station {
    std::string drive;                       // the optical drive's path
    std::shared_ptr<DriveCalls> calls;       // the kernel's, or a test's fake drive
    std::string reportDir;                   // where each disc's reports go
    bool pages = false;                      // each disc's page and map too
    // How often the drive is asked while the station waits: a person
    // feeding it sees a disc taken within a second, and the drive is asked
    // a question it answers at once, never made to read.
    unsigned pollMs = 1000;
    std::function<ShelfEntry(const StationDisc&)> test;   // tests the disc in the drive: its entry
    std::function<struct tm()> now;                       // the local time, for the reports' names
    std::function<void(unsigned ms)> sleep;               // waits that long, or less when a signal comes
    std::function<int()> stop;                            // the signal asking the station to end; 0: none
    std::function<void(const std::string&)> line;         // a disc's line, as its test ends
    std::function<void(const std::string&)> tell;         // the station's words to whoever feeds it
};

struct StationEnd {
    // Each disc taken, and each time the tray was shut with no disc in it,
    // in turn: the summary's entries.
    std::vector<ShelfEntry> entries;
    int status = 0;        // the worst of the discs' (0 when none was tested)
    std::string lost;      // why the drive could no longer be asked; empty: it could to the end
};

// Opens the optical drive at path to ask it of its disc and its tray
// (never waiting for it, never moving it): its descriptor, or -1 and why,
// for a path that cannot be opened, is no optical drive (the kernel does
// not answer CDROM_GET_CAPABILITY), or cannot say whether it holds a disc.
int OpenStationDrive(const std::string& path, DriveCalls& calls, std::string* why);

// The station's loop, until s.stop() answers a signal or the drive can no
// longer be asked.
StationEnd RunStation(const Station& s);

// A station's name for a disc's reports: its label made a file name, or
// what stands for one ("no-label", "no-volume" when no volume descriptor
// could be read), and the time it was taken, "GAMEDISC-20270104-153012".
std::string StationName(bool volume, const std::string& label, const struct tm& taken);
