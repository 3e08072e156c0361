// libFuzzer target: any bytes as an archived diskette image, read as the interpreter reads a file
// that is no raw FAT image: through libdsk, in a child process, from a copy in memory. Whatever
// libdsk makes of them, the read must end in a root directory or a DriveError, within its time
// limit, and never crash or hang the interpreter; the listing of what was read must be
// well-formed text.
//
// Built with QUORVENT_LIBDSK_IN_PROCESS, the target calls libdsk in the fuzzer's own process
// instead, to find libdsk's own faults under the sanitizers (it finds some at once, so only the
// contained form runs as a test).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drives/dir_listing.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int image = memfd_create("fuzz-image", MFD_CLOEXEC);
  if (image < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    ssize_t n = write(image, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  try {
#ifdef QUORVENT_LIBDSK_IN_PROCESS
    drives::DecodedVolume volume =
        drives::DecodeThroughLibdsk("/proc/self/fd/" + std::to_string(image), "", {});
#else
    drives::DecodedVolume volume = drives::DecodeImageThroughLibdsk(image, size, "");
#endif
    drives::RootDirectory root = drives::ReadFatRoot(volume);
    std::string listing = drives::FormatDirListing('A', root);
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r')) std::abort();
      if (listing[i] == '\x1A') std::abort();
    }
  } catch (const drives::DriveError&) {
  }
  close(image);
  return 0;
}
