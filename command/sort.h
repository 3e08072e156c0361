#pragma once
// SORT: orders the lines of a text as the DOS filter does, within the memory DOS gives it.

#include <cstddef>
#include <string>
#include <string_view>

#include "drives/dos_sort.h"

namespace command {

using drives::SortOptions;

/// The most SORT takes in, as in DOS; a larger input is refused, not cut short.
inline constexpr std::size_t kSortInputLimit = 64 * 1024;

/// The lines of `input` sorted, as drives::SortLines() gives them. Throws
/// CommandError("Insufficient memory") when more than kSortInputLimit bytes come before the end.
std::string SortText(std::string_view input, const SortOptions& options = {});

}  // namespace command
