// A pipe to a print command: `/bin/sh -c COMMAND`, started at the open and ended at the close, so
// that every stretch between two closes of the channel becomes one print job.
//
// The command's standard output and standard error go to /dev/null: the text screen owns the
// terminal, and a spooler's "request id is ..." or a complaint would be drawn over it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "services/platform/linux_printer_fd.h"

extern char** environ;

namespace quorvent::linux_printer {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `pid` to end, at most `limit` when the system can wait with a limit. False when it
// was still running at the limit.
bool WaitForEnd(pid_t pid, std::chrono::milliseconds limit, int& status) {
  // Through syscall(): the C library's own declaration lacks C linkage for C++ callers.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    const Clock::time_point deadline = Clock::now() + limit;
    int ready;
    do {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd entry{pidfd, POLLIN, 0};
      ready = poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    close(pidfd);
    if (ready == 0) return false;
  }
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  // Someone else reaped it: nothing is known against it.
  if (done < 0) status = 0;
  return true;
}

class PipePrinter : public PrinterDevice {
 public:
  PipePrinter(int fd, pid_t pid, std::chrono::milliseconds limit)
      : fd_(fd), pid_(pid), limit_(limit) {}
  ~PipePrinter() override { Close(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    WriteResult result = WriteAll(fd_, bytes, limit_, false);
    if (!result.ok) failed_ = true;
    return result;
  }

  void Close() override { CloseAndReport(); }

  // The end of the input is the end of the job; a command that then fails did not print it.
  std::optional<DeviceReport> CloseAndReport() override {
    if (pid_ < 0) return std::nullopt;
    close(fd_);
    // After a failed write the job is lost and the command may never end by itself (one that
    // stopped reading): ask it to stop. Its failure has already been reported.
    if (failed_) kill(pid_, SIGTERM);
    int status = 0;
    bool ended = WaitForEnd(pid_, limit_, status);
    if (!ended) {
      kill(pid_, SIGKILL);
      WaitForEnd(pid_, limit_, status);
    }
    pid_ = -1;
    if (failed_) return std::nullopt;
    if (!ended) return DeviceReport{.no_progress = true};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return DeviceReport{.command_failed = true};
    }
    return std::nullopt;
  }

 private:
  int fd_;
  pid_t pid_;
  std::chrono::milliseconds limit_;
  bool failed_ = false;
};

// The command starts with the signals in their ordinary state: this program ignores SIGPIPE
// (a print command that ends early must not end it), and an ignored signal would stay ignored
// across the exec.
bool PrepareSignals(posix_spawnattr_t& attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    sigaddset(&defaults, signal_number);
  }
  sigset_t none;
  sigemptyset(&none);
  return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

}  // namespace

std::unique_ptr<PrinterDevice> OpenPrintCommand(const std::string& command,
                                                std::chrono::milliseconds limit,
                                                DeviceReport& report) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report = {.error = errno, .at_open = true};
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  int result = PrepareSignals(attributes) ? 0 : EINVAL;

  std::string shell = "sh", option = "-c", text = command;
  char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t pid = -1;
  if (result == 0) {
    result = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (result != 0) {
    close(ends[1]);
    report = {.error = result, .at_open = true};
    return nullptr;
  }
  // Non-blocking, so that a command that stops reading is noticed by the no-progress limit.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<PipePrinter>(ends[1], pid, limit);
}

}  // namespace quorvent::linux_printer
