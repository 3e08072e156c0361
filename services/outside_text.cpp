#include "services/outside_text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvent {
namespace {

constexpr std::string_view kCut = "...";

// The length of the UTF-8 sequence at the start of `text` and the character it encodes, or 0
// when no well-formed sequence starts there (overlong forms and surrogates included).
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length;
  char32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// One line of the text as its characters, each as the bytes that encode it.
using Line = std::vector<std::string_view>;

std::vector<Line> CleanLines(std::string_view text) {
  std::vector<Line> lines(1);
  while (!text.empty()) {
    char32_t code;
    std::size_t length = Utf8Sequence(text, code);
    // A byte of another character set (or a broken sequence) stands for itself: 0x80 to 0x9F
    // are its C1 controls, 0xA0 and up its letters and signs.
    if (length == 0) length = 1, code = static_cast<std::uint8_t>(text[0]);
    const std::string_view character = text.substr(0, length);
    text.remove_prefix(length);
    if (code == '\n') {
      lines.emplace_back();
    } else if (code == '\t') {
      lines.back().push_back(" ");
    } else if (!IsControl(code)) {
      lines.back().push_back(character);
    }
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string Joined(const Line& line) {
  std::string text;
  for (std::string_view character : line) text += character;
  return text;
}

}  // namespace

std::string CleanOutsideText(std::string_view text) {
  std::vector<Line> lines = CleanLines(text);
  for (Line& line : lines) {
    if (line.size() > kOutsideLineLimit) {
      line.erase(line.begin(), line.end() - static_cast<long>(kOutsideLineLimit - kCut.size()));
      line.insert(line.begin(), kCut);
    }
  }
  // The last lines that fit, counting a line break as a character.
  std::size_t first = lines.size();
  std::size_t kept = 0;
  while (first > 0 && kept + lines[first - 1].size() + 1 <= kOutsideTextLimit - kCut.size()) {
    kept += lines[--first].size() + 1;
  }
  std::string cleaned(first > 0 ? kCut : "");
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!cleaned.empty()) cleaned += '\n';
    cleaned += Joined(lines[i]);
  }
  return cleaned;
}

}  // namespace quorvent
