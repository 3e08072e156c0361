#pragma once
// What DIR writes under its drive message for a reason: its lines, each filled with blanks to
// the reason width and ended by CR LF.

#include <string>
#include <string_view>

#include "drives/dir_listing.h"

namespace drives::testing {

inline std::string WrittenReason(std::string_view reason) {
  std::string text;
  for (const std::string& line : ReasonLines(reason)) text += ReasonRow(line) + "\r\n";
  return text;
}

}  // namespace drives::testing
