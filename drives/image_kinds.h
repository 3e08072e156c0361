#pragma once
// The one table of the kinds of diskette image there are: the names collections give their
// files and the signature a file of each kind opens with. The scanner, the archive reader and
// the image drive all ask it, so that a file is taken for an image the same way everywhere: by
// its name, or by its contents (a FAT boot sector of a diskette's size, a DOS 1.x diskette's
// media byte, or an imaging format's signature), whatever its name (".dmf", ".bin", none).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace drives {

/// One kind of image.
struct ImageKind {
  std::string_view format;      ///< "raw", else the libdsk driver that reads it ("imd", "tele")
  std::string_view extensions;  ///< its files' usual endings, each with its dot, space separated
  std::string_view signature;   ///< the bytes its files begin with; empty when it has none
};

/// Every kind, raw images first.
std::span<const ImageKind> ImageKinds();

/// Whether a file called `name` is taken for an image by its ending (without regard to case).
bool IsImageName(std::string_view name);

/// How many of a file's first bytes ImageKindOf() looks at: a boot sector and the start of the
/// first FAT after it.
inline constexpr std::size_t kImageStartBytes = 512 + 3;

/// The largest volume taken for a diskette by its contents: above the 2.88M format and its
/// extended variants, below any hard disk.
inline constexpr std::uint64_t kLargestDisketteVolume = std::uint64_t{4} << 20;

/// The kind that a file of `size` bytes whose first bytes are `start` (up to kImageStartBytes
/// of them) is by its contents: "raw" for a FAT12/FAT16 boot sector or a DOS 1.x media byte of
/// a diskette's size, else the kind whose signature it begins with; null when it is none.
const ImageKind* ImageKindOf(std::span<const std::uint8_t> start, std::uint64_t size);

}  // namespace drives
