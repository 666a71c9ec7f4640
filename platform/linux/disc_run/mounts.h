// Mounted optical discs: the iso9660, udf and fuseiso mounts of the mount
// table, and the volume label of each, read from the primary volume
// descriptor of the device or image behind the mount as the disc shows it
// when it is served as an image or a drive (ReadIsoLabel), or from the label
// the kernel's device manager reports for the device.
#pragma once
#include <string>
#include <vector>

struct OpticalMount {
    std::string mountPoint;
    std::string fsType;     // "iso9660", "udf", "fuse.fuseiso"
    std::string source;     // the mount source (a device, or "fuseiso")
    unsigned major = 0, minor = 0;
};

// The optical mounts of a /proc/PID/mountinfo text, in its order (the order
// they were mounted), mount points and sources unescaped.
std::vector<OpticalMount> ParseOpticalMounts(const std::string& mountinfo);
// Those of the mount table, /proc/self/mountinfo; none when it cannot be
// read. For the tests, the environment's KORMILAN_MOUNTINFO names a file
// read in its place, so that a test states every mount the runner sees and
// nothing the machine has mounted counts.
std::vector<OpticalMount> OpticalMounts();
// The mount whose mount point is dir (a real path), nullptr when none.
const OpticalMount* MountAt(const std::vector<OpticalMount>& mounts, const std::string& dir);

// The image file behind a fuseiso mount point: from the mount list fuseiso
// keeps in the user's home, else from the command line of the fuseiso
// process serving it; empty when not found.
std::string FuseisoImage(const std::string& mountPoint);
// The volume label of a mount, in its own case, empty when none can be found.
std::string MountLabel(const OpticalMount& mount);
