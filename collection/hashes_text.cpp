// The hashes as text, apart from computing them: the commands that only show what the catalogue
// holds then link no hashing library.
#include <cstdint>
#include <span>
#include <string>

#include "collection/hashes.h"

namespace catalogue {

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

std::string HexCrc(std::uint32_t crc) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(crc >> 24),
                           static_cast<std::uint8_t>(crc >> 16),
                           static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  return Hex(bytes);
}

}  // namespace catalogue
