/*
 * Walks the environment entries in order, taking a null list as an empty one.
 */
#include "codes/interpreter_path.h"

#include <cstring>

namespace quorvent {

std::string InterpreterPath(const char* const* environment, const std::string& fallback) {
  static constexpr char kPrefix[] = "COMSPEC=";
  // sizeof counts the terminating null, so 9 - 1 leaves eight characters to compare.
  static constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    // Byte for byte: "Comspec=" is another variable.
    if (std::strncmp(*entry, kPrefix, kPrefixLength) == 0) return *entry + kPrefixLength;
  }
  return fallback;
}

}  // namespace quorvent
