// A pipe to a print command: `/bin/sh -c COMMAND`, started at the first byte of a print job and
// given the end of its input at the job's end, so that every job is one run of the command.
//
// The command runs in a process group of its own, noted for the ending-signal handler. A job
// that is not to be printed (the no-progress limit, a lost job, an abnormal end of the program)
// ends the whole group with SIGKILL before the pipe is closed: a spooler that saw the end of its
// input would submit the truncated job.
//
// Its standard output goes to /dev/null and its standard error to a file in memory: the text
// screen owns the terminal, and a spooler's "request id is ..." or a complaint would be drawn
// over it. The end of that file goes with a failure's report on standard error. A file and not a
// pipe, so that a command that writes a lot there never waits for this program to read it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "services/platform/child_groups.h"
#include "services/platform/linux_printer_fd.h"
#include "services/platform/terminal_session.h"

extern char** environ;

namespace quorvent::linux_printer {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How much of the end of the command's standard error goes with a report.
constexpr std::size_t kErrorTail = 4096;
// After the command closed its input (EPIPE) it is given this long to finish its complaint.
constexpr milliseconds kEndAfterClosedInput{2000};

// Waits at most `limit` for `pid` to end, leaving it unreaped: a group whose leader is a zombie
// keeps its number, so it can still be ended as a whole. True when it has ended.
bool EndsWithin(pid_t pid, milliseconds limit) {
  // Through syscall(): the C library's own declaration lacks C linkage for C++ callers.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const Clock::time_point deadline = Clock::now() + limit;
  if (pidfd >= 0) {
    int ready;
    do {
      const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
      pollfd entry{pidfd, POLLIN, 0};
      ready = poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    close(pidfd);
    return ready != 0;
  }
  // Without pidfd: ask now and then.
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno != EINTR;  // not our child any more: nothing to wait for
    }
    if (info.si_pid == pid) return true;
    if (Clock::now() >= deadline) return false;
    usleep(10'000);
  }
}

// The exit status of `pid`, which has ended; 0 when someone else reaped it.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? 0 : status;
}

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

class PipePrinter : public PrinterDevice {
 public:
  PipePrinter(int fd, pid_t pid, int errors, milliseconds limit)
      : fd_(fd), pid_(pid), errors_(errors), limit_(limit) {}
  ~PipePrinter() override { Abandon(); }

  WriteResult Write(std::span<const std::byte> bytes) override {
    WriteResult result = WriteAll(fd_, bytes, limit_, false);
    DropAllButTheTail(errors_);
    if (!result.ok) {
      // The job is lost either way. A command that closed its input is on its way out and may
      // still be saying why; one that stopped reading is ended at once.
      if (result.report.error == EPIPE) EndsWithin(pid_, kEndAfterClosedInput);
      Abandon();
      std::string detail = detail_;
      if (result.report.error == EPIPE) {
        AddLine(detail, "the print command ended without reading all of the job");
      } else if (!result.report.detail.empty()) {
        AddLine(detail, "the print command " + result.report.detail);
      }
      result.report.detail = detail;
    }
    return result;
  }

  void Close() override { CloseAndReport(); }

  // The end of the input is the end of the job. The command must then end by itself within the
  // limit, having read every byte, with status 0.
  std::optional<DeviceReport> CloseAndReport() override {
    if (pid_ < 0) return std::nullopt;
    // A second reading end, opened before ours is closed: what the command leaves unread stays
    // countable after it has ended.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int unread_end = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    close(fd_);
    fd_ = -1;
    const bool ended = EndsWithin(pid_, limit_);
    int unread = 0;
    if (ended && unread_end >= 0 && ioctl(unread_end, FIONREAD, &unread) != 0) unread = 0;
    if (unread_end >= 0) close(unread_end);
    if (!ended) {
      Abandon();
      std::string detail = detail_;
      AddLine(detail, "the print command did not end within " +
                          std::to_string(std::chrono::ceil<std::chrono::seconds>(limit_).count()) +
                          " seconds of the end of the job");
      return DeviceReport{.no_progress = true, .detail = detail};
    }
    const int status = Reap();
    std::string detail = TailOf(errors_);
    CloseErrors();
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

  // The whole group dies before the pipe is closed, so nothing in it sees the end of the input.
  void Abandon() override {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      // SIGKILL ends it at once, unless it is stuck in the kernel: then it is left unreaped.
      if (EndsWithin(pid_, limit_)) Reap();
      pid_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (errors_ >= 0) detail_ = TailOf(errors_);
    CloseErrors();
  }

 private:
  // Reaps the ended command, forgetting its group first: a group number is free for reuse once
  // its leader is reaped, and the ending-signal handler must never end a stranger.
  int Reap() {
    ForgetChildGroup(pid_);
    const int status = ExitStatusOf(pid_);
    pid_ = -1;
    return status;
  }
  void CloseErrors() {
    if (errors_ >= 0) close(errors_);
    errors_ = -1;
  }

  int fd_;
  pid_t pid_;
  int errors_;  // the command's standard error
  milliseconds limit_;
  std::string detail_;  // the end of that standard error, once the command was ended
};

// The command starts with the signals in their ordinary state: this program ignores SIGPIPE
// (a print command that ends early must not end it), and an ignored signal would stay ignored
// across the exec. It leads a process group of its own.
bool PrepareAttributes(posix_spawnattr_t& attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    sigaddset(&defaults, signal_number);
  }
  sigset_t none;
  sigemptyset(&none);
  return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
         posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETPGROUP) == 0;
}

}  // namespace

std::unique_ptr<PrinterDevice> OpenPrintCommand(const std::string& command, milliseconds limit,
                                                DeviceReport& report) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report = {.error = errno, .at_open = true};
    return nullptr;
  }
  const int errors = memfd_create("print-command-errors", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errors >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  int result = PrepareAttributes(attributes) ? 0 : EINVAL;

  std::string shell = "sh", option = "-c", text = command;
  char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t pid = -1;
  // Without a terminal nothing else has installed the handler that ends the noted groups.
  InstallTerminalSignals(false);
  {
    // From before the command starts until its group is noted.
    const EndingSignalsBlocked blocked;
    if (result == 0) {
      result = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
    }
    // A full table leaves the group to this object alone: it still ends it on every path the
    // program itself takes.
    if (result == 0) NoteChildGroup(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (result != 0) {
    close(ends[1]);
    if (errors >= 0) close(errors);
    report = {.error = result, .at_open = true};
    return nullptr;
  }
  // Non-blocking, so that a command that stops reading is noticed by the no-progress limit.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<PipePrinter>(ends[1], pid, errors, limit);
}

}  // namespace quorvent::linux_printer
