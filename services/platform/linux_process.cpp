// The interpreter started with posix_spawn. Its standard output and standard error share one
// pipe, read here while it runs, so that its messages and questions reach the text screen in
// the order it wrote them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "services/platform/process.h"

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

// The spawn settings: both output descriptors onto the pipe, and signals as a fresh program
// expects them (a disposition this program ignores must not be inherited by the interpreter).
class SpawnSettings {
 public:
  explicit SpawnSettings(int output_fd) {
    error_ = posix_spawn_file_actions_init(&actions_);
    if (error_ != 0) return;
    actions_ready_ = true;
    error_ = posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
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
    error_ = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

void WaitForEnd(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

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
    const SpawnSettings settings(write_end.get());
    if (settings.error() != 0) return settings.error();

    std::string path_argument = path;
    std::string text_argument = argument;
    char* const arguments[] = {path_argument.data(), text_argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(),
                                  arguments, environ);
    // Only the interpreter may hold the write end now, so the pipe ends when it does.
    write_end.Reset();
    if (error != 0) return error;
    try {
      ReadUntilEnd(read_end.get(), output);
    } catch (...) {
      read_end.Reset();
      WaitForEnd(pid);
      throw;
    }
    WaitForEnd(pid);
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
