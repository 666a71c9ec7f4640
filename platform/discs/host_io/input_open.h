// The host files a disc is read from (the image or block device the user
// names, a sheet and every file it names, the cue sheet found beside a BIN,
// a Nero image, a mapfile), all opened one way: for reading only, without
// waiting (O_NONBLOCK: a FIFO or a device never holds the open up; O_NOCTTY,
// O_CLOEXEC), the access time left as it was where the host lets us
// (O_NOATIME), then looked at with fstat before a byte is read and refused
// with what it is when it is not what it must be. Only then do its reads
// wait, as any file's do (O_NONBLOCK is cleared).
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "platform/discs/source/sector_disc.h"   // DiscInputFile

// What a file's mode says it is, in words: "a FIFO", "a socket", "a
// character device", "a block device", "a directory", "a symbolic link",
// "a regular file".
std::string FileKindWords(mode_t mode);

// What an input must be.
enum class InputKind : uint8_t {
    File,           // a regular file
    FileOrDevice,   // a regular file or a block device: the disc itself (an image, a drive)
};

// An input opened, or why not. It holds its descriptor until Release
// hands it on, and closes it otherwise.
struct InputOpen {
    int fd = -1;          // open for reading; -1 when it could not be opened, was refused or handed on
    int error = 0;        // the open's errno when it failed; 0 when it opened or was refused
    // When fd is -1, in words after the file's name: "is a FIFO", "is a
    // socket", "is a character device", "is a directory", "is a block
    // device", "is not a regular file", or "cannot be read: <the host's words>".
    std::string why;
    DiscInputFile file;   // the path as opened; device and inode from the descriptor's fstat
    uint64_t bytes = 0;   // a regular file's size when it was opened
    bool device = false;  // a block device

    InputOpen() = default;
    InputOpen(InputOpen&& other) noexcept;
    InputOpen& operator=(InputOpen&& other) noexcept;
    InputOpen(const InputOpen&) = delete;
    InputOpen& operator=(const InputOpen&) = delete;
    ~InputOpen();
    // The descriptor, which the caller then owns (fd is -1 from then on).
    int Release();
};

// Opens path as the user named it (a link to it is followed, as with any
// file a user names).
InputOpen OpenInput(const std::string& path, InputKind kind);
// Opens name relative to the directory open at dir with no symbolic link
// followed in any of its parts (OpenHostPathAt: ELOOP where one stands);
// file.path is name.
InputOpen OpenInputAt(int dir, const std::string& name, InputKind kind);
