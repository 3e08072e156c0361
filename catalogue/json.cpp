/*
 * Builds a quoted JSON string, copying UTF-8 bytes from 0x80 up unchanged.
 */
#include "catalogue/json.h"

#include <cstdio>

namespace catalogue {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // As a signed char, such bytes could be negative and be escaped below.
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace catalogue
