// Mounted optical discs: the mount table read for them, and the volume label
// of a fuseiso mount read from the image it serves.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/mounts.h"

namespace fs = std::filesystem;

namespace {

TEST(RunnerMounts, OpticalMountsInMountOrderWithEscapesUndone) {
    const std::string table =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 11:0 / /media/cdrom0 ro,nosuid,nodev - iso9660 /dev/sr0 ro,norock\n"
        "41 28 7:3 / /mnt/my\\040disc ro shared:9 master:2 - udf /dev/loop3 ro\n"
        "42 28 0:41 / /home/u/iso rw,nosuid - fuse.fuseiso fuseiso rw,user_id=0\n"
        "43 28 0:42 / /home/u/other rw,nosuid - fuse.sshfs host:/x rw\n"
        "44 28 0:43 / /tmp/tabbed\\011name rw - tmpfs tmpfs rw\n"
        "broken line\n";
    const std::vector<OpticalMount> m = ParseOpticalMounts(table);
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ("/media/cdrom0", m[0].mountPoint);
    EXPECT_EQ("iso9660", m[0].fsType);
    EXPECT_EQ("/dev/sr0", m[0].source);
    EXPECT_EQ(11u, m[0].major);
    EXPECT_EQ("/mnt/my disc", m[1].mountPoint);   // optional fields before the dash
    EXPECT_EQ("udf", m[1].fsType);
    EXPECT_EQ(3u, m[1].minor);
    EXPECT_EQ("fuse.fuseiso", m[2].fsType);
    EXPECT_EQ(&m[1], MountAt(m, "/mnt/my disc"));
    EXPECT_EQ(nullptr, MountAt(m, "/mnt"));
}

struct IsoImage : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/kormilan-iso-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
        fs::create_directories(dir + "/tree/SUB");
        std::ofstream(dir + "/tree/A.TXT") << "a";
    }
    void TearDown() override { fs::remove_all(dir); }
    // An image made by genisoimage with an El Torito-less descriptor set.
    std::string Make(const std::string& label) {
        const std::string image = dir + "/disc.iso";
        const std::string cmd = "genisoimage -quiet -V '" + label + "' -o '" + image + "' '" +
                                dir + "/tree' 2>/dev/null";
        if (system(cmd.c_str()) != 0) return std::string();
        return image;
    }
};

// fuseiso's own list of its mounts names the image behind a mount point; the
// label is the image's as a drive shows it: cut to 11 characters, trailing
// blanks dropped, its case kept.
TEST_F(IsoImage, FuseisoMountsLabelFromTheImageItServes) {
    const std::string image = Make("Fused Disc Label");
    if (image.empty()) GTEST_SKIP() << "genisoimage is not installed";
    fs::create_directories(dir + "/home");
    fs::create_directories(dir + "/mnt point");
    std::ofstream(dir + "/home/.mtab.fuseiso")
        << image << " " << dir << "/mnt\\040point fuseiso defaults 0 0\n";
    setenv("HOME", (dir + "/home").c_str(), 1);
    OpticalMount m;
    m.mountPoint = fs::canonical(dir + "/mnt point").string();
    m.fsType = "fuse.fuseiso";
    m.source = "fuseiso";
    EXPECT_EQ(image, FuseisoImage(m.mountPoint));
    EXPECT_EQ("Fused Disc", MountLabel(m));
    m.mountPoint = dir + "/elsewhere";
    EXPECT_EQ("", MountLabel(m));
}

}  // namespace
