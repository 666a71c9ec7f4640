// ISO 9660 discs: an image file (with, optionally, the GNU ddrescue mapfile
// of its rescue) or an optical drive, read through libiso9660 and libcdio,
// shown as DOS shows a disc through its CD-ROM extension.
//
// What the program sees:
// - the primary volume descriptor's tree (no Joliet, no Rock Ridge), each
//   directory's entries in the order its records stand on the disc, "." and
//   ".." only where its records hold them;
// - names as the redirector gives them (iso_names.h). Both the cut name and
//   the full one open, since DOS cuts the components of a path it is given
//   the same way; of two records whose cut names are the same, the first is
//   the one that opens (the later one is noted: Shadowed);
// - sizes from the records, the directory flag, the existence flag as the
//   hidden attribute, files read-only; associated-file records are not
//   shown; the records of a multi-extent file are one file, its size the
//   sum of theirs up to 4 GiB - 1, read extent after extent;
// - the volume label (iso_volume.h).
//
// Damage, as a real drive answers it: a sector that cannot be read (the
// drive's read error, or one outside the mapfile's finished blocks) fails the
// DOS read that needs it with 21 (15h), with no critical error; a directory
// whose first sector cannot be read lists no entry at all, not even "." (its
// entries up to the first unreadable sector otherwise); a disc whose primary
// volume descriptor cannot be read is a drive without a readable disc, not
// ready, and so is a drive whose disc was taken out, from the moment a read
// or a search meets it. Only the sectors a call needs are read: a directory
// when it is first listed or looked into, a file's sectors when they are
// read. A drive's sectors come through the drive reader (drive_reader.h),
// each answering for itself.
//
// What DOS cannot say is noted for the runner: every malformed or unreadable
// structure of a directory, named with where it lies (Malformed,
// Unreadable), files of 4 GiB or more (Oversized), the sector of each failed
// read, a missing disc (NoDisc). No memory is sized by a number on the disc:
// sizes are cut to the disc's sectors and a directory is read a chunk at a
// time; a directory whose extent another one has already is a loop, and
// lists nothing.
//
// Once the program is done with the disc (CheckWhole), its path table
// (iso_path_table.h) witnesses the tree: a damaged record can hide a
// directory and all it holds without a fault of its own, but the table
// still names it. Each directory the table names whose first sector no
// directory record of the tree gives is noted (Unreached), and so is a table
// that cannot be read or is malformed (PathTable). The records are those
// the listing met, and beneath the directories it did not list (a walk
// stopped early), those read again by the listing's rules without entries
// made of them, each directory once and only while the table names one not
// met; what lies beneath a directory that cannot be read whole then is not
// judged.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/discs/source/disc_source.h"
#include "platform/discs/source/sector_disc.h"

struct DriveCalls;
struct IsoImage;
struct IsoVolume;

class IsoDisc : public DiscSource, public SectorDisc {
public:
    // The disc of a volume opened; one whose state is not Volume is a drive
    // without a disc, its note saying why.
    explicit IsoDisc(IsoVolume&& volume);
    ~IsoDisc() override;

    // The disc as a source: itself.
    using DiscSource::Sectors;
    const SectorDisc* Sectors() const override { return this; }

    // A drive without a disc holds no sectors: none read, none named.
    std::vector<DiscExtent> Extents(int32_t node) const override;
    uint64_t SectorCount() const override;
    bool ReadSectors(uint32_t lsn, uint32_t count, uint8_t* dst) override;
    std::vector<DiscExtent> VolumeExtents() const override;
    std::vector<std::pair<uint64_t, uint64_t>> UnrescuedRuns() const override;
    const std::vector<DiscReadFailure>& ReadFailures() const override { return readFailures_; }
    std::vector<DiscInputFile> InputFiles() const override;
    // The path table against the tree (see above).
    void CheckWhole() override;
    // Rock Ridge, Joliet and ISO 9660 names (iso_own_names.h).
    DiscOwnNames OwnNames(bool rootOnly) override;

protected:
    void List(int32_t dir) override;
    DiscAnswer ListFailure(int32_t dir, int error) override;
    DiscAnswer ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) override;

private:
    class Lister;    // one directory's records listed (iso_disc.cpp)
    class Witness;   // the path table against the tree (CheckWhole)

    // The drive's disc was found gone: from now on a drive without a disc.
    DiscAnswer Gone();
    // A read of count sectors from lsn of file node failed: its answer.
    DiscAnswer ReadFault(int32_t node, uint32_t lsn, uint32_t count);

    std::unique_ptr<IsoImage> image_;
    std::vector<DiscInputFile> inputs_;
    std::vector<DiscReadFailure> readFailures_;
};

// The disc at path: an ISO 9660 image file or an optical drive's block
// device (any other block device is read as an image). mapfile (empty: none)
// goes with an image file only. nullptr with a one-line reason when it
// cannot be served; a drive without a disc, or a disc whose volume
// descriptor cannot be read, is served as a drive without a disc.
std::unique_ptr<IsoDisc> OpenIsoDisc(const std::string& path, const std::string& mapfile,
                                     std::string* error);
// OpenIsoDisc for the block device at path, its kernel calls through calls
// (a test's fake drive).
std::unique_ptr<IsoDisc> OpenIsoDeviceDisc(const std::string& path, std::shared_ptr<DriveCalls> calls,
                                           std::string* error);
