// The host files a disc is read from: each opened without waiting and
// refused for what it is when it is no regular file (a FIFO, a socket, a
// device, a directory), its reads waiting once it is known; and every kind
// of disc naming the files it opened, by path, device and inode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/discs/host_io/input_open.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "tests/nrg_image_maker.h"
#include "tests/raw_sector_maker.h"
#include "tests/scratch_dir.h"
#include "tests/test_support.h"

namespace {

// An AF_UNIX socket bound at path; false when none can be.
bool BindSocket(const std::string& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        close(s);
        return false;
    }
    path.copy(a.sun_path, path.size());
    const bool bound = bind(s, (const sockaddr*)&a, sizeof a) == 0;
    close(s);   // the socket file stays
    return bound;
}

DiscInputFile Identity(const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return DiscInputFile{path, (uint64_t)st.st_dev, (uint64_t)st.st_ino};
}

void ExpectSameFiles(const std::vector<DiscInputFile>& want, const std::vector<DiscInputFile>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].path);
        EXPECT_EQ(want[i].path, got[i].path);
        EXPECT_EQ(want[i].device, got[i].device);
        EXPECT_EQ(want[i].inode, got[i].inode);
    }
}

// What each kind of host file opens as, named by the user (a link to it
// followed) and beside a sheet (no link followed). None of the opens may
// wait: a FIFO with no writer is among them.
TEST(DiscInputs, OnlyARegularFileOpensAndAnythingElseIsNamedForWhatItIs) {
    const ScratchDir dir("kormilan-inputs");
    ASSERT_FALSE(dir.path.empty());
    PutHostFile(dir / "plain.bin", std::string(5000, 'x'));
    ASSERT_EQ(0, mkfifo((dir / "pipe").c_str(), 0600));
    ASSERT_TRUE(BindSocket(dir / "sock"));
    ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0700));
    ASSERT_EQ(0, symlink("plain.bin", (dir / "link.bin").c_str()));
    ASSERT_EQ(0, symlink("pipe", (dir / "link.pipe").c_str()));
    struct Case {
        const char* name;
        std::string path;   // relative to the scratch directory, or absolute
        const char* named;  // what OpenInput says; "" when it opens
        const char* beside; // what OpenInputAt says; "" when it opens
    };
    const std::vector<Case> cases = {
        {"a regular file", "plain.bin", "", ""},
        {"a FIFO", "pipe", "is a FIFO", "is a FIFO"},
        {"a socket", "sock", "is a socket", "is a socket"},
        {"a directory", "sub", "is a directory", "is a directory"},
        {"a character device", "/dev/null", "is a character device", "is a character device"},
        {"a link to a file", "link.bin", "", "cannot be read: Too many levels of symbolic links"},
        {"a link to a FIFO", "link.pipe", "is a FIFO", "cannot be read: Too many levels of symbolic links"},
        {"nothing", "none", "cannot be read: No such file or directory",
         "cannot be read: No such file or directory"},
    };
    const int at = open(dir.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = c.path[0] == '/' ? c.path : dir / c.path;
        InputOpen named = OpenInput(full, InputKind::File);
        InputOpen beside = OpenInputAt(at, c.path, InputKind::File);
        for (const auto& opened : {std::make_pair(&named, c.named), std::make_pair(&beside, c.beside)}) {
            const InputOpen& in = *opened.first;
            if (*opened.second) {
                EXPECT_EQ(-1, in.fd);
                EXPECT_EQ(opened.second, in.why);
                continue;
            }
            ASSERT_GE(in.fd, 0) << in.why;
            // Its reads wait now, as any file's do.
            EXPECT_EQ(0, fcntl(in.fd, F_GETFL) & O_NONBLOCK);
            EXPECT_EQ(FD_CLOEXEC, fcntl(in.fd, F_GETFD) & FD_CLOEXEC);
            EXPECT_EQ(5000u, in.bytes);
            const DiscInputFile real = Identity(dir / "plain.bin");
            EXPECT_EQ(real.device, in.file.device);
            EXPECT_EQ(real.inode, in.file.inode);
        }
        if (named.fd >= 0) EXPECT_EQ(full, named.file.path);
        if (beside.fd >= 0) EXPECT_EQ(c.path, beside.file.path);
    }
    close(at);
}

// The disc itself may be a block device, an optical drive; nothing else
// the disc is read from may.
TEST(DiscInputs, OnlyTheDiscItselfMayBeABlockDevice) {
    std::string device;
    for (const char* p : {"/dev/loop0", "/dev/sr0", "/dev/ram0"}) {
        struct stat st;
        if (stat(p, &st) == 0 && S_ISBLK(st.st_mode) && access(p, R_OK) == 0) {
            device = p;
            break;
        }
    }
    if (device.empty()) GTEST_SKIP() << "no block device here that can be read";
    InputOpen disc = OpenInput(device, InputKind::FileOrDevice);
    EXPECT_GE(disc.fd, 0) << disc.why;
    EXPECT_TRUE(disc.device);
    InputOpen part = OpenInput(device, InputKind::File);
    EXPECT_EQ(-1, part.fd);
    EXPECT_EQ("is a block device", part.why);
}

