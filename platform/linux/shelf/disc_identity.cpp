// Which disc a report is of (see disc_identity.h).
#include "platform/linux/shelf/disc_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "platform/discs/host_io/host_read.h"
#include "platform/discs/host_io/input_open.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/linux/outputs/host_paths.h"

std::string Sha256Hex(const void* bytes, size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes, count, digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

DiscIdentity IdentityOf(const std::vector<DiscInputFile>& files) {
    DiscIdentity id;
    std::string keyed;
    for (const DiscInputFile& f : files) {
        InputOpen in = OpenInput(f.path, InputKind::FileOrDevice);
        if (in.fd < 0) continue;
        if (in.device) return DiscIdentity();   // a drive: what it holds is no file's
        struct stat st;
        if (fstat(in.fd, &st) != 0) continue;
        std::string head(65536, '\0');
        const size_t have = PreadFull(in.fd, head.data(), head.size(), 0);
        FileIdentity fi;
        fi.name = BaseName(f.path);
        fi.size = (uint64_t)st.st_size;
        fi.modifiedNs = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        fi.headSha256 = Sha256Hex(head.data(), have);
        keyed += std::to_string(fi.size) + " " + fi.headSha256 + "\n";
        id.files.push_back(fi);
    }
    if (!id.files.empty()) id.key = Sha256Hex(keyed.data(), keyed.size());
    return id;
}

std::string FileNamePart(const std::string& text) {
    std::string name = text;
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            c = '_';
    return name;
}

std::string ReportNameOf(const std::string& path) {
    std::string name = FileNamePart(BaseName(WithoutEndSlashes(path)));
    if (name.empty() || name == "." || name == "..") name = "disc";
    const std::string real = RealPath(path).empty() ? path : RealPath(path);
    return name + "-" + Sha256Hex(real.data(), real.size()).substr(0, 8);
}
