// The implanted MD5 of an ISO 9660 volume, through OpenSSL's EVP.
#include "platform/linux/checksums/implanted_md5.h"

#include <openssl/evp.h>
#include <string.h>

#include <algorithm>
#include <string_view>

#include "platform/discs/text/ascii_case.h"

namespace {

const size_t kFieldOffset = 883, kFieldBytes = 512;   // the application-use field
const uint64_t kPiece = 32768;                         // what is hashed between two judgements
const size_t kFragmentDigits = 60;                     // of all the fragment sums together

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool IsHexText(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return !s.empty();
}

bool Number(std::string_view s, uint32_t* out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    *out = (uint32_t)std::stoul(std::string(s));
    return true;
}

char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

}  // namespace

bool ParseImplantedMd5(const uint8_t descriptor[2048], uint64_t at, ImplantedMd5* out) {
    if (descriptor[0] != 1 || memcmp(descriptor + 1, "CD001", 5) != 0) return false;
    const char* field = (const char*)descriptor + kFieldOffset;
    std::string_view text(field, strnlen(field, kFieldBytes));
    ImplantedMd5 sum;
    bool found = false;
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trimmed(item.substr(0, equals)), value = Trimmed(item.substr(equals + 1));
        if (key == "ISO MD5SUM") {
            if (value.size() != 32 || !IsHexText(value)) return false;
            sum.md5 = AsciiLower(value);
            found = true;
        } else if (key == "SKIPSECTORS") {
            if (!Number(value, &sum.skipSectors)) return false;
        } else if (key == "FRAGMENT SUMS") {
            sum.fragmentSums = AsciiLower(value);
        } else if (key == "FRAGMENT COUNT") {
            if (!Number(value, &sum.fragmentCount)) sum.fragmentCount = 0;
        }
    }
    if (!found) return false;
    // Fragment sums are judged only where they fill their count.
    const size_t each = sum.fragmentCount ? kFragmentDigits / sum.fragmentCount : 0;
    if (!each || sum.fragmentSums.size() != each * sum.fragmentCount || !IsHexText(sum.fragmentSums)) {
        sum.fragmentSums.clear();
        sum.fragmentCount = 0;
    }
    const uint32_t sectors = (uint32_t)descriptor[80] | (uint32_t)descriptor[81] << 8 |
                             (uint32_t)descriptor[82] << 16 | (uint32_t)descriptor[83] << 24;
    sum.volumeBytes = (uint64_t)sectors * 2048;
    sum.fieldAt = at + kFieldOffset;
    *out = sum;
    return true;
}

struct ImplantedMd5Sum::Context {
    EVP_MD_CTX* md = nullptr;
};

ImplantedMd5Sum::ImplantedMd5Sum(const ImplantedMd5& sum) : sum_(sum), ctx_(new Context) {
    ctx_->md = EVP_MD_CTX_new();
    if (!ctx_->md || EVP_DigestInit_ex(ctx_->md, EVP_md5(), nullptr) != 1) differs_ = true;
    if (sum_.fragmentCount) fragmentBytes_ = sum_.Bytes() / (sum_.fragmentCount + 1);
    // Room for the sum's hex now: the bytes may be added on another thread,
    // which then allocates nothing.
    computed_.reserve(32);
}

ImplantedMd5Sum::~ImplantedMd5Sum() {
    EVP_MD_CTX_free(ctx_->md);
    delete ctx_;
}

bool ImplantedMd5Sum::Add(const uint8_t* data, size_t count) {
    uint8_t blanked[kFieldBytes];
    while (count && !differs_ && next_ < End()) {
        const uint64_t pieceStart = next_ / kPiece * kPiece;
        const uint64_t pieceEnd = std::min(pieceStart + kPiece, End());
        size_t take = (size_t)std::min<uint64_t>(count, pieceEnd - next_);
        // The application-use field is hashed as blanks.
        const uint64_t fieldEnd = sum_.fieldAt + kFieldBytes;
        if (next_ < sum_.fieldAt) {
            take = (size_t)std::min<uint64_t>(take, sum_.fieldAt - next_);
            EVP_DigestUpdate(ctx_->md, data, take);
        } else if (next_ < fieldEnd) {
            take = (size_t)std::min<uint64_t>(take, fieldEnd - next_);
            memset(blanked, ' ', take);
            EVP_DigestUpdate(ctx_->md, blanked, take);
        } else {
            EVP_DigestUpdate(ctx_->md, data, take);
        }
        next_ += take;
        data += take;
        count -= take;
        if (next_ == pieceEnd) EndOfPiece(pieceStart);
    }
    return !differs_;
}

void ImplantedMd5Sum::EndOfPiece(uint64_t pieceStart) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    const auto sumSoFar = [&]() {
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        const bool ok = copy && EVP_MD_CTX_copy_ex(copy, ctx_->md) == 1 &&
                        EVP_DigestFinal_ex(copy, digest, &length) == 1 && length == 16;
        EVP_MD_CTX_free(copy);
        return ok;
    };
    if (fragmentBytes_) {
        const uint64_t part = pieceStart / fragmentBytes_;
        if (part != previous_ && part >= 1 && part <= sum_.fragmentCount) {
            const size_t each = kFragmentDigits / sum_.fragmentCount;
            if (!sumSoFar()) {
                differs_ = true;
                return;
            }
            for (size_t i = 0; i < each && i < 16; ++i)
                if (HexDigit(digest[i] >= 16 ? digest[i] >> 4 : digest[i]) !=
                    sum_.fragmentSums[(size_t)(part - 1) * each + i]) {
                    differs_ = true;
                    fragment_ = (uint32_t)part;
                    return;
                }
        }
        previous_ = part;
    }
    if (next_ == End()) {
        if (!sumSoFar()) {
            differs_ = true;
            return;
        }
        computed_.clear();
        for (unsigned i = 0; i < length; ++i) {
            computed_ += HexDigit(digest[i] >> 4);
            computed_ += HexDigit(digest[i]);
        }
        if (computed_ != sum_.md5) differs_ = true;
    }
}
