// The checksums the runner knows, in one place: each algorithm (its name
// in the reports, its tag in a list, its digest's length), and the names of
// the files that are checksum lists with what each name says of the
// algorithm of its lines.
//
// The algorithms: MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512 and
// BLAKE2b of 8 to 512 bits, 8 apart (b2sum -l), each a SumAlgorithm.
//
// The names of lists (in any case; the directory they lie in does not
// matter):
//   ALGsums, ALGsum.txt, ALGsums.txt   for ALG md5, sha1, sha224, sha256,
//                                      sha384, sha512 and b2 (MD5SUMS,
//                                      md5sum.txt, SHA256SUMS, B2SUMS,
//                                      b2sums.txt ...): that algorithm
//   NAME.ALG, NAME.ALGsum              the same (x.iso.sha256,
//                                      CHECKSUM.SHA256, airootfs.sha512,
//                                      x.md5sum, x.b2)
//   CHECKSUM, CHECKSUMS (also .txt, and NAME-CHECKSUM, NAME-CHECKSUMS):
//                                      no algorithm: tags, or the length
//   hashdeep.txt, NAME.hashdeep        no algorithm: the column line
// A name of BLAKE2b leaves the length to each line's digest.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>

// MD5 ... SHA-512, then BLAKE2b of 8, 16, ... 512 bits.
enum class SumAlgorithm : uint8_t { Md5, Sha1, Sha224, Sha256, Sha384, Sha512, Blake2b8 };
const int kSumShaAlgorithms = 6;                // MD5 to SHA-512
const int kSumAlgorithms = kSumShaAlgorithms + 64;

// BLAKE2b of bits (a multiple of 8 from 8 to 512).
constexpr SumAlgorithm Blake2bOfBits(unsigned bits) {
    return (SumAlgorithm)((unsigned)SumAlgorithm::Blake2b8 + bits / 8 - 1);
}
const SumAlgorithm kBlake2b512 = Blake2bOfBits(512);
inline bool IsBlake2b(SumAlgorithm a) { return (int)a >= kSumShaAlgorithms; }
// A BLAKE2b's length in bits; 0 for another algorithm.
inline unsigned Blake2bBits(SumAlgorithm a) { return IsBlake2b(a) ? ((int)a - kSumShaAlgorithms + 1) * 8 : 0; }

// "md5", "sha1", ... "blake2b-512", as the reports name them.
const char* SumAlgorithmName(SumAlgorithm a);
// "MD5", "SHA256", "BLAKE2b" (512 bits), "BLAKE2b-256": its tag in a list.
std::string SumAlgorithmTag(SumAlgorithm a);
// The digest's length in hex digits.
size_t SumDigestHexLength(SumAlgorithm a);

// What a file's name says of it as a checksum list.
struct SumListName {
    bool list = false;        // the name is one of a list's
    int algorithm = -1;       // the SumAlgorithm its plain lines hold; -1: none named
    bool blake2b = false;     // BLAKE2b, of the length each line's digest has
    bool hashdeep = false;    // one of hashdeep's names
};
// fileName: a name, a directory before it ignored.
SumListName SumListNameOf(const std::string& fileName);
