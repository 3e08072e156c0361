#include "catalogue/host_names.h"

#include <cstddef>

#include "catalogue/names.h"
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
  std::string short_name = entry.name + (entry.extension.empty() ? "" : "." + entry.extension);
  return SafeHostName(Cp437ToUtf8(short_name));
}

}  // namespace catalogue
