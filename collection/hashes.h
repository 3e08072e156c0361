#pragma once
// The hashes a catalogue keeps of a container, of a diskette's sectors and of every file: CRC32
// (zlib), MD5 and SHA-1 (OpenSSL's EVP interface), computed together in one pass over the bytes,
// which is what DAT files and the preservation field's hash lists match on.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace catalogue {

using Md5 = std::array<std::uint8_t, 16>;
using Sha1 = std::array<std::uint8_t, 20>;

/// The three hashes of one run of bytes.
struct Hashes {
  std::uint32_t crc32 = 0;
  Md5 md5{};
  Sha1 sha1{};
  bool operator==(const Hashes&) const = default;
};

/// Feeds bytes to all three hashes at once (to MD5 and SHA-1 alone, when the CRC32 is put
/// together some other way). Add() may be called any number of times.
class Hasher {
 public:
  explicit Hasher(bool with_crc = true);
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();
  void Add(std::span<const std::uint8_t> bytes);
  /// The hashes of everything added; the hasher is spent afterwards.
  Hashes Finish();

 private:
  bool with_crc_;
  std::uint32_t crc_;
  EVP_MD_CTX* md5_;
  EVP_MD_CTX* sha1_;
};

/// The hashes of `bytes`.
Hashes HashBytes(std::span<const std::uint8_t> bytes);

/// The CRC32 of `bytes` alone.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
/// The CRC32 of `first` followed by `second_size` bytes whose CRC32 is `second`.
std::uint32_t CombineCrc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

/// A run of bytes within a larger whole whose CRC32 is known already.
struct CrcPiece {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

/// The CRC32 of `whole`, put together from the CRC32s of `pieces` of it (a file's bytes inside
/// a diskette image, say) and of the bytes between them, which alone are read. A piece that
/// overlaps another or leaves `whole` is passed over, its bytes read instead.
std::uint32_t Crc32FromPieces(std::span<const std::uint8_t> whole, std::vector<CrcPiece> pieces);

/// SHA-1 alone, for the sector hash.
class Sha1Hasher {
 public:
  Sha1Hasher();
  Sha1Hasher(const Sha1Hasher&) = delete;
  Sha1Hasher& operator=(const Sha1Hasher&) = delete;
  ~Sha1Hasher();
  void Add(std::span<const std::uint8_t> bytes);
  Sha1 Finish();

 private:
  EVP_MD_CTX* sha1_;
};

/// Lower-case hex digits of `bytes`.
std::string Hex(std::span<const std::uint8_t> bytes);
/// A CRC32 as 8 lower-case hex digits.
std::string HexCrc(std::uint32_t crc);

}  // namespace catalogue
