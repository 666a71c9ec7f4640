// The digests of what the program reads, through OpenSSL's EVP interface.
#include "platform/linux/file_hashes.h"

#include <openssl/evp.h>

namespace {

const EVP_MD* Md(SumAlgorithm a) {
    switch (a) {
    case SumAlgorithm::Md5: return EVP_md5();
    case SumAlgorithm::Sha1: return EVP_sha1();
    case SumAlgorithm::Sha224: return EVP_sha224();
    case SumAlgorithm::Sha256: return EVP_sha256();
    case SumAlgorithm::Sha384: return EVP_sha384();
    case SumAlgorithm::Sha512: return EVP_sha512();
    }
    return nullptr;
}

std::string Hex(const unsigned char* bytes, unsigned count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < count; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned count = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &count) != 1) return std::string();
    return Hex(digest, count);
}

}  // namespace

// One handle's reading of one file: in order so far, and its digests.
struct FileHashes::Stream {
    int32_t node = -1;
    uint32_t size = 0;
    uint32_t next = 0;        // where the next read must start
    bool inOrder = true;
    bool shared = false;
    bool failed = false;
    EVP_MD_CTX* ctx[kSumAlgorithms] = {};

    // hash: false for a file that can never be read whole.
    Stream(const bool want[kSumAlgorithms], bool hash) {
        inOrder = hash;
        for (int a = 0; a < kSumAlgorithms && hash; ++a) {
            if (!want[a]) continue;
            ctx[a] = EVP_MD_CTX_new();
            if (!ctx[a] || EVP_DigestInit_ex(ctx[a], Md((SumAlgorithm)a), nullptr) != 1) inOrder = false;
        }
    }
    ~Stream() {
        for (EVP_MD_CTX* c : ctx) EVP_MD_CTX_free(c);
    }
    void Add(uint32_t pos, const uint8_t* data, uint32_t count) {
        if (!inOrder || count == 0) return;
        if (pos != next || (uint64_t)pos + count > size) {
            inOrder = false;
            return;
        }
        for (EVP_MD_CTX* c : ctx)
            if (c && EVP_DigestUpdate(c, data, count) != 1) inOrder = false;
        next += count;
    }
};

FileHashes::FileHashes(const bool want[kSumAlgorithms]) {
    for (int a = 0; a < kSumAlgorithms; ++a) want_[a] = want[a];
}

FileHashes::~FileHashes() = default;

void FileHashes::Watch(EmuPc& pc) {
    pc.fileWatchers.push_back([this, &pc](const EmuFileEvent& e) { Event(pc, e); });
}

void FileHashes::Event(EmuPc& pc, const EmuFileEvent& e) {
    const std::pair<char, uint16_t> key(e.drive, e.handle);
    FileDigests& file = files_[std::make_pair(e.drive, e.node)];
    switch (e.kind) {
    case EmuFileEvent::Kind::Opened: {
        DiscSource* disc = pc.Disc(e.drive);
        const uint32_t size =
            disc && e.node >= 0 && (size_t)e.node < disc->nodes.size() ? disc->nodes[(size_t)e.node].size : 0;
        // A file of 4 GiB or more is read only as far as DOS sees it: its
        // bytes are not hashed at all.
        bool oversized = false;
        if (size == 0xFFFFFFFFu)
            for (const DiscNote& n : disc->Notes())
                if (n.node == e.node && n.kind == DiscNoteKind::Oversized) oversized = true;
        std::unique_ptr<Stream> s(new Stream(want_, !oversized));
        s->node = e.node;
        s->size = size;
        // Another handle reading the same file now: neither reading counts.
        for (auto& other : open_)
            if (other.first.first == e.drive && other.second->node == e.node) {
                other.second->shared = true;
                s->shared = true;
            }
        open_[key] = std::move(s);
        break;
    }
    case EmuFileEvent::Kind::Read: {
        const auto it = open_.find(key);
        if (it != open_.end()) it->second->Add(e.pos, e.data, e.count);
        if (file.state == FileDigests::State::NotRead && e.count) file.state = FileDigests::State::Partial;
        break;
    }
    case EmuFileEvent::Kind::Failed: {
        const auto it = open_.find(key);
        if (it != open_.end()) it->second->failed = true;
        file = FileDigests();
        file.state = FileDigests::State::Failed;
        break;
    }
    case EmuFileEvent::Kind::Closed: {
        const auto it = open_.find(key);
        if (it == open_.end()) break;
        Stream& s = *it->second;
        if (file.state != FileDigests::State::Failed && file.state != FileDigests::State::Whole) {
            if (s.shared) file.state = FileDigests::State::Shared;
            else if (s.inOrder && !s.failed && s.next == s.size && s.size > 0) {
                FileDigests whole;
                whole.state = FileDigests::State::Whole;
                for (int a = 0; a < kSumAlgorithms; ++a)
                    if (s.ctx[a]) whole.hex[a] = Finish(s.ctx[a]);
                file = whole;
            }
        }
        open_.erase(it);
        break;
    }
    }
}

FileDigests FileHashes::Of(char drive, int32_t node) const {
    const auto it = files_.find(std::make_pair(drive, node));
    return it == files_.end() ? FileDigests() : it->second;
}

std::string FileHashes::EmptyDigest(SumAlgorithm a) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string hex;
    if (ctx && EVP_DigestInit_ex(ctx, Md(a), nullptr) == 1) hex = Finish(ctx);
    EVP_MD_CTX_free(ctx);
    return hex;
}
