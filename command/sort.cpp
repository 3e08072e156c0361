#include "command/sort.h"

#include "command/command_line.h"
#include "drives/dos_sort.h"

namespace command {

std::string SortText(std::string_view input, const SortOptions& options) {
  // What comes after the first Ctrl-Z is no part of the input, so it takes no memory either.
  if (input.substr(0, input.find('\x1A')).size() > kSortInputLimit) {
    throw CommandError("Insufficient memory");
  }
  return drives::SortLines(input, options);
}

}  // namespace command
