#pragma once
// The long file names that later systems write beside a diskette's 8.3 names: a run of 32-byte
// slots (attributes 0x0F) before the short entry, last part first, each holding 13 UTF-16 units
// and the checksum of the short name it belongs to. A name is taken only when the run is whole
// (its parts counted down to 1 without a gap) and its checksum is the short entry's; anything
// else is an orphan, passed over as DOS passes it over, and the entry keeps its 8.3 name alone.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace drives {

/// The checksum a long name's slots carry of the 11 bytes of its short entry's name field.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t, 11> name);

/// Gathers the slots of one directory in order and gives each short entry its long name.
class LongNameChain {
 public:
  /// Takes a long-name slot (the 32 bytes of a slot whose attributes are 0x0F).
  void TakeSlot(std::span<const std::uint8_t> slot);
  /// Takes any other slot (a short entry, deleted or not, or a label): the long name gathered
  /// for it in UTF-8 when the run before it is whole and its checksum fits, else empty. The
  /// chain then starts afresh.
  std::string TakeShortEntry(std::span<const std::uint8_t> slot);
  /// Forgets a run begun (at the end of a directory).
  void Reset();

 private:
  static constexpr int kMostParts = 20;  // 255 characters, 13 to a slot
  std::array<std::array<std::uint16_t, 13>, kMostParts> parts_{};
  int count_ = 0;     // parts of the run; 0: no run
  int expected_ = 0;  // the number the next slot must carry
  std::uint8_t checksum_ = 0;
};

}  // namespace drives
