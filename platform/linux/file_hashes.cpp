// The digests of what the program reads, through OpenSSL's EVP interface.
#include "platform/linux/file_hashes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

namespace {

const EVP_MD* Md(SumAlgorithm a) {
    switch (a) {
    case SumAlgorithm::Md5: return EVP_md5();
    case SumAlgorithm::Sha1: return EVP_sha1();
    case SumAlgorithm::Sha224: return EVP_sha224();
    case SumAlgorithm::Sha256: return EVP_sha256();
    case SumAlgorithm::Sha384: return EVP_sha384();
    case SumAlgorithm::Sha512: return EVP_sha512();
    default: return IsBlake2b(a) ? EVP_blake2b512() : nullptr;
    }
}

// Whether OpenSSL's BLAKE2b takes its length as a parameter ("size").
bool Blake2bLengthSettable() {
    static const bool settable = [] {
        bool found = false;
        EVP_MD* md = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
        if (!md) return false;
        for (const OSSL_PARAM* p = EVP_MD_settable_ctx_params(md); p && p->key; ++p)
            found |= strcmp(p->key, OSSL_DIGEST_PARAM_SIZE) == 0;
        EVP_MD_free(md);
        return found;
    }();
    return settable;
}

// Starts ctx on a; a BLAKE2b of another length than 512 bits with it as
// its parameter.
bool Init(EVP_MD_CTX* ctx, SumAlgorithm a) {
    if (!IsBlake2b(a) || a == kBlake2b512) return EVP_DigestInit_ex(ctx, Md(a), nullptr) == 1;
    if (!Blake2bLengthSettable()) return false;
    size_t bytes = Blake2bBits(a) / 8;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_DIGEST_PARAM_SIZE, &bytes), OSSL_PARAM_END};
    return EVP_DigestInit_ex2(ctx, Md(a), params) == 1;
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

// The digest, "" when it fails or is not of a's length.
std::string Finish(EVP_MD_CTX* ctx, SumAlgorithm a) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned count = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &count) != 1 || count * 2 != SumDigestHexLength(a)) return std::string();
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
            if (!ctx[a] || !Init(ctx[a], (SumAlgorithm)a)) inOrder = false;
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
    for (int a = 0; a < kSumAlgorithms; ++a) {
        want_[a] = false;
        if (want[a]) Want((SumAlgorithm)a);
    }
}

void FileHashes::Want(SumAlgorithm a) {
    std::string why;
    if (SumAlgorithmComputable(a, &why)) want_[(int)a] = true;
}

FileHashes::~FileHashes() = default;

bool SumAlgorithmComputable(SumAlgorithm a, std::string* why) {
    if (!IsBlake2b(a) || a == kBlake2b512 || Blake2bLengthSettable()) return true;
    *why = std::string("this runner's OpenSSL (") + OpenSSL_version(OPENSSL_VERSION_STRING) +
           ") computes BLAKE2b at 512 bits only, not " + SumAlgorithmName(a);
    return false;
}

const std::string& FileDigests::Hex(SumAlgorithm a) const {
    static const std::string kNone;
    for (const auto& d : hex)
        if (d.first == a) return d.second;
    return kNone;
}

void FileHashes::Watch(EmuPc& pc, std::function<void(char drive)> firstOpen) {
    firstOpen_ = std::move(firstOpen);
    pc.fileWatchers.push_back([this, &pc](const EmuFileEvent& e) { Event(pc, e); });
}

void FileHashes::Event(EmuPc& pc, const EmuFileEvent& e) {
    const std::pair<char, uint16_t> key(e.drive, e.handle);
    if (e.kind == EmuFileEvent::Kind::Opened && e.drive >= 'A' && e.drive <= 'Z' && !opened_[e.drive - 'A']) {
        opened_[e.drive - 'A'] = true;
        if (firstOpen_) firstOpen_(e.drive);
    }
    FileDigests& file = files_[std::make_pair(e.drive, e.node)];
    switch (e.kind) {
    case EmuFileEvent::Kind::Opened: {
        DiscSource* disc = pc.Disc(e.drive);
        const uint32_t size =
            disc && e.node >= 0 && (size_t)e.node < disc->Nodes().size() ? disc->Nodes()[(size_t)e.node].size : 0;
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
                    if (s.ctx[a]) whole.hex.emplace_back((SumAlgorithm)a, Finish(s.ctx[a], (SumAlgorithm)a));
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
    if (ctx && Init(ctx, a)) hex = Finish(ctx, a);
    EVP_MD_CTX_free(ctx);
    return hex;
}
