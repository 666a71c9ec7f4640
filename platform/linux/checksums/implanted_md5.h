// The MD5 that isomd5sum's implantisomd5 writes into an ISO 9660 volume
// (Fedora's, RHEL's and CentOS's install media carry one), checked as
// checkisomd5 checks it: the primary volume descriptor's application-use
// field (512 bytes at byte 883) holds "ISO MD5SUM = HEX;SKIPSECTORS =
// N;...;FRAGMENT SUMS = ...;FRAGMENT COUNT = M;"; the sum is of the volume's
// bytes from its first up to its last N sectors, the field itself read as
// blanks. The bytes are hashed 32 KiB at a time, and where such a piece
// begins a new one of M + 1 equal parts of them, part k's sum (its first
// 60 / M digits, each byte's leading hex digit) tells at once whether the
// bytes so far are right. Fragment sums that do not fill their count
// (isomd5sum writes fewer on a volume of less than 21 pieces) are left
// aside: the whole sum judges alone.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

struct ImplantedMd5 {
    std::string md5;               // lower-case hex
    uint32_t skipSectors = 0;
    uint32_t fragmentCount = 0;
    std::string fragmentSums;      // empty: none, or none that can be used
    uint64_t volumeBytes = 0;      // the volume's size in sectors, as bytes
    uint64_t fieldAt = 0;          // the disc byte where the application-use field begins
    // The bytes the sum covers: the volume's, less the sectors it skips.
    uint64_t Bytes() const {
        return volumeBytes > (uint64_t)skipSectors * 2048 ? volumeBytes - (uint64_t)skipSectors * 2048 : 0;
    }
};

// The implanted sum of the primary volume descriptor in descriptor, read
// from the disc's byte at; false when it holds none.
bool ParseImplantedMd5(const uint8_t descriptor[2048], uint64_t at, ImplantedMd5* out);

// The sum made of a volume's bytes in order, judged as they come.
class ImplantedMd5Sum {
public:
    explicit ImplantedMd5Sum(const ImplantedMd5& sum);
    ~ImplantedMd5Sum();
    ImplantedMd5Sum(const ImplantedMd5Sum&) = delete;
    ImplantedMd5Sum& operator=(const ImplantedMd5Sum&) = delete;

    // The disc byte it takes next, and the end of what it takes.
    uint64_t Next() const { return next_; }
    uint64_t End() const { return sum_.Bytes(); }
    // Takes the bytes from Next() on (those past End() are not taken); false
    // once the sum differs (a fragment's, or at the end the whole one).
    bool Add(const uint8_t* data, size_t count);
    bool Differs() const { return differs_; }
    // At End(): the sum of the bytes, hex.
    const std::string& Computed() const { return computed_; }
    // The part whose sum differs first (1 ...); 0 for the whole sum, or none.
    uint32_t DifferingFragment() const { return fragment_; }

private:
    void EndOfPiece(uint64_t pieceStart);
    struct Context;
    const ImplantedMd5 sum_;
    Context* ctx_;
    uint64_t next_ = 0;
    uint64_t fragmentBytes_ = 0;   // of each part; 0: fragments not judged
    uint64_t previous_ = 0;        // the part of the last piece
    bool differs_ = false;
    uint32_t fragment_ = 0;
    std::string computed_;
};
