/*
 * Computes CRC32, MD5 and SHA-1 over bytes that arrive in runs of any length, and builds a CRC32
 * from parts already known. A hasher owns its OpenSSL contexts from constructor to destructor; Add
 * updates them and Finish closes them, so Finish comes last. Crc32FromPieces needs no hasher: it
 * joins known and freshly computed CRC32s from left to right.
 */
#include "collection/hashes.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace catalogue {
namespace {

EVP_MD_CTX* StartDigest(const EVP_MD* type) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || EVP_DigestInit_ex(context, type, nullptr) != 1) {
    // EVP_MD_CTX_free accepts a null pointer, so one branch serves both failures.
    EVP_MD_CTX_free(context);
    throw std::bad_alloc();
  }
  return context;
}

void FinishDigest(EVP_MD_CTX* context, std::uint8_t* out) {
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, out, &length);
}

// CRC32 by libdeflate's, which folds with the processor's carry-less multiply where there is
// one: some three times zlib's speed, with the same value. zlib combines them.
std::uint32_t AddCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

// The hashes take the bytes a piece at a time, so that each piece is still in the cache for the
// second and the third.
constexpr std::size_t kHashPiece = 32 * 1024;

}  // namespace

Hasher::Hasher(bool with_crc)
    : with_crc_(with_crc), crc_(0), md5_(StartDigest(EVP_md5())), sha1_(StartDigest(EVP_sha1())) {}

Hasher::~Hasher() {
  EVP_MD_CTX_free(md5_);
  EVP_MD_CTX_free(sha1_);
}

void Hasher::Add(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), kHashPiece));
    if (with_crc_) crc_ = AddCrc(crc_, piece);
    EVP_DigestUpdate(md5_, piece.data(), piece.size());
    EVP_DigestUpdate(sha1_, piece.data(), piece.size());
    bytes = bytes.subspan(piece.size());
  }
}

Hashes Hasher::Finish() {
  Hashes hashes;
  // Stays 0 when the hasher was made without the CRC32.
  hashes.crc32 = crc_;
  FinishDigest(md5_, hashes.md5.data());
  FinishDigest(sha1_, hashes.sha1.data());
  return hashes;
}

Hashes HashBytes(std::span<const std::uint8_t> bytes) {
  Hasher hasher;
  hasher.Add(bytes);
  return hasher.Finish();
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) { return AddCrc(0, bytes); }

std::uint32_t CombineCrc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  return static_cast<std::uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

std::uint32_t Crc32FromPieces(std::span<const std::uint8_t> whole, std::vector<CrcPiece> pieces) {
  std::sort(pieces.begin(), pieces.end(),
            [](const CrcPiece& a, const CrcPiece& b) { return a.offset < b.offset; });
  std::uint32_t crc = Crc32({});
  std::uint64_t done = 0;
  for (const CrcPiece& piece : pieces) {
    // `done` is the end of what `crc` covers. The size is compared with what is left after the
    // offset, since offset + size could overflow. With 100 bytes and pieces of 20 at 10 and of 10
    // at 25, the first moves `done` to 30 and the second is skipped; bytes 0 to 9 and 30 to 99 are
    // read.
    if (piece.offset < done || piece.offset > whole.size() ||
        piece.size > whole.size() - piece.offset) {
      continue;
    }
    crc = CombineCrc32(crc, Crc32(whole.subspan(done, piece.offset - done)), piece.offset - done);
    crc = CombineCrc32(crc, piece.crc32, piece.size);
    done = piece.offset + piece.size;
  }
  return CombineCrc32(crc, Crc32(whole.subspan(done)), whole.size() - done);
}

Sha1Hasher::Sha1Hasher() : sha1_(StartDigest(EVP_sha1())) {}
Sha1Hasher::~Sha1Hasher() { EVP_MD_CTX_free(sha1_); }
void Sha1Hasher::Add(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(sha1_, bytes.data(), bytes.size());
}
// Finalising ends the context's use: it would need a new EVP_DigestInit_ex before taking more
// bytes.
Sha1 Sha1Hasher::Finish() {
  Sha1 sha1{};
  FinishDigest(sha1_, sha1.data());
  return sha1;
}

}  // namespace catalogue
