#include "services/html_text.h"

#include <cstddef>
#include <cstdint>

namespace quorvent {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes the well-formed UTF-8 character at the start of `text` takes and what it is;
// 0 for a byte that starts none (a stray continuation, an overlong form, a surrogate).
std::size_t CharacterAt(std::string_view text, char32_t& code) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The picture of a C0 control code or DEL: U+2400 + code, U+2421 for DEL, in UTF-8.
std::string ControlPicture(char32_t code) {
  const char32_t picture = code == 0x7F ? 0x2421 : 0x2400 + code;
  return {static_cast<char>(0xE0 | (picture >> 12)),
          static_cast<char>(0x80 | ((picture >> 6) & 0x3F)),
          static_cast<char>(0x80 | (picture & 0x3F))};
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  while (!text.empty()) {
    char32_t code = 0;
    std::size_t length = CharacterAt(text, code);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    switch (code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (code < 0x20 || code == 0x7F) {
          out += ControlPicture(code);
        } else if (code >= 0x80 && code <= 0x9F) {
          out += kReplacement;
        } else {
          out.append(text.data(), length);
        }
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace quorvent
