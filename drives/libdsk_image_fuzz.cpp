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
// for. Where libdsk damages memory (a buffer overrun the sanitizer reports where libdsk calls the
// C library, or the C library's own abort on a smashed stack), the process can be trusted no
// more: the run ends there and says so, as the reader child contains the same in the program.
//
// Without it, the child is a fork of the fuzzer whose standard error is /dev/null: what the
// sanitizers report there is written to a file of the child's own instead and copied to the
// fuzzer's standard error after the read, and an error among it (our code or libdsk's misuse of
// memory, in the child) ends the run as a crash. An allocation larger than the child's address
// space in a plain build fails as it fails there, so that libdsk reports it ("out of memory")
// and the read is refused: a contained refusal, no crash.

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "drives/dir_listing.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"
#include "process/owned_fd.h"

namespace {

/// Whether an error report is of a fault of libdsk's own, which the reader child is there to
/// contain: every stack it gives (the access, the allocation) has libdsk's code among its first
/// two frames, past the sanitizer's interceptor (libdsk is built without the sanitizers, so its
/// faults are found only where it calls the C library); or it gives none, because the child died
/// writing it (libdsk's damage to its own memory can break the unwinding). This program's code
/// unwinds whole.
bool IsLibdskFault(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("    #0 ")) continue;
    std::string next;
    std::getline(lines, next);
    const bool libdsk =
        line.find("/libdsk.so") != std::string::npos ||
        (next.starts_with("    #1 ") && next.find("/libdsk.so") != std::string::npos);
    if (!libdsk) return false;
  }
  return true;
}

}  // namespace

#ifdef QUORVENT_LIBDSK_IN_PROCESS
// A fault that the sanitizer finds where libdsk calls the C library is reported and the read goes
// on (halt_on_error=0 holds for those checks; this program's own code stops at its first error).
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0:"
         "halt_on_error=0:allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace {

sigjmp_buf out_of_libdsk;

void OnCrash(int signal_number) { siglongjmp(out_of_libdsk, signal_number); }

/// What SIGABRT did before the read: libFuzzer's report of this program's own aborts.
struct sigaction program_abort {};

/// A crash signal in the read jumps out of it; so does an abort while libdsk reads (the C
/// library's answer to the damage libdsk did to its own memory), and only then.
void CatchCrashes() {
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(signal_number, &crash, nullptr);
  }
  sigaction(SIGABRT, &crash, &program_abort);
}

/// Gives SIGABRT back to libFuzzer once the read is over.
void KeepAborts() { sigaction(SIGABRT, &program_abort, nullptr); }

struct AbortsKept {
  ~AbortsKept() { KeepAborts(); }
};

/// The reports the sanitizer made during the read.
std::string reports;

void KeepReport(const char* report) { reports += report; }

/// After a read in which libdsk damaged memory (the sanitizer reported it, or the C library
/// aborted on it), nothing in this process can be trusted: the run ends, with what it found
/// told. In the program the reader child contains such damage. A report of this program's code
/// is a crash.
void EndIfMemoryDamaged(bool aborted) {
  if (reports.empty() && !aborted) return;
  if (!reports.empty() && !IsLibdskFault(reports)) std::abort();
  std::fputs(
      "libdsk_in_process_fuzz: libdsk damaged its own memory reading the last input (the "
      "reader child contains that; this process cannot go on): the run ends here\n",
      stderr);
  std::fflush(stderr);
  _exit(0);
}

/// The read, a mebibyte of stack below the frame the crash jumps back to: what libdsk writes
/// past a buffer of its stack lands there, not in the frames that the jump returns through.
[[gnu::noinline]] drives::DecodedVolume DecodeBelowPadding(int image) {
  volatile char padding[1 << 20];
  padding[0] = 0;
  const AbortsKept kept;
  drives::DecodedVolume volume =
      drives::DecodeThroughLibdsk("/proc/self/fd/" + std::to_string(image), "", {});
  padding[sizeof padding - 1] = 0;
  return volume;
}

}  // namespace
#else
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024:fast_unwind_on_fatal=0";
}

namespace {

/// Where the sanitizers write while a read runs: "sanitizer.PID" in the run's folder.
constexpr const char* kReports = "sanitizer";

/// Waits, for at most ten seconds, until the process that writes the report `file`
/// ("sanitizer.PID") has ended: the read may be over while its child still writes.
void AwaitWriter(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const std::string pid = name.substr(name.find('.') + 1);
  if (pid == std::to_string(getpid())) return;
  for (int waited = 0; waited < 1000; ++waited) {
    std::ifstream stat("/proc/" + pid + "/stat");
    const std::string fields((std::istreambuf_iterator<char>(stat)), {});
    // Gone, or a zombie: the state follows the name in its parentheses.
    const std::size_t name_end = fields.rfind(')');
    if (name_end == std::string::npos || fields.compare(name_end, 3, ") Z") == 0) return;
    usleep(10'000);
  }
}

/// Copies what the sanitizers reported during the read to standard error, and ends the run when
/// it holds an error of this program's code: a warning (a refused allocation) or a fault of
/// libdsk's own is the contained reader's to report, as a damaged image.
void TakeChildReports() {
  __sanitizer_set_report_path("stderr");
  bool ours = false;
  for (const auto& file : std::filesystem::directory_iterator(".")) {
    const std::string name = file.path().filename().string();
    if (!name.starts_with(std::string(kReports) + ".")) continue;
    AwaitWriter(file.path());
    std::ifstream in(file.path());
    const std::string report((std::istreambuf_iterator<char>(in)), {});
    const bool error = report.find("ERROR: ") != std::string::npos ||
                       report.find("runtime error: ") != std::string::npos;
    if (error && IsLibdskFault(report)) {
      std::fputs("libdsk_image_fuzz: a fault of libdsk's own, contained by the reader child:\n",
                 stderr);
    }
    std::fputs(report.c_str(), stderr);
    ours = ours || (error && !IsLibdskFault(report));
    std::filesystem::remove(file.path());
  }
  if (ours) std::abort();
}

/// The read in the reader child, with what the sanitizers said meanwhile taken.
drives::DecodedVolume ReadInChild(int image, std::size_t size) {
  __sanitizer_set_report_path(kReports);
  struct Reports {
    ~Reports() { TakeChildReports(); }
  } reports;
  return drives::DecodeImageThroughLibdsk(image, size, "");
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  process::OwnedFd owned(memfd_create("fuzz-image", MFD_CLOEXEC));
  const int image = owned.get();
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
    __asan_set_error_report_callback(KeepReport);
    reports.clear();
    if (const int signal_number = sigsetjmp(out_of_libdsk, 1); signal_number != 0) {
      KeepAborts();
      owned.Reset();
      EndIfMemoryDamaged(signal_number == SIGABRT);
      return 0;  // libdsk crashed: a damaged image, as the contained reader says
    }
    drives::DecodedVolume volume = [&] {
      struct Checked {
        ~Checked() { EndIfMemoryDamaged(false); }
      } checked;
      return DecodeBelowPadding(image);
    }();
#else
    drives::DecodedVolume volume = ReadInChild(image, size);
#endif
    drives::RootDirectory root = drives::ReadFatRoot(volume);
    std::string listing = drives::FormatDirListing('A', root);
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r')) std::abort();
      if (listing[i] == '\x1A') std::abort();
    }
  } catch (const drives::DriveError&) {
  }
  return 0;
}
