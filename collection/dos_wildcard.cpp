/*
 * Tests folded names against DOS wildcards inside SQL, and works out what an index can look for
 * first. DosWildcardFunction builds a DosWildcard from its first argument, leaves it with SQLite
 * for later rows and matches the second argument with it. Pattern and name are decoded to code
 * points and split at their first dot, and MatchPart compares the halves pair by pair. Narrowing
 * works apart from this, on the pattern's bytes.
 */
#include "collection/dos_wildcard.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "collection/sqlite_db.h"

namespace catalogue {
namespace {

/// The code point that starts at `i` of `utf8`; moves `i` past it.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  auto c = static_cast<unsigned char>(utf8[i]);
  int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // The lead byte keeps only its low bits: for C3 A9 the length is 2, C3 & 1F is 3, and 3 << 6 |
  // 29 gives E9.
  char32_t code = length == 1 ? c : c & (0x7F >> length);
  for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
    code = code << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return code;
}

/// The code points of `utf8`, so that '?' takes one character, not one byte.
std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) out += NextCodePoint(utf8, i);
  return out;
}

bool MatchPart(std::u32string_view text, std::u32string_view pattern) {
  std::size_t i = 0;
  for (char32_t p : pattern) {
    if (p == U'*') return true;
    if (p == U'?') {
      if (i < text.size()) ++i;
      continue;
    }
    if (i >= text.size() || text[i] != p) return false;
    ++i;
  }
  return i == text.size();
}

void Split(std::u32string_view name, std::u32string_view& base, std::u32string_view& extension) {
  std::size_t dot = name.find(U'.');
  base = name.substr(0, dot);
  extension = dot == std::u32string_view::npos ? U"" : name.substr(dot + 1);
}

std::string_view TextOf(sqlite3_value* value) {
  // The text comes before its length: this call may convert the value to UTF-8, and the byte count
  // must be that of the converted text.
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

void DosWildcardFunction(sqlite3_context* context, int, sqlite3_value** values) {
  std::string_view text = TextOf(values[0]);
  auto* pattern = static_cast<DosWildcard*>(sqlite3_get_auxdata(context, 0));
  // The text is compared as well, so that a kept wildcard is not used for another pattern.
  if (pattern == nullptr || pattern->text() != text) {
    sqlite3_set_auxdata(context, 0, new DosWildcard(text),
                        [](void* data) { delete static_cast<DosWildcard*>(data); });
    // SQLite frees it at once when it cannot keep it: then there is nothing to match with.
    pattern = static_cast<DosWildcard*>(sqlite3_get_auxdata(context, 0));
    if (pattern == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
  }
  sqlite3_result_int(context, pattern->Matches(TextOf(values[1])) ? 1 : 0);
}

}  // namespace

DosWildcard::DosWildcard(std::string_view folded) : text_(folded), pattern_(Decode(folded)) {
  // The pattern must be complete before Split: base_ and extension_ point into pattern_, and a
  // later append could move its characters. "FOO" becomes "FOO.*", while "FOO." keeps an empty
  // extension and so asks for a name without one.
  if (pattern_.find(U'.') == std::u32string::npos) pattern_ += U".*";
  Split(pattern_, base_, extension_);
}

bool DosWildcard::Matches(std::string_view key) const {
  // A name of 8.3 characters fits the buffer; a longer one is decoded on the heap.
  std::array<char32_t, 16> buffer;
  std::size_t length = 0, i = 0;
  while (i < key.size() && length < buffer.size()) buffer[length++] = NextCodePoint(key, i);
  if (i < key.size()) return Matches(Decode(key));
  return Matches(std::u32string_view(buffer.data(), length));
}

bool DosWildcard::Matches(std::u32string_view name) const {
  std::u32string_view base, extension;
  Split(name, base, extension);
  return MatchPart(base, base_) && MatchPart(extension, extension_);
}

WildcardNarrowing Narrowing(const std::string& pattern) {
  // Bytes will do: '*', '?' and '.' are never part of another character in UTF-8.
  std::size_t dot = pattern.find('.');
  std::string base = pattern.substr(0, dot);
  std::string extension = dot == std::string::npos ? "*" : pattern.substr(dot + 1);
  base = base.substr(0, base.find('*'));
  extension = extension.substr(0, extension.find('*'));
  // A leading '?' may take nothing, so "A.?" matches "A", which has no dot to look for. "FOO*.E?E"
  // leaves "FOO" and ".E?E" here, which give the prefix "FOO" and the runs "FOO", ".E" and "E".
  if (!extension.empty() && extension[0] != '?') extension = "." + extension;
  WildcardNarrowing narrowing;
  narrowing.prefix = base.substr(0, base.find('?'));
  for (const std::string& part : {base, extension}) {
    std::size_t start = 0;
    for (std::size_t mark; start <= part.size(); start = mark + 1) {
      mark = std::min(part.find('?', start), part.size());
      if (mark > start) narrowing.runs.push_back(part.substr(start, mark - start));
    }
  }
  return narrowing;
}

void AddDosWildcardFunction(sqlite3* db) {
  sqlite3_stmt* probe = nullptr;
  // Preparing a call is the test: it fails while the connection does not know the function.
  int code = sqlite3_prepare_v2(db, "SELECT dos_wildcard('', '')", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (code == SQLITE_OK) return;
  Check(db,
        sqlite3_create_function(db, "dos_wildcard", 2,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                DosWildcardFunction, nullptr, nullptr),
        "cannot add the wildcard function");
}

}  // namespace catalogue
