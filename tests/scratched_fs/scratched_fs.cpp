// kormilan_scratched_fs: a FUSE file system (libfuse3) that serves a small
// fixed tree answering as a kernel mount of a scratched disc answers, beside
// good files and directories that must not suffer for it:
//
//   /README.TXT, /SETUP.EXE (large enough for the read-speed test),
//   /GAMES/PLAY.EXE, /GAMES/INTRO.DAT, /GAMES/SAVE/SLOT1.DAT, SLOT2.DAT (empty)
//   /GAMES/LEVELS     a directory whose getattr fails with EIO; GAMES lists it
//                     with an unknown type, as isofs lists every entry
//   /GAMES/MAPS       the same, listed as a directory
//   /DATA/BADSTAT.BIN a file whose getattr fails with EIO, listed as a file
//   /DATA/LOCKED.BIN  a file whose open fails with EIO
//   /DATA/TORN.BIN    a file whose reads fail with EIO from byte 2048 on (a
//                     read that starts before it is cut short there)
//   /DATA/GOOD.DAT
//   /DATA/BROKEN      a directory whose first readdir fails with EIO
//   /MUSIC            a directory whose readdir breaks off with EIO after
//                     ".", "..", TRACK05.WAV, TRACK01.WAV and TRACK03.WAV;
//                     TRACK02.WAV, TRACK04.WAV and TRACK06.WAV are never listed
//
// Attributes and entries are never cached (every lookup and getattr reaches
// it) and files are opened for direct I/O (every read does), so what the
// kernel asks is what the program did. Each getattr, open and read of an
// entry that reaches it is written as a line to the access log: "getattr
// PATH" and "open PATH" (also when they fail), "read PATH OFFSET COUNT" (the
// bytes given, or -1 when it failed).
//
//   kormilan_scratched_fs [--access-log FILE] [--ready-fd N] MOUNTPOINT
//
// It runs in the foreground until SIGTERM, SIGINT or SIGHUP and then
// unmounts; once mounted it writes one byte to fd N and closes it, so that a
// test knows the tree is there. Exit status 2 when it cannot mount.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum class Damage {
    None,
    Stat,       // getattr fails with EIO (so do the lookups that need it)
    Open,       // open fails with EIO
    Read,       // reads fail with EIO from kGoodBytes on
    List,       // the first readdir fails with EIO
    ListCut,    // readdir fails with EIO after kListedBeforeCut entries
};

struct Entry {
    const char* path;
    bool dir;
    unsigned size;
    Damage damage;
    bool listedUntyped;   // its directory lists it with an unknown type
};

// In the order the directories list them: not sorted, as readdir is not.
const Entry kTree[] = {
    {"/", true, 0, Damage::None, false},
    {"/SETUP.EXE", false, 600000, Damage::None, false},
    {"/README.TXT", false, 1500, Damage::None, false},
    {"/GAMES", true, 0, Damage::None, false},
    {"/GAMES/PLAY.EXE", false, 5000, Damage::None, false},
    {"/GAMES/LEVELS", true, 0, Damage::Stat, true},
    {"/GAMES/SAVE", true, 0, Damage::None, false},
    {"/GAMES/SAVE/SLOT1.DAT", false, 700, Damage::None, false},
    {"/GAMES/SAVE/SLOT2.DAT", false, 0, Damage::None, false},
    {"/GAMES/MAPS", true, 0, Damage::Stat, false},
    {"/GAMES/INTRO.DAT", false, 4096, Damage::None, false},
    {"/DATA", true, 0, Damage::None, false},
    {"/DATA/TORN.BIN", false, 20000, Damage::Read, false},
    {"/DATA/BADSTAT.BIN", false, 3000, Damage::Stat, false},
    {"/DATA/GOOD.DAT", false, 3000, Damage::None, false},
    {"/DATA/LOCKED.BIN", false, 2500, Damage::Open, false},
    {"/DATA/BROKEN", true, 0, Damage::List, false},
    {"/DATA/BROKEN/LOST.TXT", false, 100, Damage::None, false},
    {"/MUSIC", true, 0, Damage::ListCut, false},
    {"/MUSIC/TRACK05.WAV", false, 9000, Damage::None, false},
    {"/MUSIC/TRACK01.WAV", false, 9001, Damage::None, false},
    {"/MUSIC/TRACK03.WAV", false, 9002, Damage::None, false},
    {"/MUSIC/TRACK02.WAV", false, 9003, Damage::None, false},
    {"/MUSIC/TRACK04.WAV", false, 9004, Damage::None, false},
    {"/MUSIC/TRACK06.WAV", false, 9005, Damage::None, false},
};

const unsigned kGoodBytes = 2048;          // of a file with Damage::Read
const off_t kListedBeforeCut = 5;          // ".", ".." and three entries
const time_t kTime = 946728000;            // 2000-01-01 12:00 UTC

FILE* accessLog = nullptr;

const Entry* Find(const char* path) {
    for (const Entry& e : kTree)
        if (!strcmp(e.path, path)) return &e;
    return nullptr;
}

// The entry's parent directory ("/" for the root's entries).
std::string ParentOf(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == path ? std::string("/") : std::string(path, (size_t)(slash - path));
}

