#pragma once
// The order of the DOS SORT filter: lines compared through the US collating table of code page
// 437, stable, with empty lines first. The interpreter's SORT and every program that needs a
// sorted listing as SORT leaves it share this one order.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace drives {

/// The US collating table: a-z as A-Z, accented letters as their base letters, the currency
/// signs as '$', the Spanish and French marks as their plain forms, every other byte as itself.
const std::array<unsigned char, 256>& UsCollatingTable();

/// Whether line `a` sorts before line `b` (compared from column `column`, counting from 1).
bool CollatesBefore(std::string_view a, std::string_view b, std::size_t column = 1);

struct SortOptions {
  bool reverse = false;    ///< /R
  std::size_t column = 1;  ///< /+N
};

/// The lines of `input` sorted, each ended by CR LF. Lines end at LF, with a CR before it
/// dropped; a last line without a line end counts; the first Ctrl-Z ends the input.
std::string SortLines(std::string_view input, const SortOptions& options = {});

}  // namespace drives
