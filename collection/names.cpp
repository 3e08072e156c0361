/*
 * Turns the raw 11-byte names of directory entries into UTF-8 text for showing, searching and
 * building paths. The code page is converted first and case is folded afterwards, because FoldCase
 * reads UTF-8 byte pairs, not code page 437 bytes. The functions share no state.
 */
#include "collection/names.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "codes/cp437.h"
#include "collection/disk_record.h"

namespace catalogue {

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    auto b = static_cast<std::uint8_t>(byte);
    // Printable ASCII stands for itself; the rest are the screen's glyphs.
    quorvent::AppendUtf8(out, b >= 0x20 && b < 0x7F ? char32_t{b} : quorvent::Cp437ToUnicode(b));
  }
  return out;
}

std::string DisplayName(const std::array<std::uint8_t, 11>& name, bool deleted) {
  std::string base(reinterpret_cast<const char*>(name.data()), 8);
  std::string extension(reinterpret_cast<const char*>(name.data()) + 8, 3);
  // For a field of blanks alone, find_last_not_of gives npos, and adding 1 wraps it to 0, so the
  // whole field is erased.
  base.erase(base.find_last_not_of(' ') + 1);
  extension.erase(extension.find_last_not_of(' ') + 1);
  std::string out =
      deleted && !base.empty() ? "?" + Cp437ToUtf8(base.substr(1)) : Cp437ToUtf8(base);
  if (!extension.empty()) out += "." + Cp437ToUtf8(extension);
  return out;
}

std::string FoldCase(std::string_view utf8) {
  std::string out(utf8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00E0 to U+00FE, but for the division sign, are the small letters of U+00C0 to U+00DE.
      auto next = static_cast<unsigned char>(out[i + 1]);
      // The pair keeps its length: C3 A9 (é) becomes C3 89 (É). BF (ÿ) stays, as its capital lies
      // outside this block.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return out;
}

std::string SearchKey(const std::array<std::uint8_t, 11>& name, bool deleted) {
  return FoldCase(DisplayName(name, deleted));
}

std::vector<std::string> EntryPaths(const DiskRecord& disk, bool long_names) {
  std::vector<std::string> paths(disk.files.size());
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    const FileRecord& file = disk.files[i];
    // A parent must come before its children in disk.files: a later one's slot is still empty
    // here, and its folder would drop out of the path.
    const std::string parent =
        file.parent >= 0 ? paths[static_cast<std::size_t>(file.parent)] : std::string();
    const bool use_long = long_names && !file.long_name.empty();
    paths[i] = parent + "\\" + (use_long ? file.long_name : DisplayName(file.name, file.deleted));
  }
  return paths;
}

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in wherever a multiple of three digits remains: 1457664 gets one with 6 left
    // and one with 3 left. Testing at > 0 keeps 123456 from starting with one.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

bool IsPlainFile(const FileRecord& file) {
  // 0x18 joins the volume label bit (0x08) and the directory bit (0x10).
  return (file.attributes & 0x18) == 0 && file.attributes != 0x0F;
}

}  // namespace catalogue
