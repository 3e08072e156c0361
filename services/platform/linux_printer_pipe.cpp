// A print command: `/bin/sh -c COMMAND`, one run of it for every print job.
//
// The job is spooled in memory from its first byte and the command started only at the job's
// end, with the complete job as its standard input. So the command never sees the end of an
// incomplete job, whatever ends this program (SIGKILL included): a job that is not finished
// (a lost job, an abnormal end of the program) is dropped before any command saw a byte of it.
// The command reads a file, so what it left unread is known once it has ended.
//
// The command runs in a process group of its own that ends with the run. Its standard output
// goes to /dev/null and its standard error to a file in memory: the text screen owns the
// terminal, and a spooler's "request id is ..." or a complaint would be drawn over it. The end
// of that file goes with a failure's report on standard error. A file and not a pipe, so that a
// command that writes a lot there never waits for this program to read it.

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "process/child.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "process/signals.h"
#include "services/platform/linux_printer_fd.h"
#include "services/platform/printer_device.h"

namespace quorvent::linux_printer {
namespace {

using std::chrono::milliseconds;

// How much of the end of the command's standard error goes with a report.
constexpr std::size_t kErrorTail = 4096;
// How often the wait for the command looks at how far it has read.
constexpr milliseconds kProgressLook{200};

// The last bytes of `fd`, a file the command appended to. The report cleans them for the
// terminal.
std::string TailOf(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) return {};
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t from = size > kErrorTail ? size - kErrorTail : 0;
  std::string text(size - from, '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), static_cast<off_t>(from));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Cut back to a whole line where a line ends within the tail; a last line longer than the
  // tail is kept as its end.
  if (from > 0) {
    const std::size_t line = text.find('\n');
    if (line != std::string::npos) text.erase(0, line + 1);
  }
  return text;
}

// Frees the memory of all but the end of `fd`, the command's standard error in memory, so that a
// talkative command costs no more than the tail a report can show. The size stays as it is (the
// front becomes a hole), so the command's appends and TailOf() go on as before.
void DropAllButTheTail(int fd) {
  constexpr off_t kPage = 4096;
  constexpr off_t kKept = kPage + static_cast<off_t>(kErrorTail);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 16 * kKept) return;
  const off_t hole = (info.st_size - kKept) / kPage * kPage;
  fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, hole);
}

// Adds a line of this program's own to what the command said.
void AddLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += '\n';
  text += line;
}

std::string Seconds(milliseconds limit) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " seconds";
}

// One print job: the spool while it is written, the command's run at its end.
class PipePrinter : public PrinterDevice {
 public:
  PipePrinter(std::string command, process::OwnedFd spool, milliseconds limit)
      : command_(std::move(command)), spool_(std::move(spool)), limit_(limit) {}
  ~PipePrinter() override { Abandon(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    WriteResult result;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const off_t before = lseek(spool_.get(), 0, SEEK_END);
    if (spool_.valid() && process::WriteAll(spool_.get(), text)) {
      result.taken = bytes.size();
      return result;
    }
    // Memory for the spool ran out: that is no printer out of paper.
    const int error = errno == ENOSPC ? ENOMEM : errno;
    // Exactly the bytes before the failing write are in the job.
    if (before >= 0 && ftruncate(spool_.get(), before) == 0) result.taken = 0;
    Abandon();
    result.ok = false;
    result.report = {.error = error, .detail = "the print job could not be held in memory"};
    return result;
  }

  void Close() override { CloseAndReport(); }

  // The end of the job: the command gets all of it and must read it all and end by itself with
  // status 0, making progress at least once within every `limit`.
  std::optional<DeviceReport> CloseAndReport() override {
    if (!spool_.valid()) return std::nullopt;
    process::OwnedFd spool = std::move(spool_);
    const off_t size = lseek(spool.get(), 0, SEEK_END);
    process::OwnedFd errors(memfd_create("print-command-errors", MFD_CLOEXEC));
    process::StartOptions options;
    options.input = spool.get();
    // All of `filter | lp` ends with the program, even one that is killed.
    options.guard_group = true;
    options.error = errors.valid() ? errors.get() : process::kNullDevice;
    process::Child child;
    int error = lseek(spool.get(), 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0) error = process::Start("/bin/sh", {"sh", "-c", command_}, options, child);
    if (error != 0) return DeviceReport{.error = error, .at_open = true};

    // The command's standard input shares the spool's offset: how far it has read.
    off_t read_so_far = 0;
    unsigned continues = process::ContinueCount();
    std::uint64_t traffic = 0;
    process::Clock::time_point deadline = process::Clock::now() + limit_;
    while (!child.WaitUntil(std::min(deadline, process::Clock::now() + kProgressLook))) {
      DropAllButTheTail(errors.get());
      const off_t now_at = lseek(spool.get(), 0, SEEK_CUR);
      const std::uint64_t now_traffic = child.GroupTraffic();
      // Progress: the command read more of the job, or handed more of it on (to a slow printer,
      // while what it read already waits), or the program's stop with its children has ended.
      if (now_at != read_so_far || now_traffic != traffic ||
          process::ContinueCount() != continues) {
        read_so_far = now_at;
        traffic = now_traffic;
        continues = process::ContinueCount();
        deadline = process::Clock::now() + limit_;
      } else if (process::Clock::now() >= deadline) {
        child.End();
        std::string detail = TailOf(errors.get());
        AddLine(detail, read_so_far < size
                            ? "the print command took no bytes for " + Seconds(limit_)
                            : "the print command did not end within " + Seconds(limit_) +
                                  " of the end of the job");
        return DeviceReport{.no_progress = true, .detail = detail};
      }
    }
    const off_t unread = size - lseek(spool.get(), 0, SEEK_CUR);
    const int status = child.Reap();
    std::string detail = TailOf(errors.get());
    if (unread > 0) {
      AddLine(detail, "the print command ended without reading " + std::to_string(unread) +
                          " bytes of the job");
      return DeviceReport{.command_failed = true, .detail = detail};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      // Many commands fail without a word: the status at least says that it was the command.
      AddLine(detail,
              WIFEXITED(status)
                  ? "the print command ended with status " + std::to_string(WEXITSTATUS(status))
                  : "the print command was ended by signal " + std::to_string(WTERMSIG(status)));
      return DeviceReport{.command_failed = true, .detail = detail};
    }
    return std::nullopt;
  }

  bool MakesJobs() const override { return true; }

  // The job is dropped unseen: no command has been started for it.
  void Abandon() override { spool_.Reset(); }

 private:
  std::string command_;
  process::OwnedFd spool_;  // the job so far; closed once the job has been handed over
  milliseconds limit_;
};

}  // namespace

std::unique_ptr<PrinterDevice> OpenPrintCommand(const std::string& command, milliseconds limit,
                                                DeviceReport& report) {
  process::OwnedFd spool(memfd_create("print-job", MFD_CLOEXEC));
  if (!spool.valid()) {
    report = {.error = errno, .at_open = true};
    return nullptr;
  }
  return std::make_unique<PipePrinter>(command, std::move(spool), limit);
}

}  // namespace quorvent::linux_printer
