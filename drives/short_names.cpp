// 8.3 names for the entries of a folder drive, unique within the folder.

#include "drives/short_names.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace drives {
namespace {

/// Whether DOS allows `c` in an 8.3 name (letters of either case count; they are upper-cased).
bool IsShortNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

/// The characters of `part` that can go into a short name: spaces and dots dropped, a byte DOS
/// does not allow (and each multi-byte UTF-8 character as a whole) replaced by '_'.
std::string ShortNameChars(std::string_view part) {
  std::string out;
  for (char ch : part) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '.') continue;
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte: its lead byte stood for it
    out += IsShortNameChar(c) ? Upper(ch) : '_';
  }
  return out;
}

std::string Key(const ShortName& name) { return name.name + '.' + name.extension; }

}  // namespace

std::optional<ShortName> AsShortName(std::string_view linux_name) {
  std::size_t dot = linux_name.find('.');
  std::string_view base = linux_name.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : linux_name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  // "NAME." is not the same Linux name as "NAME", so it cannot take that short name as its own.
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  ShortName result;
  for (char c : base) {
    if (!IsShortNameChar(static_cast<unsigned char>(c))) return std::nullopt;
    result.name += Upper(c);
  }
  for (char c : ext) {
    if (!IsShortNameChar(static_cast<unsigned char>(c))) return std::nullopt;
    result.extension += Upper(c);
  }
  return result;
}

std::vector<ShortName> AssignShortNames(const std::vector<std::string>& linux_names) {
  std::vector<std::optional<ShortName>> assigned(linux_names.size());
  std::set<std::string> taken;
  // Names that are 8.3 already claim theirs first, so a long name never pushes one of them out.
  for (std::size_t i = 0; i < linux_names.size(); ++i) {
    std::optional<ShortName> own = AsShortName(linux_names[i]);
    if (own && taken.insert(Key(*own)).second) assigned[i] = own;
  }
  // For each form a made-up name can take (stem, extension, count of digits), the lowest number
  // not yet tried. Every number below it is taken for good, since `taken` only grows, so a search
  // resumes there instead of at 1: each number is tried once, and a folder of n long names costs
  // O(n log n) instead of O(n^2).
  std::map<std::string, unsigned> next_untried;
  std::vector<ShortName> result;
  result.reserve(linux_names.size());
  for (std::size_t i = 0; i < linux_names.size(); ++i) {
    if (assigned[i]) {
      result.push_back(*assigned[i]);
      continue;
    }
    std::string_view whole = linux_names[i];
    std::size_t dot = whole.rfind('.');
    if (dot == 0) dot = std::string_view::npos;  // a leading dot starts no extension
    std::string base = ShortNameChars(whole.substr(0, dot));
    std::string ext =
        dot == std::string_view::npos ? std::string() : ShortNameChars(whole.substr(dot + 1));
    if (base.empty()) base = "_";
    ShortName candidate{"", ext.substr(0, 3)};
    // "~" and up to seven digits fill all eight places; the stem gives way as the number grows.
    unsigned first = 1;
    for (std::size_t digits = 1; digits <= 7; ++digits, first *= 10) {
      const std::string stem = base.substr(0, std::min<std::size_t>(6, 7 - digits));
      unsigned& n =
          next_untried
              .try_emplace(stem + '.' + candidate.extension + '~' + std::to_string(digits), first)
              .first->second;
      bool found = false;
      for (; n < first * 10 && !found; ++n) {
        candidate.name = stem + "~" + std::to_string(n);
        found = taken.insert(Key(candidate)).second;
      }
      if (found) break;
    }
    result.push_back(candidate);
  }
  return result;
}

}  // namespace drives
