// The facts of a map of the tested disc: which of its sectors belong to
// which file or structure, and what the run made of each, gathered while the
// program runs (the emulated PC tells a recorder of every open, read, failed
// read and close of a file) and from the disc source after it. No drawing
// here (map_svg.h draws it).
//
// A disc with sectors is mapped in sector order: each file's extents in its
// state, the directories' records, the volume descriptors and path tables,
// the sectors a rescue's mapfile marks unrescued; a sector that nothing
// references is unused. A host tree has no sectors: its files stand in the
// order the program tested them (those it never opened after them, in the
// order of the tree's listing), each as long as its bytes.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/emu/emu_pc.h"
#include "platform/linux/facts/rescue_gaps.h"
#include "platform/linux/facts/tested_source.h"

// What a run of the map is, from the best to the worst: where runs of
// different states share a sector, or a cell of a picture, the worst is
// shown. A sector the mapfile marks unrescued holds nothing of the disc at
// all, whatever else it is: a read that failed there failed for that, so it
// shows unrescued, and the map's unrescued sectors are the mapfile's.
enum class MapState : uint8_t {
    Unused,       // no entry references it
    Volume,       // the volume descriptors, the path tables
    Directory,    // a directory's records
    Good,         // a file's data, read without a failure
    Opened,       // a file the program opened but did not read (level 1)
    NotReached,   // a file the program never opened
    Mismatch,     // a file whose checksum does not match
    Failed,       // the sector where a read failed (all of the read's, where the disc cannot tell)
    Unrescued,    // sectors the rescue's mapfile marks unrescued
};
const int kMapStates = 9;
// The state's words in a legend: "read good", "read failed", ...
const char* MapStateWords(MapState state);

// A run of the map's units: [first, end), sectors of a disc, bytes of a tree.
struct MapRun {
    uint64_t first = 0, end = 0;
    MapState state = MapState::Unused;
};

// A file of the map.
struct MapFile {
    int32_t node = -1;
    std::string dosPath;    // root-relative, code page 437
    uint64_t bytes = 0;
    uint64_t at = 0;        // where it begins, in units
    MapState state = MapState::NotReached;   // the worst of it
    bool failed = false;    // a read of it failed
    // Where its first failed read failed: the sector the disc named (that
    // of the report's words), else the read's first unit.
    uint64_t failedAt = 0;
    RescueGap gap;          // what the mapfile marks unrescued of it (rescue_gaps.h)
};

// The read speed along the disc: the reads whose first sector lies in
// [lsn, lsn + sectors), as bytes per second.
struct MapSpeed {
    uint64_t lsn = 0, sectors = 0;
    double bytesPerSecond = 0;
};

struct DiscMap {
    char drive = 0;              // 'D'; 0: no disc was mapped
    std::string label;           // code page 437; empty: none
    TestedSource tested;         // what the disc was read from
    bool bySectors = false;      // units are sectors (else bytes, of a tree's files)
    uint64_t units = 0;          // the length of the map
    std::vector<MapRun> runs;    // in order, covering [0, units) without gap or overlap
    std::vector<MapFile> files;  // every file, in the map's order
    uint64_t unitsIn[kMapStates] = {};
    uint32_t filesIn[kMapStates] = {};
    std::vector<MapSpeed> speed; // in sector order, those with reads only
};

// Listens to the emulated PC's file events of its drives and keeps
// what the map needs: which files were opened and read, in what order,
// which reads failed, how fast the reads went. A read costs a few stores and
// a clock reading, no allocation.
class MapRecorder {
public:
    // Adds itself to pc's watchers; pc must outlive it, and it pc's run.
    explicit MapRecorder(EmuPc& pc);
    ~MapRecorder();
    MapRecorder(const MapRecorder&) = delete;
    MapRecorder& operator=(const MapRecorder&) = delete;

    // A file of drive's disc whose checksum did not match.
    void MarkMismatched(char drive, int32_t node);
    // The map of drive's disc, after the run.
    DiscMap Map(char drive) const;

    struct Drive;   // what is kept of one drive (disc_map.cpp)

private:
    void Watch(const EmuFileEvent& e);

    EmuPc& pc_;
    std::unique_ptr<Drive> drives_[26];
};

// The drive a run's map shows: the tested one ("D:"), else the first CD-ROM
// drive; 0 when there is none.
char MappedDrive(const EmuPc& pc, const std::string& testedDrive);
