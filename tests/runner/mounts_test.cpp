// Mounted optical discs: the mount table read for them, the volume label
// of a fuseiso mount read from the image it serves, and the runner taking
// the mounted discs when none is named.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/disc_run/mounts.h"
#include "platform/linux/outputs/mount_table.h"
#include "tests/runner/runner_support.h"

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

// Every mount with the directory of its file system it shows: a bind mount
// of a subdirectory shows that subdirectory at its mount point.
TEST(RunnerMounts, TheMountTableGivesWhatEachMountShows) {
    const std::vector<MountEntry> m = ParseMountTable(
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "45 28 254:0 /srv/my\\040disc/SUB /mnt/b rw shared:3 - ext4 /dev/vda rw\n"
        "no mount\n");
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ(45u, m[1].id);
    EXPECT_EQ("/srv/my disc/SUB", m[1].root);
    EXPECT_EQ("/mnt/b", m[1].mountPoint);
    EXPECT_EQ(254u, m[1].major);
    struct Case {
        FsPlace inner, outer;
        bool within;
    };
    const Case cases[] = {
        {{true, 1, "/srv/disc/SUB"}, {true, 1, "/srv/disc"}, true},
        {{true, 1, "/srv/disc"}, {true, 1, "/srv/disc"}, true},
        {{true, 1, "/srv/disc2"}, {true, 1, "/srv/disc"}, false},   // a name that only begins alike
        {{true, 1, "/srv"}, {true, 1, "/srv/disc"}, false},
        {{true, 1, "/anything"}, {true, 1, "/"}, true},             // the whole file system under test
        {{true, 2, "/srv/disc/SUB"}, {true, 1, "/srv/disc"}, false},
        {{false, 1, "/srv/disc/SUB"}, {true, 1, "/srv/disc"}, false},
        {{true, 1, "/srv/disc/SUB"}, {false, 1, "/srv/disc"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.within, PlaceWithin(c.inner, c.outer)) << c.inner.path << " in " << c.outer.path;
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

// With no disc named, the runner takes every optical disc of the mount
// table in its order, from D: on, each with the label of the image the
// mount's source names; a mount of another kind is no drive, and a table
// without an optical disc leaves no drive to test.
TEST(RunnerMounts, WithNoDiscNamedEveryMountedOpticalDiscIsADrive) {
    if (system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage is not installed";
    TempDir t;
    WriteFile(t / "first/A.TXT", 10);
    WriteFile(t / "first/SUB/B.TXT", 20);
    WriteFile(t / "second disc/C.TXT", 30);
    WriteFile(t / "second disc/D.TXT", 40);
    WriteFile(t / "second disc/E.TXT", 50);
    WriteFile(t / "plain/F.TXT", 60);
    WriteFile(t / "work/.keep", 0);
    for (const char* label : {"FIRST", "Second one"}) {
        const std::string cmd = "genisoimage -quiet -V '" + std::string(label) + "' -o '" + t / label +
                                ".iso' '" + t / "plain" + "' 2>/dev/null";
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    }
    const std::string root = t.path.string();
    // Blanks in mount points and sources written as the kernel writes them;
    // the devices 0:0 are none, so the labels come from the images named.
    const std::string optical =
        "22 1 0:21 / /proc rw - proc proc rw\n"
        "40 1 0:0 / " + root + "/first ro - iso9660 " + root + "/FIRST.iso ro\n"
        "41 1 0:30 / " + root + "/plain rw shared:4 - tmpfs tmpfs rw\n"
        "42 1 0:0 / " + root + "/second\\040disc ro master:2 - udf " + root + "/Second\\040one.iso ro\n";
    const std::string none =
        "22 1 0:21 / /proc rw - proc proc rw\n"
        "41 1 0:30 / " + root + "/plain rw - tmpfs tmpfs rw\n";
    struct Case {
        std::string name;
        std::string table;
        std::vector<std::string> tail;
        int code;
        std::vector<std::string> reportHas;
    } cases[] = {
        {"the first mounted disc is D:", optical, {"/1"}, 0,
         {"Drive:        D: (CD-ROM)  " + root + "/first\n", "Label:        FIRST\n", "Files:        2\n"}},
        {"the second is E:", optical, {"E:", "/1"}, 0,
         {"Drive:        E: (CD-ROM)  " + root + "/second disc\n", "Label:        Second one\n",
          "Files:        3\n"}},
        {"no optical mount", none, {"/1"}, 1, {"Drive:        none"}},
        {"no mount at all", "", {"/1"}, 1, {"Drive:        none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.mountTable = c.table;
        const Result r = RunKormilan(c.tail, t / "work", options);
        EXPECT_EQ(c.code, r.code) << r.err << r.out;
        for (const std::string& text : c.reportHas)
            EXPECT_NE(std::string::npos, r.out.find(text)) << text << "\n" << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("F.TXT")) << r.out;
    }
}

}  // namespace
