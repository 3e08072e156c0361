#include "services/outside_text.h"

#include <cstdint>
#include <cstdio>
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

/// One character of `text` from its start: its bytes, its code, and whether it is a well-formed
/// UTF-8 character (else it is a single byte that stands for itself).
struct Character {
  std::string_view bytes;
  char32_t code;
  bool well_formed;
};

Character NextCharacter(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return {text.substr(0, 1), lead, true};
  char32_t code;
  const std::size_t length = Utf8Sequence(text, code);
  if (length == 0) return {text.substr(0, 1), lead, false};
  return {text.substr(0, length), code, true};
}

// One line of the text as its characters, each as the bytes that encode it.
using Line = std::vector<std::string_view>;

std::vector<Line> CleanLines(std::string_view text) {
  std::vector<Line> lines(1);
  while (!text.empty()) {
    // A byte of another character set (or a broken sequence) stands for itself: 0x80 to 0x9F
    // are its C1 controls, 0xA0 and up its letters and signs.
    const Character character = NextCharacter(text);
    text.remove_prefix(character.bytes.size());
    if (character.code == '\n') {
      lines.emplace_back();
    } else if (character.code == '\t') {
      lines.back().push_back(" ");
    } else if (!IsControl(character.code)) {
      lines.back().push_back(character.bytes);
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

/// Each byte of `bytes` as "\xHH", after `backslash` (one, or two where the backslash itself
/// must be escaped).
void AppendEscapes(std::string& out, std::string_view bytes, std::string_view backslash = "\\") {
  for (char byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X",
                  static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    out += backslash;
    out += 'x';
    out += digits;
  }
}

/// What the shown forms have in common: each character of `text` as it is when `keep` says so,
/// else as its visible escapes.
template <typename Keep>
std::string Shown(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Character character = NextCharacter(text);
    text.remove_prefix(character.bytes.size());
    if (keep(character)) {
      out += character.bytes;
    } else {
      AppendEscapes(out, character.bytes);
    }
  }
  return out;
}

bool IsShownWhole(const Character& character) {
  return character.well_formed && !IsControl(character.code);
}

}  // namespace

std::string TerminalText(std::string_view text) { return Shown(text, IsShownWhole); }

std::string TerminalLines(std::string_view text) {
  return Shown(text, [](const Character& c) { return c.code == '\n' || IsShownWhole(c); });
}

std::string XmlText(std::string_view text) {
  return Shown(text, [](const Character& c) {
    return IsShownWhole(c) && c.code != 0xFFFE && c.code != 0xFFFF;
  });
}

std::string HtmlText(std::string_view text) {
  const std::string shown = TerminalText(text);
  std::string out;
  out.reserve(shown.size() + shown.size() / 8);
  for (char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvCell(std::string_view text) {
  std::string cell = TerminalText(text);
  // A formula's first character (OWASP's list): the quote makes the cell text.
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
    cell.insert(0, 1, '\'');
  }
  if (cell.find_first_of(",\"") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    const Character character = NextCharacter(text);
    text.remove_prefix(character.bytes.size());
    if (!character.well_formed) {
      AppendEscapes(out, character.bytes, "\\\\");  // the text "\xHH", its backslash escaped
    } else if (IsControl(character.code)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character.code));
      out += escape;
    } else {
      if (character.code == '"' || character.code == '\\') out += '\\';
      out += character.bytes;
    }
  }
  return out + "\"";
}

std::string CleanOutsideText(std::string_view text) {
  std::vector<Line> lines = CleanLines(text);
  for (Line& line : lines) {
    if (line.size() > kOutsideLineLimit) {
      line.erase(line.begin(), line.end() - static_cast<long>(kOutsideLineLimit - kCut.size()));
      // The mark counts as the three characters it is, as it will when cleaned again.
      line.insert(line.begin(), kCut.size(), kCut.substr(0, 1));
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
