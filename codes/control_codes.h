#pragma once
// The ASCII control bytes that more than one part of the program acts on or sends: the screen,
// the files, the printer channel, the line editor and the printer codes.

#include <cstdint>

namespace quorvent {

inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;
/// Ctrl-Z: the end of a text file's data; nothing after it is ever read.
inline constexpr std::uint8_t kEndOfText = 26;
inline constexpr std::uint8_t kEscape = 27;

}  // namespace quorvent
