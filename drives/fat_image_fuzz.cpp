// libFuzzer target: any bytes as a diskette image. Reading them must end in a volume or a
// DriveError, never a crash, a hang or a read outside the input; the listing of what was read
// must be well-formed text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "drives/dir_listing.h"
#include "drives/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Which reader the bytes go to is decided from them too.
  drives::WhyNoDiskette(drives::ClassifyBootSector(std::span<const std::uint8_t>(data, size)));
  drives::MemorySource source(std::span<const std::uint8_t>(data, size));
  try {
    drives::RootDirectory root = drives::ReadFatRoot(source);
    std::string listing = drives::FormatDirListing('A', root);
    // Every line ends with CR LF and holds no other line break, whatever the names hold.
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r')) std::abort();
      if (listing[i] == '\x1A') std::abort();
      if (listing[i] == '\n') ++breaks;
    }
    std::size_t listed = drives::CountListed(root);
    if (breaks != 4 + listed + (listed > 0 ? 1 : 0)) std::abort();
  } catch (const drives::DriveError&) {
  }
  // The whole volume, as the catalogue reads it: every folder, and every file along its chain.
  try {
    drives::Volume volume = drives::ReadFatVolume(source, {true});
    std::uint64_t read = 0;
    for (const drives::VolumeEntry& entry : volume.entries) {
      try {
        drives::ReadFileContents(
            source, volume.geometry, entry,
            [&](std::span<const std::uint8_t> piece) { read += piece.size(); });
      } catch (const drives::DriveError&) {
      }
    }
    if (read > size * (volume.entries.size() + 1)) std::abort();
  } catch (const drives::DriveError&) {
  }
  return 0;
}
