// The output written under a temporary name and renamed when complete, standard output, or a
// print command's standard input.
#include "preview/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

extern char** environ;

namespace quorvent::preview {
namespace {

// The print command while it runs, for the handler of a signal that ends this program: a print
// command that saw the end of its input would print a truncated drawing, so it is ended first.
// It stays in this program's process group, so that whoever ends that group ends it too.
volatile sig_atomic_t running_command = -1;

void OnEndingSignal(int signal_number) {
  if (running_command > 0) kill(running_command, SIGKILL);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

constexpr std::initializer_list<int> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void HandleEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
}

// Waits for `pid` to end and gives its status.
int StatusOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace

OutputFile::OutputFile(std::string path, std::optional<std::string> command)
    : path_(std::move(path)), command_(std::move(command)) {}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::name() const {
  if (command_) return "the print command '" + *command_ + "'";
  return path_ == "-" ? "standard output" : path_;
}

// Starts the command on a pipe, with the signals in their ordinary state (this program ignores
// SIGPIPE, and an ignored signal would stay ignored across the exec).
bool OutputFile::StartCommand() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::string shell = "sh", option = "-c", text = *command_;
  char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
  HandleEndingSignals();
  sigset_t ending, saved;
  sigemptyset(&ending);
  for (int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
  sigprocmask(SIG_BLOCK, &ending, &saved);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
  if (error == 0) running_command = pid;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (error != 0 || (file_ = fdopen(ends[1], "wb")) == nullptr) {
    const int failure = error != 0 ? error : errno;
    close(ends[1]);
    if (error == 0) {
      kill(pid, SIGKILL);
      StatusOf(pid);
      running_command = -1;
    }
    errno = failure;
    return false;
  }
  pid_ = pid;
  return true;
}

// The end of the drawing: the command has its whole input and must end with status 0.
std::optional<std::string> OutputFile::EndCommand() {
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const int error = errno;
  std::fclose(file);
  const int status = StatusOf(pid_);
  pid_ = -1;
  running_command = -1;
  if (!flushed) return std::strerror(error);
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "it ended with status " + std::to_string(WEXITSTATUS(status));
  return std::nullopt;
}

bool OutputFile::Open() {
  if (command_) return StartCommand();
  if (path_ == "-") {
    file_ = stdout;
    return true;
  }
  // A device, a pipe or a link is written in place; only a plain file is replaced whole.
  struct stat existing;
  if (lstat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    file_ = std::fopen(path_.c_str(), "wb");
    return file_ != nullptr;
  }
  std::vector<char> name(path_.begin(), path_.end());
  const std::string tail = ".XXXXXX";
  name.insert(name.end(), tail.begin(), tail.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  temporary_ = name.data();
  // mkstemp makes the file private; the finished file gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    errno = error;
    return false;
  }
  return true;
}

bool OutputFile::Write(const unsigned char* data, std::size_t size) {
  if (failed_) {
    errno = error_;
    return false;
  }
  if ((file_ == nullptr && !Open()) || std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  return true;
}

std::optional<std::string> OutputFile::Commit() {
  if (failed_) return std::strerror(error_);
  if (file_ == nullptr) return std::nullopt;
  if (pid_ > 0) return EndCommand();
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  int error = errno;
  const bool closed = file == stdout || std::fclose(file) == 0;
  if (flushed && !closed) error = errno;
  if (!flushed || !closed) {
    Abandon();
    return std::strerror(error);
  }
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = errno;
      Abandon();
      return std::strerror(error);
    }
    temporary_.clear();
  }
  return std::nullopt;
}

void OutputFile::Abandon() {
  // The command dies before its input ends, so that it never prints a truncated drawing.
  if (pid_ > 0) kill(pid_, SIGKILL);
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  if (pid_ > 0) {
    StatusOf(pid_);
    pid_ = -1;
    running_command = -1;
  }
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace quorvent::preview
