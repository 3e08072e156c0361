#pragma once
// What a search asks SQLite with: the trigram table's queries for the names that hold a term,
// and a term as a GLOB pattern of its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// Where each character of `utf8` starts, as the trigram tokenizer reads it: a lead byte takes
/// the continuation bytes after it, any other byte is a character of its own; and its end.
std::vector<std::size_t> CharacterStarts(std::string_view utf8);

/// The trigram table's query for the entries that hold the three characters in a row that
/// cover each of `terms` end to end (those under three characters narrow nothing); empty when
/// none can narrow. Each trigram is a quoted string of its own: the table keeps no positions, so
/// it takes no phrase, and whether they stand in a row is tested on the name afterwards. Trigrams
/// that overlap narrow little more than those that cover the term, and each costs a look into
/// every part of the table.
std::string TrigramQuery(const std::vector<std::string>& terms);

/// The trigram table's query for the names that hold the two characters `term` with a
/// character before or after them: every name of three characters or more that holds it.
/// (A name of two characters is the term itself.)
std::string TwoCharacterQuery(const std::string& term);

/// `text` as a GLOB pattern that matches it alone: its '*', '?' and '[' each in brackets.
std::string GlobEscape(const std::string& text);

}  // namespace catalogue