// "getattr PATH" or "open PATH".
void LogCall(const char* call, const char* path) {
    if (!accessLog) return;
    fprintf(accessLog, "%s %s\n", call, path);
    fflush(accessLog);
}

void LogRead(const char* path, off_t offset, long long count) {
    if (!accessLog) return;
    fprintf(accessLog, "read %s %lld %lld\n", path, (long long)offset, count);
    fflush(accessLog);
}

void StatOf(const Entry& e, struct stat* st) {
    memset(st, 0, sizeof *st);
    st->st_mode = e.dir ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    st->st_nlink = e.dir ? 2 : 1;
    st->st_size = e.dir ? 2048 : e.size;
    st->st_mtime = st->st_atime = st->st_ctime = kTime;
}

// The byte at offset of a file: its own pattern, so that a byte read from
// the wrong file or place would show.
char ByteAt(const Entry& e, off_t offset) {
    return (char)((offset * 7 + (off_t)strlen(e.path) * 31 + (offset >> 11)) & 0xFF);
}

void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    cfg->direct_io = 1;
    cfg->use_ino = 0;
    // Plain readdir: the listing's types are the ones given here.
    conn->want &= ~FUSE_CAP_READDIRPLUS;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
    const Entry* e = Find(path);
    if (!e) return -ENOENT;
    LogCall("getattr", path);
    if (e->damage == Damage::Stat) return -EIO;
    StatOf(*e, st);
    return 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
    const Entry* e = Find(path);
    if (!e) return -ENOENT;
    LogCall("open", path);
    if (e->dir) return -EISDIR;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (e->damage == Damage::Open || e->damage == Damage::Stat) return -EIO;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info*) {
    const Entry* e = Find(path);
    if (!e || e->dir) return -EIO;
    off_t end = e->size;
    if (e->damage == Damage::Read) {
        if (offset >= (off_t)kGoodBytes) {
            LogRead(path, offset, -1);
            return -EIO;
        }
        end = kGoodBytes;   // cut short where the damage starts
    }
    size_t count = offset >= end ? 0 : (size_t)(end - offset);
    if (count > size) count = size;
    for (size_t i = 0; i < count; ++i) buf[i] = ByteAt(*e, offset + (off_t)i);
    LogRead(path, offset, (long long)count);
    return (int)count;
}

int OpenDir(const char* path, struct fuse_file_info*) {
    const Entry* e = Find(path);
    if (!e) return -ENOENT;
    if (!e->dir) return -ENOTDIR;
    return e->damage == Damage::Stat ? -EIO : 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
            struct fuse_file_info*, enum fuse_readdir_flags) {
    const Entry* dir = Find(path);
    if (!dir || !dir->dir) return -ENOTDIR;
    if (dir->damage == Damage::List) return -EIO;
    struct Listed { std::string name; struct stat st; };
    std::vector<Listed> all;
    struct stat st;
    StatOf(*dir, &st);
    all.push_back({".", st});
    all.push_back({"..", st});
    for (const Entry& e : kTree) {
        if (!strcmp(e.path, "/") || ParentOf(e.path) != path) continue;
        StatOf(e, &st);
        if (e.listedUntyped) st.st_mode = 0;   // DT_UNKNOWN
        all.push_back({strrchr(e.path, '/') + 1, st});
    }
    off_t end = (off_t)all.size();
    if (dir->damage == Damage::ListCut) {
        if (offset >= kListedBeforeCut) return -EIO;
        end = kListedBeforeCut;
    }
    // Each entry's offset is the place of the next one.
    for (off_t i = offset; i < end; ++i)
        if (fill(buf, all[(size_t)i].name.c_str(), &all[(size_t)i].st, i + 1,
                 (enum fuse_fill_dir_flags)0))
            break;
    return 0;
}

int Usage(const char* self) {
    fprintf(stderr, "usage: %s [--access-log FILE] [--ready-fd N] MOUNTPOINT\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* logPath = nullptr;
    const char* mountPoint = nullptr;
    int readyFd = -1;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--access-log") && i + 1 < argc) logPath = argv[++i];
        else if (!strcmp(argv[i], "--ready-fd") && i + 1 < argc) readyFd = atoi(argv[++i]);
        else if (argv[i][0] != '-' && !mountPoint) mountPoint = argv[i];
        else return Usage(argv[0]);
    }
    if (!mountPoint) return Usage(argv[0]);
    if (logPath && !(accessLog = fopen(logPath, "w"))) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], logPath, strerror(errno));
        return 2;
    }

    struct fuse_operations ops;
    memset(&ops, 0, sizeof ops);
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.open = Open;
    ops.read = Read;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;

    struct fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, argv[0]);
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "ro,fsname=scratched,subtype=kormilan");
    struct fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    fuse_opt_free_args(&args);
    if (!fs) return 2;
    if (fuse_mount(fs, mountPoint) != 0) {
        fuse_destroy(fs);
        return 2;
    }
    struct fuse_session* session = fuse_get_session(fs);
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (readyFd >= 0) {
            if (write(readyFd, "m", 1) != 1) perror("ready");
            close(readyFd);
        }
        status = fuse_loop(fs) == 0 ? 0 : 1;
        fuse_remove_signal_handlers(session);
    }
    fuse_unmount(fs);
    fuse_destroy(fs);
    if (accessLog) fclose(accessLog);
    return status;
}
