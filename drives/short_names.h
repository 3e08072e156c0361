#pragma once
// 8.3 names for the entries of a Linux folder, made the way FAT file systems make them, so that a
// folder drive lists like a diskette.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drives {

/// An 8.3 name in its two parts, upper case, without padding or dot.
struct ShortName {
  std::string name;       ///< 1 to 8 bytes
  std::string extension;  ///< 0 to 3 bytes
  bool operator==(const ShortName&) const = default;
};

/// The 8.3 name that `linux_name` already is, upper-cased ("letter1.txt" is LETTER1.TXT), or
/// nothing when it is not one (too long, two dots, a space, a byte DOS does not allow).
std::optional<ShortName> AsShortName(std::string_view linux_name);

/// Short names for all the Linux names of one folder, one per name in the same order, unique
/// among themselves. Valid 8.3 names keep their own name unless an earlier one took it; the others
/// get the first six valid characters, "~1" and the first three of the extension, with "~2" and
/// on while the name is taken.
std::vector<ShortName> AssignShortNames(const std::vector<std::string>& linux_names);

}  // namespace drives
