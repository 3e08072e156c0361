// The interpreter started with posix_spawn. Its standard output and standard error share one
// pipe, read here while it runs, so that its messages and questions reach the text screen in
// the order it wrote them. It runs in a process group of its own, noted in the table of child
// groups so that an ending signal ends it, and that group is the terminal's foreground group
// while it runs: it may read a key, and Ctrl-C reaches it alone.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <vector>

#include "services/platform/child_groups.h"
#include "services/platform/process.h"
#include "services/platform/terminal_session.h"

extern char** environ;

namespace quorvent {
namespace {

// Closes a descriptor at the end of its scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The spawn settings: both output descriptors onto the pipe, a process group of its own made the
// foreground group of `terminal` (unless that is -1) before the interpreter starts, so it never
// meets the terminal from the background, and signals as a fresh program expects them (a
// disposition or mask of this program must not be inherited by the interpreter).
class SpawnSettings {
 public:
  SpawnSettings(int output_fd, int terminal) {
    error_ = posix_spawn_file_actions_init(&actions_);
    if (error_ != 0) return;
    actions_ready_ = true;
    // The foreground first: the terminal may be standard output, which the pipe then replaces.
    if (terminal >= 0) error_ = posix_spawn_file_actions_addtcsetpgrp_np(&actions_, terminal);
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, output_fd, STDERR_FILENO);
    if (error_ != 0) return;
    error_ = posix_spawnattr_init(&attributes_);
    if (error_ != 0) return;
    attributes_ready_ = true;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setpgroup(&attributes_, 0);
    error_ = posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSettings() {
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ready_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
  int error_ = 0;
};

// Waits until `pid` has ended, leaving it unreaped: while it is a zombie its number, which is
// also its group's, cannot be given to another process, so the group can still be forgotten (or
// ended) safely.
void WaitForEndUnreaped(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

void Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The running interpreter, from its start to its end. However the run is left (its end, or an
// error raised while its output was shown), the interpreter's group is ended if it still runs,
// the interpreter waited for, and the terminal's foreground taken back: nothing outlives the run.
class RunningChild {
 public:
  explicit RunningChild(pid_t pid) : pid_(pid) { NoteChildGroup(pid_); }
  ~RunningChild() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      WaitForEndUnreaped(pid_);
    }
    TakeForegroundBack();
    ForgetChildGroup(pid_);
    Reap(pid_);
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  void WaitForItsEnd() {
    WaitForEndUnreaped(pid_);
    ended_ = true;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

// Everything the program writes, until its last writer has closed the pipe.
void ReadUntilEnd(int fd, const ProcessOutput& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    output(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

class LinuxProcessRunner : public ProcessRunner {
 public:
  int Run(const std::string& path, const std::string& argument,
          const ProcessOutput& output) override {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return errno;
    OwnedFd read_end(ends[0]);
    OwnedFd write_end(ends[1]);
    const int terminal = ForegroundTerminal();
    const SpawnSettings settings(write_end.get(), terminal);
    if (settings.error() != 0) return settings.error();

    std::string path_argument = path;
    std::string text_argument = argument;
    char* const arguments[] = {path_argument.data(), text_argument.data(), nullptr};
    // This program is in the background until it takes the terminal back: drawing the
    // interpreter's output and taking the foreground back must not stop it.
    const SignalsBlocked background({SIGTTOU});
    std::optional<RunningChild> child;
    {
      // An ending signal must find the interpreter's group noted and the foreground lent.
      const EndingSignalsBlocked ending;
      if (terminal >= 0) NoteForegroundLent(terminal);
      pid_t pid = 0;
      const int error = posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(),
                                    arguments, environ);
      if (error != 0) {
        // The child may have taken the foreground before its start failed.
        TakeForegroundBack();
        return error;
      }
      child.emplace(pid);
    }
    // Only the interpreter may hold the write end now, so the pipe ends when it does.
    write_end.Reset();
    ReadUntilEnd(read_end.get(), output);
    child->WaitForItsEnd();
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
