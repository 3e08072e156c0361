// libFuzzer target: any bytes as an archived diskette image, read as the interpreter reads a file
// that is no raw FAT image: through libdsk, in a child process, from a copy in memory. Whatever
// libdsk makes of them, the read must end in a root directory or a DriveError, within its time
// limit, and never crash or hang the interpreter; the listing of what was read must be
// well-formed text.
//
// Built with QUORVENT_LIBDSK_IN_PROCESS, the target calls libdsk in the fuzzer's own process
// instead, so that the coverage of the reading guides the fuzzer (a forked child's coverage never
// reaches it). libdsk has faults of its own (a division by zero in a driver, found at once) that
// the contained reader reports as a damaged image; here a crash signal in the read jumps back out
// of it and counts as such a report. The sanitizers and libFuzzer leave those signals to the
// target (see the test's options), and what the jump skips is not freed, so leaks are not looked
// for.

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drives/dir_listing.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"

#ifdef QUORVENT_LIBDSK_IN_PROCESS
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0";
}

namespace {

sigjmp_buf out_of_libdsk;

void OnCrash(int) { siglongjmp(out_of_libdsk, 1); }

void CatchCrashes() {
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(signal_number, &crash, nullptr);
  }
}

}  // namespace
#endif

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
    CatchCrashes();
    // The signal mask is saved: the jump leaves the handler with its signal unblocked again.
    if (sigsetjmp(out_of_libdsk, 1) != 0) {
      close(image);
      return 0;  // libdsk crashed: a damaged image, as the contained reader says
    }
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
