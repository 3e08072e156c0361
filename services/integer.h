#pragma once
// The program's integers are 16 bits: what an answer may hold, and where a count stops.

namespace quorvent {

inline constexpr int kSmallestInteger = -32768;
inline constexpr int kLargestInteger = 32767;

}  // namespace quorvent
