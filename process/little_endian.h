#pragma once
// The numbers of the messages that a program and its children send each other (a scan's
// workers, the libdsk reader): a fixed count of bytes, the lowest first.

#include <cstdint>
#include <string>
#include <vector>

namespace process {

/// Appends the `count` lowest bytes of `value` to `out`, the lowest first.
inline void AppendLittleEndian(std::string& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// The number held in the `count` bytes at `bytes`, the lowest first; the caller sees to it
/// that they are there.
inline std::uint64_t LittleEndianAt(const void* bytes, int count) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

}  // namespace process
