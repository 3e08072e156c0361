#include "drives/long_names.h"

#include <cstddef>

#include "codes/cp437.h"

namespace drives {
namespace {

constexpr std::uint8_t kLastPart = 0x40;
constexpr std::uint8_t kDeletedSlot = 0xE5;
// Where a slot keeps its 13 units: 5 from byte 1, 6 from byte 14, 2 from byte 28.
constexpr std::size_t kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

/// `units` (UTF-16, ended by a 0 unit or by their end) in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint16_t> units) {
  std::string out;
  for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    std::uint32_t code = units[i];
    const bool high = code >= 0xD800 && code < 0xDC00;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    quorvent::AppendUtf8(out, code);
  }
  return out;
}

}  // namespace

std::uint8_t ShortNameChecksum(std::span<const std::uint8_t, 11> name) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : name)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
  return sum;
}

void LongNameChain::Reset() { count_ = expected_ = 0; }

void LongNameChain::TakeSlot(std::span<const std::uint8_t> slot) {
  const std::uint8_t order = slot[0];
  const int number = order & 0x1F;
  // A part of a deleted name, a bad number or a slot not of the run: the run is broken.
  if (order == kDeletedSlot || number == 0 || number > kMostParts || slot[12] != 0) {
    Reset();
    return;
  }
  if (order & kLastPart) {
    count_ = number;
    checksum_ = slot[13];
  } else if (count_ == 0 || number != expected_ || slot[13] != checksum_) {
    Reset();
    return;
  }
  for (std::size_t k = 0; k < 13; ++k) {
    const std::size_t at = kUnitOffsets[k];
    parts_[static_cast<std::size_t>(number - 1)][k] =
        static_cast<std::uint16_t>(slot[at] | slot[at + 1] << 8);
  }
  expected_ = number - 1;
}

std::string LongNameChain::TakeShortEntry(std::span<const std::uint8_t> slot) {
  const bool whole = count_ > 0 && expected_ == 0;
  const int count = count_;
  Reset();
  if (!whole || slot[0] == kDeletedSlot || ShortNameChecksum(slot.first<11>()) != checksum_) {
    return {};
  }
  std::array<std::uint16_t, 13 * kMostParts> units{};
  for (int part = 0; part < count; ++part) {
    for (std::size_t k = 0; k < 13; ++k) {
      units[static_cast<std::size_t>(part) * 13 + k] = parts_[static_cast<std::size_t>(part)][k];
    }
  }
  return Utf16ToUtf8(
      std::span<const std::uint16_t>(units).first(static_cast<std::size_t>(count) * 13));
}

}  // namespace drives