// A file that is not the reader's own opens too: the access time is left
// alone only where the host lets the reader (O_NOATIME is the owner's).
TEST(DiscInputs, AFileNotTheReadersOwnOpens) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of another owner is made as root";
    const ScratchDir dir("kormilan-inputs");
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0755));
    PutHostFile(dir / "root.bin", "owned by root");
    ASSERT_EQ(0, chmod((dir / "root.bin").c_str(), 0644));
    const std::string path = dir / "root.bin";
    const std::vector<std::string> lines = LinesAsNobody([&] {
        InputOpen in = OpenInput(path, InputKind::File);
        return std::vector<std::string>{in.fd >= 0 ? "opened" : in.why};
    });
    EXPECT_EQ(std::vector<std::string>{"opened"}, lines);
}

// Every kind of disc names the host files it opened, each once, the disc
// itself first; a cue beside a BIN that is no regular file is none of them.
TEST(DiscInputs, EveryKindOfDiscNamesTheFilesItReads) {
    const ScratchDir dir("kormilan-inputs");
    ASSERT_FALSE(dir.path.empty());
    PutHostFile(dir / "tree/README.TXT", "read me");
    ASSERT_EQ(0, system(("genisoimage -quiet -V INPUTS -o '" + dir / "disc.iso" + "' '" + dir / "tree" + "'").c_str()));
    FILE* f = fopen((dir / "disc.iso").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::string iso;
    for (int c; (c = getc(f)) != EOF;) iso += (char)c;
    fclose(f);
    const std::string raw = RawImageOf(iso, RawMode::Mode1);
    const std::string rawCue = " BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    PutHostFile(dir / "cue/game.bin", raw);
    PutHostFile(dir / "cue/game.cue", "FILE \"bins/../game.bin\"" + rawCue);
    PutHostFile(dir / "cue/bins/.keep", "");
    PutHostFile(dir / "toc/disc.iso", iso);
    PutHostFile(dir / "toc/sub/song.raw", std::string(2352 * 75, '\0'));
    PutHostFile(dir / "toc/game.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"disc.iso\"\nTRACK AUDIO\nFILE \"sub/song.raw\" 0\n");
    PutHostFile(dir / "beside/Game.bin", raw);
    PutHostFile(dir / "beside/Game.cue", "FILE \"Game.bin\"" + rawCue);
    PutHostFile(dir / "fifo/alone.bin", raw);
    ASSERT_EQ(0, mkfifo((dir / "fifo/alone.cue").c_str(), 0600));
    NrgTrackPlan track;
    track.mode = kNrgRaw1;
    track.data = raw;
    PutHostFile(dir / "game.nrg", MakeNrgImage({NrgForm::DiscAtOnce, {track}}).bytes);
    PutHostFile(dir / "disc.map", "0 +\n0 " + std::to_string(iso.size()) + " +\n");
    struct Case {
        const char* name;
        std::string open, mapfile;
        std::vector<std::string> files;   // as opened, in order
    };
    const std::vector<Case> cases = {
        {"a plain ISO", dir / "disc.iso", "", {dir / "disc.iso"}},
        {"an ISO and its mapfile", dir / "disc.iso", dir / "disc.map", {dir / "disc.iso", dir / "disc.map"}},
        {"a cue sheet and its BIN", dir / "cue/game.cue", "", {dir / "cue/game.cue", dir / "cue/bins/../game.bin"}},
        {"a toc and its files", dir / "toc/game.toc", "",
         {dir / "toc/game.toc", dir / "toc/disc.iso", dir / "toc/sub/song.raw"}},
        {"a BIN read through the cue beside it", dir / "beside/Game.bin", "",
         {dir / "beside/Game.bin", dir / "beside/Game.cue"}},
        {"a BIN whose cue beside it is a FIFO: the BIN alone", dir / "fifo/alone.bin", "", {dir / "fifo/alone.bin"}},
        {"a Nero image", dir / "game.nrg", "", {dir / "game.nrg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::unique_ptr<IsoDisc> disc = OpenIsoDisc(c.open, c.mapfile, &error);
        ASSERT_NE(nullptr, disc) << error;
        EXPECT_TRUE(disc->Ready());
        EXPECT_EQ("INPUTS", disc->VolumeLabel());
        std::vector<DiscInputFile> want;
        for (const std::string& p : c.files) want.push_back(Identity(p));
        ExpectSameFiles(want, disc->InputFiles());
    }
}

}  // namespace
