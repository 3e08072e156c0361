#include "collection/search_queries.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "collection/names.h"

namespace catalogue {

std::vector<std::size_t> CharacterStarts(std::string_view utf8) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < utf8.size();) {
    starts.push_back(i);
    if (static_cast<unsigned char>(utf8[i++]) >= 0xC0) {
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  starts.push_back(utf8.size());
  return starts;
}

namespace {

/// `text` as a string of the trigram table's queries.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

/// Where the trigrams that cover a term of `characters` characters end to end start: every third
/// character, and the last three; none for a term under three characters.
std::vector<std::size_t> CoveringTrigrams(std::size_t characters) {
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k + 3 <= characters; k += 3) starts.push_back(k);
  if (characters >= 3 && characters % 3 != 0) starts.push_back(characters - 3);
  return starts;
}

}  // namespace

std::string TrigramQuery(const std::vector<std::string>& terms) {
  std::set<std::string> seen;
  std::string query;
  for (const std::string& term : terms) {
    std::vector<std::size_t> starts = CharacterStarts(term);
    for (const std::size_t k : CoveringTrigrams(starts.size() - 1)) {
      std::string trigram = term.substr(starts[k], starts[k + 3] - starts[k]);
      if (!seen.insert(trigram).second) continue;
      if (!query.empty()) query += " AND ";
      query += Quoted(trigram);
    }
  }
  return query;
}

std::string GlobEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

/// Every character that a name's key can hold: each byte of code page 437 as the keys fold
/// it (the dot and the '?' of a deleted entry's lost letter among them).
const std::vector<std::string>& KeyCharacters() {
  static const std::vector<std::string> characters = [] {
    std::set<std::string> folded;
    for (int byte = 0; byte < 256; ++byte) {
      folded.insert(FoldCase(Cp437ToUtf8(std::string(1, static_cast<char>(byte)))));
    }
    return std::vector<std::string>(folded.begin(), folded.end());
  }();
  return characters;
}

}  // namespace

std::string TwoCharacterQuery(const std::string& term) {
  std::set<std::string> trigrams;
  for (const std::string& c : KeyCharacters()) {
    trigrams.insert(term + c);
    trigrams.insert(c + term);
  }
  std::string query;
  for (const std::string& trigram : trigrams) {
    if (!query.empty()) query += " OR ";
    query += Quoted(trigram);
  }
  return query;
}

}  // namespace catalogue
