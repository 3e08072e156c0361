#pragma once
// Diskettes read through libdsk: images in the formats of the imaging tools (ImageDisk, TeleDisk,
// CopyQM, CPCEMU and extended DSK, and the rest libdsk reads), with the format found from the
// content or named, and a Linux floppy device through libdsk's floppy driver. libdsk only decodes
// the sectors: the volume is read from them by the same FAT reader as raw images are, with the
// geometry from the diskette's boot sector (or its media byte) and the sides alternating.
//
// libdsk's own parsers crash on some damaged images, so the drive reads through it in a child
// process (contained_read.h), from a private copy of the image: libdsk opens what it is given for
// writing, and an archived image must never change.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drives/drive.h"
#include "drives/fat_volume.h"
#include "drives/volume.h"

namespace drives {

/// How long a read through libdsk may take: an image is read from memory at once, a real
/// diskette may need libdsk's retries on every sector read.
inline constexpr int kLibdskImageSeconds = 10;
inline constexpr int kLibdskFloppySeconds = 60;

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

/// What to decode: the whole volume (an image, or the catalogue's read of a device), or only what
/// reading it with `options` touches (a real diskette, where every sector costs time).
struct DecodeScope {
  bool whole = true;
  ReadOptions options;
};

/// Decodes, in this process, the DOS volume that libdsk opens at `path` as `type` (empty: the
/// format found from the content, a headerless raw file refused). Throws DriveError with a reason
/// in plain words, naming no path; a CP/M diskette is of kind DiskKind::kCpm, an image libdsk
/// does not recognise says so and how to name its format.
DecodedVolume DecodeThroughLibdsk(const std::string& path, const std::string& type,
                                  const DecodeScope& scope);

/// The volume of the image file open at `fd` (`size` bytes, at most kLargestLibdskImage), decoded
/// through libdsk as `type` (empty: found from the content) in a child process from a copy in
/// memory. Throws DriveError as above.
DecodedVolume DecodeImageThroughLibdsk(int fd, std::uint64_t size, const std::string& type);
/// The same for an image held in memory.
DecodedVolume DecodeImageThroughLibdsk(std::span<const std::uint8_t> image,
                                       const std::string& type);

/// The diskette in the floppy device `path`, decoded through libdsk's floppy driver in a child
/// process as far as `scope` asks. Throws DriveError as above.
DecodedVolume DecodeFloppyThroughLibdsk(const std::string& path, const DecodeScope& scope);

/// Whether `type` names a libdsk format of image files (`dsktrans -types`, less the drivers that
/// are no image file: the floppy drive, a remote libdsk and a folder taken as a disk).
bool IsImageType(const std::string& type);

/// Removes the scratch folder of a libdsk read under way, if there is one: for a signal that
/// ends the interpreter (whose reader child is ended first) in the middle of the read.
void RemoveScratchFolder();

}  // namespace drives
