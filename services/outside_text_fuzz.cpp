// libFuzzer target: any bytes as a print system's message, and as a name shown on a terminal.
// What comes out must hold no control that a terminal would act on, read as a terminal reads it
// (UTF-8 where a sequence is well-formed, single bytes elsewhere); the message must keep within
// the line and text limits; and each must come out the same when cleaned or shown again, so that
// no cut, removal or escape makes a new control of what was left.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/outside_text.h"

namespace {

// The character at the start of `text` as a terminal decodes it, and its length in bytes: a
// sequence of a lead byte and its continuation bytes in its shortest form, else one byte.
char32_t Decode(std::string_view text, std::size_t& length) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || text.size() < length) return (length = 1), lead;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return (length = 1), lead;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length]) return (length = 1), lead;
  return code;
}

// Aborts unless `text` holds no control character and no line longer than the line limit, and
// gives its number of characters.
std::size_t CheckedCharacters(std::string_view text, bool lines_allowed) {
  std::size_t characters = 0;
  std::size_t line = 0;
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t length;
    const char32_t code = Decode(rest, length);
    rest.remove_prefix(length);
    ++characters;
    if (code == '\n' && lines_allowed) {
      line = 0;
      continue;
    }
    ++line;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) std::abort();
    if (lines_allowed && line > quorvent::kOutsideLineLimit) std::abort();
  }
  return characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = quorvent::CleanOutsideText(input);
  if (CheckedCharacters(cleaned, true) > quorvent::kOutsideTextLimit) std::abort();
  if (quorvent::CleanOutsideText(cleaned) != cleaned) std::abort();

  const std::string shown = quorvent::TerminalText(input);
  CheckedCharacters(shown, false);
  if (quorvent::TerminalText(shown) != shown) std::abort();
  return 0;
}
