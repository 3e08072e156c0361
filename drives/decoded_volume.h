#pragma once
// A DOS volume as libdsk decoded it, in logical order, with the sectors it could not read and
// why: what the contained libdsk reader builds in its child and hands to the FAT reader here,
// and the bytes that carry it between the two.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drives/fat_volume.h"

namespace drives {

/// The largest image that is taken for a diskette's, and the largest volume decoded from one; a
/// 2.88 MB diskette in the most verbose format stays far below it.
inline constexpr std::uint64_t kLargestLibdskImage = std::uint64_t{64} << 20;

/// The logical sectors of a DOS volume as libdsk decoded them, in logical order; the sectors it
/// could not read are zero here and fail a read that touches them, with libdsk's reason.
class DecodedVolume : public ByteSource {
 public:
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override;

  /// All the volume's bytes, unreadable sectors as zeros.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  /// The same, taken out: the volume is empty afterwards.
  std::vector<std::uint8_t> TakeBytes() { return std::exchange(bytes_, {}); }
  /// How many sectors libdsk could not read.
  std::uint64_t missing_sectors() const;
  /// The libdsk driver that read the image ("imd", "tele", ...).
  const std::string& driver() const { return driver_; }
  void set_driver(std::string driver) { driver_ = std::move(driver); }

  /// The bytes that carry a decoded volume from the child, and back; Decode gives false for
  /// anything the encoder does not make. Both keep the volume's bytes where they are: Encode
  /// takes them out of the volume and Decode out of `bytes`, and neither copies them.
  std::vector<std::uint8_t> Encode() &&;
  bool Decode(std::vector<std::uint8_t>&& bytes);

  /// Building one, in the child: a volume of `size` bytes in sectors of `sector_bytes`.
  void Start(std::uint64_t size, std::uint32_t sector_bytes);
  void Put(std::uint64_t sector, std::span<const std::uint8_t> bytes);
  void Miss(std::uint64_t sector, const std::string& why);

 private:
  struct Missing {
    std::uint64_t first;  ///< the first sector of a run that could not be read
    std::uint64_t end;    ///< one past its last
    std::string why;
  };
  void Carve(std::uint64_t sector, const std::string& why);

  std::vector<std::uint8_t> bytes_;
  std::uint32_t sector_bytes_ = 512;
  std::vector<Missing> missing_;
  std::string driver_;
};

}  // namespace drives
