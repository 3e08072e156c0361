#include "catalogue/host_names.h"

#include <cstddef>

#include "collection/names.h"
#include "drives/volume.h"

namespace catalogue {
namespace {

/// The longest file name Linux file systems take, in bytes.
constexpr std::size_t kLongestHostName = 255;

}  // namespace

std::string SafeHostName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
  }
  if (safe.find_first_not_of('.') == std::string::npos) {
    safe.assign(safe.empty() ? 1 : safe.size(), '_');
  }
  return safe;
}

std::string HostName(const drives::VolumeEntry& entry) {
  if (!entry.long_name.empty() && entry.long_name.size() <= kLongestHostName) {
    return SafeHostName(entry.long_name);
  }
  // As later systems show an 8.3 name written in lower case: by its case flags.
  auto cased = [](std::string part, bool lower) {
    for (char& c : part) {
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return part;
  };
  const std::string extension = cased(entry.extension, entry.case_flags & 0x10);
  std::string short_name =
      cased(entry.name, entry.case_flags & 0x08) + (extension.empty() ? "" : "." + extension);
  return SafeHostName(Cp437ToUtf8(short_name));
}

}  // namespace catalogue
