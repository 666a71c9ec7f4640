// Which disc a report is of, told without the host's paths or the run's
// time: each host file the disc is read from (an image, the files its sheet
// names), by its size, its modification time and a digest of its first
// 64 KiB; and a key of the sizes and digests alone, the same for a copy of
// the image on any machine. The name of a disc's reports comes from its path.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/discs/source/sector_disc.h"

struct FileIdentity {
    std::string name;         // the file's name, without its directory
    uint64_t size = 0;
    int64_t modifiedNs = 0;   // nanoseconds since 1970
    std::string headSha256;   // of its first 64 KiB
    bool operator==(const FileIdentity& o) const {
        return name == o.name && size == o.size && modifiedNs == o.modifiedNs && headSha256 == o.headSha256;
    }
};

struct DiscIdentity {
    std::vector<FileIdentity> files;   // empty: a tree or a drive, which has none
    std::string key;                   // hex; empty when files is
};

// The identity of a disc read from these files; a block device (a drive,
// whose disc may change) has none.
DiscIdentity IdentityOf(const std::vector<DiscInputFile>& files);
// A report's name for the disc at path: the path's last part (letters,
// digits, '.', '-' and '_' kept, anything else '_') and 8 hex digits of a
// digest of its real path, so that game.iso of two directories get two.
std::string ReportNameOf(const std::string& path);
// Text made a part of a file name: letters, digits, '.', '-' and '_' kept,
// anything else '_'.
std::string FileNamePart(const std::string& text);
// SHA-256 of bytes, in hex.
std::string Sha256Hex(const void* bytes, size_t count);
