/*
 * Computes MD5, SHA-1 and CRC-32 over bytes, using OpenSSL's EVP digests and zlib. A hasher is
 * created, fed its pieces in order and finished once; it owns its digest contexts until its
 * destructor frees them. CRCs can also be joined from the CRCs of adjoining pieces, so bytes whose
 * CRC is already known need not be read again.
 */
#include "catalogue/hashes.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace catalogue {
namespace {

// Either failure is thrown as std::bad_alloc, after freeing the context; freeing nullptr does
// nothing. The caller owns the result.
EVP_MD_CTX* StartDigest(const EVP_MD* type) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || EVP_DigestInit_ex(context, type, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    throw std::bad_alloc();
  }
  return context;
}

// `out` must have room for the whole digest: 16 bytes for MD5, 20 for SHA-1.
void FinishDigest(EVP_MD_CTX* context, std::uint8_t* out) {
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, out, &length);
}

// zlib's crc32 takes a length of type uInt: large buffers go in pieces.
std::uint32_t AddCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = 1u << 30;
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(n)));
    bytes = bytes.subspan(n);
  }
  return crc;
}

}  // namespace

Hasher::Hasher(bool with_crc)
    : with_crc_(with_crc),
      crc_(static_cast<std::uint32_t>(crc32(0, nullptr, 0))),
      md5_(StartDigest(EVP_md5())),
      sha1_(StartDigest(EVP_sha1())) {}

Hasher::~Hasher() {
  EVP_MD_CTX_free(md5_);
  EVP_MD_CTX_free(sha1_);
}

void Hasher::Add(std::span<const std::uint8_t> bytes) {
  // Without the CRC, `crc_` keeps zlib's starting value, so Finish reports 0.
  if (with_crc_) crc_ = AddCrc(crc_, bytes);
  EVP_DigestUpdate(md5_, bytes.data(), bytes.size());
  EVP_DigestUpdate(sha1_, bytes.data(), bytes.size());
}

Hashes Hasher::Finish() {
  Hashes hashes;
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

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return AddCrc(static_cast<std::uint32_t>(crc32(0, nullptr, 0)), bytes);
}

std::uint32_t CombineCrc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  return static_cast<std::uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

// With 100 bytes and pieces at 10 (20 long) and 50 (10 long), bytes 0-9, 30-49 and 60-99 are read
// and the rest comes from the pieces' CRCs.
std::uint32_t Crc32FromPieces(std::span<const std::uint8_t> whole, std::vector<CrcPiece> pieces) {
  std::sort(pieces.begin(), pieces.end(),
            [](const CrcPiece& a, const CrcPiece& b) { return a.offset < b.offset; });
  std::uint32_t crc = Crc32({});
  std::uint64_t done = 0;
  for (const CrcPiece& piece : pieces) {
    // A piece that overlaps one already taken or runs past the end is skipped, and its bytes are
    // read as part of a gap instead. The offset is compared with the size before the subtraction,
    // which would otherwise wrap.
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
Sha1 Sha1Hasher::Finish() {
  Sha1 sha1{};
  FinishDigest(sha1_, sha1.data());
  return sha1;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// Highest byte first, so the text reads as the number whatever the host's byte order: 0xABCD gives
// "0000abcd".
std::string HexCrc(std::uint32_t crc) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(crc >> 24),
                           static_cast<std::uint8_t>(crc >> 16),
                           static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  return Hex(bytes);
}

}  // namespace catalogue
