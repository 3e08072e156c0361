#include "drives/image_kinds.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "drives/drive.h"
#include "drives/fat_volume.h"
#include "drives/volume.h"

namespace drives {
namespace {

using namespace std::string_view_literals;

// Raw images go by many names; the formats libdsk detects by their signature are told by it
// first; the rest libdsk finds by asking its drivers.
constexpr ImageKind kKinds[] = {
    {"raw", ".img .ima .vfd .flp .dim .xdf .dmf .360 .720 .144 .288", ""},
    {"imd", ".imd", "IMD "},
    {"tele", ".td0", "TD\0"sv},
    {"tele", "", "td\0"sv},  // TeleDisk's advanced compression
    {"copyqm", ".cqm", "CQ\x14"},
    {"dsk", ".dsk", "MV - CPC"},
    {"edsk", "", "EXTENDED CPC DSK"},
    {"", ".sap .ldbs .cfi .jv3 .qrst .dmk", ""},
};

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return !signature.empty() && bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

/// Whether `start` is the boot sector, or the media byte, of a FAT diskette of `size` bytes.
bool IsRawDiskette(std::span<const std::uint8_t> start, std::uint64_t size) {
  if (size > kLargestDisketteVolume) return false;
  const BootSectorKind kind = ClassifyBootSector(start);
  try {
    if (kind == BootSectorKind::kFat) {
      return ParseBootSector(start, size).volume_bytes() <= kLargestDisketteVolume;
    }
  } catch (const DriveError&) {
    return false;
  }
  return kind == BootSectorKind::kUnknown && start.size() >= 512 + 3 &&
         GeometryFromMediaByte(start.subspan(512), size).has_value();
}

}  // namespace

std::span<const ImageKind> ImageKinds() { return kKinds; }

bool IsImageName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return false;
  }
  std::string ending(name.substr(dot));
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ImageKind& kind : kKinds) {
    for (std::size_t at = 0; at < kind.extensions.size();) {
      std::size_t end = std::min(kind.extensions.find(' ', at), kind.extensions.size());
      if (kind.extensions.substr(at, end - at) == ending) return true;
      at = end + 1;
    }
  }
  return false;
}

const ImageKind* ImageKindOf(std::span<const std::uint8_t> start, std::uint64_t size) {
  if (IsRawDiskette(start, size)) return &kKinds[0];
  for (const ImageKind& kind : kKinds) {
    if (StartsWith(start, kind.signature)) return &kind;
  }
  return nullptr;
}

}  // namespace drives
