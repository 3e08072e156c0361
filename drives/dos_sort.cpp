#include "drives/dos_sort.h"

#include <algorithm>
#include <vector>

namespace drives {
namespace {

std::array<unsigned char, 256> MakeUsTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // Code page 437 from 0x80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü.
  const char* accented = "CUEAAAACEEEIIIAAEAAOOOUUYOU";
  for (int i = 0; accented[i] != '\0'; ++i)
    table[0x80 + i] = static_cast<unsigned char>(accented[i]);
  for (int c = 0x9B; c <= 0x9F; ++c) table[c] = '$';  // ¢ £ ¥ ₧ ƒ
  const char* spanish = "AIOUNN";                     // á í ó ú ñ Ñ
  for (int i = 0; spanish[i] != '\0'; ++i) table[0xA0 + i] = static_cast<unsigned char>(spanish[i]);
  table[0xA8] = '?';  // ¿
  table[0xAD] = '!';  // ¡
  table[0xAE] = '"';  // «
  table[0xAF] = '"';  // »
  table[0xE1] = 'S';  // ß
  return table;
}

/// DOS compares an empty key as 256 blanks, which puts empty lines before every line that does
/// not start with a control byte or with blanks alone.
const std::string& EmptyKey() {
  static const std::string key(256, ' ');
  return key;
}

std::string_view Key(std::string_view line, std::size_t column) {
  std::size_t skip = column > 0 ? column - 1 : 0;
  std::string_view key = skip < line.size() ? line.substr(skip) : std::string_view();
  return key.empty() ? std::string_view(EmptyKey()) : key;
}

}  // namespace

const std::array<unsigned char, 256>& UsCollatingTable() {
  static const std::array<unsigned char, 256> table = MakeUsTable();
  return table;
}

bool CollatesBefore(std::string_view a, std::string_view b, std::size_t column) {
  const auto& table = UsCollatingTable();
  std::string_view ka = Key(a, column);
  std::string_view kb = Key(b, column);
  return std::lexicographical_compare(
      ka.begin(), ka.end(), kb.begin(), kb.end(), [&table](char x, char y) {
        return table[static_cast<unsigned char>(x)] < table[static_cast<unsigned char>(y)];
      });
}

std::string SortLines(std::string_view input, const SortOptions& options) {
  input = input.substr(0, input.find('\x1A'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t column = options.column;
  if (options.reverse) {
    std::stable_sort(lines.begin(), lines.end(), [column](std::string_view a, std::string_view b) {
      return CollatesBefore(b, a, column);
    });
  } else {
    std::stable_sort(lines.begin(), lines.end(), [column](std::string_view a, std::string_view b) {
      return CollatesBefore(a, b, column);
    });
  }
  std::string output;
  output.reserve(input.size() + lines.size() * 2);
  for (std::string_view line : lines) {
    output += line;
    output += "\r\n";
  }
  return output;
}

}  // namespace drives
