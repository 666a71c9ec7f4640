// The digests of what the program reads, through OpenSSL's EVP interface.
#include "platform/linux/checksums/file_hashes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

#include <algorithm>
#include <atomic>

namespace {

const EVP_MD* Legacy(int a) {
    switch ((SumAlgorithm)a) {
    case SumAlgorithm::Md5: return EVP_md5();
    case SumAlgorithm::Sha1: return EVP_sha1();
    case SumAlgorithm::Sha224: return EVP_sha224();
    case SumAlgorithm::Sha256: return EVP_sha256();
    case SumAlgorithm::Sha384: return EVP_sha384();
    case SumAlgorithm::Sha512: return EVP_sha512();
    default: return EVP_blake2b512();
    }
}

// Each algorithm's implementation, fetched once for the run: an init with
// it looks nothing up, where one with EVP_sha256() and the like fetches it
// again every time, under a lock of OpenSSL's that the workers would share.
// One that cannot be fetched is the legacy handle.
const EVP_MD* Md(SumAlgorithm a) {
    static const EVP_MD* const* const kFetched = [] {
        static const char* const kNames[kSumShaAlgorithms + 1] = {"MD5",    "SHA1",   "SHA224",     "SHA256",
                                                                  "SHA384", "SHA512", "BLAKE2B-512"};
        static const EVP_MD* fetched[kSumShaAlgorithms + 1];
        for (int i = 0; i <= kSumShaAlgorithms; ++i) {
            fetched[i] = EVP_MD_fetch(nullptr, kNames[i], nullptr);
            if (!fetched[i]) fetched[i] = Legacy(i);
        }
        return fetched;
    }();
    return kFetched[IsBlake2b(a) ? kSumShaAlgorithms : (int)a];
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

// One algorithm's digest of one reading, made on a worker: its context
// is made there at the first bytes and let go there at the end.
class DigestSink : public HashSink {
public:
    explicit DigestSink(SumAlgorithm a) : algorithm(a) {}
    ~DigestSink() override { EVP_MD_CTX_free(ctx_); }
    void Take(const uint8_t* data, size_t count) override {
        if (!started_) {
            started_ = true;
            ctx_ = EVP_MD_CTX_new();
            ok = ctx_ && Init(ctx_, algorithm);
        }
        if (ok && EVP_DigestUpdate(ctx_, data, count) != 1) ok = false;
    }
    // The digest's bytes, kept as they are: the hex is made on the reading thread.
    void End() override {
        final_ = ok && EVP_DigestFinal_ex(ctx_, digest_, &length_) == 1;
        EVP_MD_CTX_free(ctx_);
        ctx_ = nullptr;
        done_.store(true, std::memory_order_release);
    }
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Once Done: the digest, "" when it failed or is not of the algorithm's length.
    std::string HexDigest() const {
        return final_ && length_ * 2 == SumDigestHexLength(algorithm) ? Hex(digest_, length_) : std::string();
    }

    const SumAlgorithm algorithm;
    bool ok = true;   // started, and every update taken

private:
    bool started_ = false;
    EVP_MD_CTX* ctx_ = nullptr;
    bool final_ = false;
    unsigned char digest_[EVP_MAX_MD_SIZE];
    unsigned length_ = 0;
    std::atomic<bool> done_{false};
};

}  // namespace

// One handle's reading of one file: in order so far, and its digests.
struct FileHashes::Stream {
    int32_t node = -1;
    uint32_t size = 0;
    uint32_t next = 0;        // where the next read must start
    bool inOrder = true;
    bool shared = false;
    bool failed = false;
    std::vector<std::shared_ptr<HashSink>> sinks;   // DigestSinks, in the algorithms' order

    // hash: false for a file that can never be read whole.
    Stream(const bool want[kSumAlgorithms], bool hash) {
        inOrder = hash;
        for (int a = 0; a < kSumAlgorithms && hash; ++a)
            if (want[a]) sinks.push_back(std::make_shared<DigestSink>((SumAlgorithm)a));
    }
    void Add(HashWorkers& workers, uint32_t pos, const uint8_t* data, uint32_t count) {
        if (!inOrder || count == 0) return;
        if (pos != next || (uint64_t)pos + count > size) {
            inOrder = false;
            return;
        }
        workers.Give(sinks.data(), sinks.size(), data, count);
        next += count;
    }
};

FileHashes::FileHashes(const bool want[kSumAlgorithms], HashWorkers* workers)
    : own_(workers ? nullptr : new HashWorkers), workers_(workers ? *workers : *own_) {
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
        if (it != open_.end()) it->second->Add(workers_, e.pos, e.data, e.count);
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
                // Whole: its digests come once the workers have made them.
                file = FileDigests();
                file.state = FileDigests::State::Whole;
                for (const auto& sink : s.sinks) workers_.End(sink);
                finishing_.push_back(Finishing{std::make_pair(e.drive, e.node), std::move(s.sinks)});
            }
        }
        open_.erase(it);
        Collect(false);
        break;
    }
    }
}

void FileHashes::Collect(bool all) const {
    if (all && !finishing_.empty()) workers_.Drain();
    size_t kept = 0;
    for (size_t i = 0; i < finishing_.size(); ++i) {
        Finishing& f = finishing_[i];
        bool done = true;
        for (const auto& sink : f.sinks) done &= static_cast<const DigestSink&>(*sink).Done();
        if (!done) {
            if (kept != i) finishing_[kept] = std::move(f);
            ++kept;
            continue;
        }
        // A read of it that failed since has taken its digests.
        FileDigests& file = files_[f.file];
        if (file.state != FileDigests::State::Whole) continue;
        for (const auto& sink : f.sinks) {
            const DigestSink& d = static_cast<const DigestSink&>(*sink);
            // An update that failed: the file was not hashed whole.
            if (!d.ok) {
                file.hex.clear();
                file.state = FileDigests::State::Partial;
                break;
            }
            file.hex.emplace_back(d.algorithm, d.HexDigest());
        }
    }
    finishing_.resize(kept);
}

FileDigests FileHashes::Of(char drive, int32_t node) const {
    Collect(true);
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
