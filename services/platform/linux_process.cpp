// The interpreter, started with the project's toolkit. Its standard output and standard error
// share one pipe, read here while it runs, so that its messages and questions reach the text
// screen in the order it wrote them. It runs in a process group of its own, ended with the run
// (gently first, so that it can clean up after itself), and that group is the terminal's
// foreground group while it runs: it may read a key, and Ctrl-C reaches it alone.
//
// The run is over when the interpreter has ended, even while something it left behind still
// holds the pipe: what is in the pipe then is shown, and the rest of its group is ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "codes/interpreter_path.h"
#include "process/child.h"
#include "process/child_groups.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "process/signals.h"
#include "services/platform/process.h"
#include "services/platform/terminal_session.h"

extern char** environ;

namespace quorvent {
namespace {

// Shows what is in the pipe now, without waiting; false at its end.
bool ShowWhatIsThere(int fd, const ProcessOutput& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 && errno == EAGAIN;
    output(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

// Shows what the interpreter writes until it has ended and the pipe is drained, or the pipe's
// last writer has closed it. A resize meanwhile is drawn at once.
void ShowUntilItEnds(int fd, const process::Child& child, const ProcessOutput& output) {
  pollfd watched[3] = {
      {fd, POLLIN, 0}, {child.end_fd(), POLLIN, 0}, {TerminalEventFd(), POLLIN, 0}};
  int count = TerminalEventFd() >= 0 ? 3 : 2;
  for (;;) {
    if (process::PollUntil(watched, count, process::kNoDeadline) < 0) return;
    if (watched[0].revents != 0 && !ShowWhatIsThere(fd, output)) return;
    if (watched[1].revents != 0) {
      ShowWhatIsThere(fd, output);
      return;
    }
    bool breaks_pending = false;
    if (count == 3 && watched[2].revents != 0 && TakeResizeOnly(breaks_pending)) NotifyResize();
    // A Ctrl-Break from outside is for the key wait after the run.
    if (breaks_pending) count = 2;
  }
}

// Takes the terminal's foreground back at the end of its scope (the child may have taken it even
// when its start failed).
struct ForegroundBack {
  ForegroundBack() = default;
  ~ForegroundBack() { TakeForegroundBack(); }
  ForegroundBack(const ForegroundBack&) = delete;
  ForegroundBack& operator=(const ForegroundBack&) = delete;
};

class LinuxProcessRunner : public ProcessRunner {
 public:
  int Run(const std::string& path, const std::string& argument,
          const ProcessOutput& output) override {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    const process::OwnedFd read_end(ends[0]);
    process::OwnedFd write_end(ends[1]);
    // The interpreter's end of the pipe blocks as usual.
    fcntl(write_end.get(), F_SETFL, 0);
    process::StartOptions options;
    options.input = process::kInherited;
    options.output = write_end.get();
    options.error = write_end.get();
    options.group_end = process::GroupEnd::kTerminateFirst;
    // What a COMSPEC leaves running ends with the program too, even one that is killed.
    options.guard_group = true;
    options.foreground_terminal = ForegroundTerminal();

    // This program is in the background until it takes the terminal back: drawing the
    // interpreter's output and taking the foreground back must not stop it.
    const process::SignalsBlocked background({SIGTTOU});
    // Noted before the start: an end of the run meanwhile must take the terminal back too.
    if (options.foreground_terminal >= 0) NoteForegroundLent(options.foreground_terminal, 0);
    process::Child child;
    // However the run is left (an error raised while its output was shown included), the
    // terminal comes back first and then the group is ended.
    const ForegroundBack foreground_back;
    const int error = process::Start(path, {path, argument}, options, child);
    if (error != 0) return error;
    if (options.foreground_terminal >= 0) {
      NoteForegroundLent(options.foreground_terminal, child.pid());
    }
    // Only the interpreter's group holds the write end now, so the pipe ends when it does.
    write_end.Reset();
    ShowUntilItEnds(read_end.get(), child, output);
    child.WaitUntil(process::kNoDeadline);
    WakeForPendingBreaks();
    return 0;
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> MakeLinuxProcessRunner() {
  return std::make_unique<LinuxProcessRunner>();
}

std::string FindInterpreter() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string beside_program =
      error ? std::string(kInterpreterName)
            : (program.parent_path() / std::string(kInterpreterName)).string();
  return InterpreterPath(environ, beside_program);
}

}  // namespace quorvent
