// A path as DOS takes one, apart from the drives it names: what only reads paths (the
// catalogue's listing of a disk it holds) then links no diskette reader.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives/drive_table.h"

namespace drives {

std::optional<DosPath> ParseDosPath(std::string_view typed) {
  DosPath path;
  if (typed.size() >= 2 && typed[1] == ':') {
    char letter = typed[0];
    path.drive = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    typed.remove_prefix(2);
  }
  std::size_t start = 0;
  while (start <= typed.size()) {
    std::size_t end = typed.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = typed.size();
    std::string_view part = typed.substr(start, end - start);
    if (part == "..") {
      // Above the root there is nothing of this drive: refuse rather than quietly use the root.
      if (path.parts.empty()) return std::nullopt;
      path.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      path.parts.emplace_back(part);
    }
    start = end + 1;
  }
  return path;
}

}  // namespace drives
