// libFuzzer target: any bytes as an archive of images, read both as an archive of members and
// as one compressed image. Reading either lists images no larger than a diskette image can be
// or refuses the archive with a std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "collection/archives.h"
#include "collection/disk_reader.h"
#include "collection/hashes.h"

namespace {

void Read(std::span<const std::uint8_t> bytes, const std::string& name) {
  try {
    catalogue::ReadArchiveBytes(
        bytes, name,
        [](const std::string& member, std::span<const std::uint8_t> image) {
          if ((!catalogue::IsImageName(member) && !catalogue::IsImageContent(image)) ||
              image.size() > catalogue::kLargestImage) {
            std::abort();
          }
          // What a scan does next with the bytes: they must all be there to be read.
          catalogue::HashBytes(image);
        },
        {},
        [](const std::string& member, const std::string&) {
          if (!catalogue::IsImageName(member)) std::abort();
        });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  Read(bytes, "disks.zip");
  Read(bytes, "disk.img.gz");
  return 0;
}
