// The fork, the waits and the reaping of every child of the project's programs: nothing else
// calls fork, waitpid or waitid.
//
// Between the fork and the exec (or the body) the child calls only what is safe in a copy of a
// process that may have other threads: every signal stays blocked until the dispositions are the
// ordinary ones again, so that no handler of the parent runs in the child.

#include "process/child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "process/child_groups.h"
#include "process/owned_fd.h"

extern char** environ;

namespace process {

// Everything the child needs, made before the fork: the child itself allocates nothing.
struct Starter {
  explicit Starter(const StartOptions& given) : options(given) {}

  const StartOptions& options;
  const char* path = nullptr;    // nullptr: run `body`
  std::vector<char*> arguments;  // null-terminated
  const std::function<void()>* body = nullptr;
  std::vector<int> stay;  // sorted: the descriptors kept above 2
  pid_t parent = getpid();

  [[noreturn]] void InChild(int report) const;
  void GuardGroup(int report) const;
  int Run(Child& child);
};

namespace {

// The child's standard descriptor `number` from `source`.
void PlaceStandard(int number, int source, int& null_device) {
  if (source == kInherited) return;
  if (source == kNullDevice) {
    if (null_device < 0) null_device = open("/dev/null", O_RDWR);
    source = null_device;
  }
  if (source == number) {
    fcntl(number, F_SETFD, 0);
  } else if (source >= 0) {
    dup2(source, number);
  }
}

// Closes the descriptors from `from` to `to` that /proc/self/fd lists, read into a buffer on
// the stack (a forked child allocates nothing); false when the list cannot be read.
bool CloseListed(unsigned int from, unsigned int to) {
  const OwnedFd listing(open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int folder = listing.get();
  if (folder < 0) return false;
  alignas(dirent64) char buffer[4096];
  long got;
  while ((got = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      unsigned long fd = 0;
      const char* digit = entry->d_name;
      for (; *digit >= '0' && *digit <= '9' && fd <= UINT_MAX; ++digit) {
        fd = fd * 10 + static_cast<unsigned long>(*digit - '0');
      }
      if (*digit != '\0' || digit == entry->d_name || fd == static_cast<unsigned long>(folder)) {
        continue;  // "." and ".."
      }
      if (fd >= from && fd <= to) CloseUnowned(static_cast<int>(fd));
    }
  }
  return got == 0;
}

// Closes the descriptors `from` to `to`. Where the kernel has no close_range (before Linux 5.9,
// or a filter that refuses it), those that are open, else one by one up to the descriptor limit,
// which a container may set at a million.
void CloseRange(unsigned int from, unsigned int to) {
  if (close_range(from, to, 0) == 0 || CloseListed(from, to)) return;
  rlimit open_files{};
  const rlim_t most = getrlimit(RLIMIT_NOFILE, &open_files) == 0 ? open_files.rlim_cur : 1024;
  const std::uint64_t end = std::min<std::uint64_t>({most, 1u << 20, std::uint64_t{to} + 1});
  for (std::uint64_t fd = from; fd < end; ++fd) CloseUnowned(static_cast<int>(fd));
}

// Closes every descriptor from 3 up but those in `stay` (sorted).
void CloseAllBut(const std::vector<int>& stay) {
  unsigned int from = 3;
  for (int fd : stay) {
    if (fd < 3) continue;
    const auto kept = static_cast<unsigned int>(fd);
    if (kept > from) CloseRange(from, kept - 1);
    from = kept + 1;
  }
  CloseRange(from, UINT_MAX);
}

void DefaultSignals() {
  struct sigaction ordinary {};
  ordinary.sa_handler = SIG_DFL;
  sigemptyset(&ordinary.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      sigaction(signal_number, &ordinary, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int OpenPidFd(pid_t pid) {
  // Through syscall(): the C library's own declaration lacks C linkage for C++ callers.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Blocks every signal for its life: a child forked meanwhile starts with all of them blocked.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

// The guard's signals: its parent's end, and its worker's.
constexpr int kParentEnded = SIGUSR1;

// Ends the guard's whole group, itself included, as `end` says.
[[noreturn]] void EndGuardedGroup(GroupEnd end, pid_t worker) {
  if (end == GroupEnd::kTerminateFirst) {
    kill(0, SIGTERM);
    kill(0, SIGCONT);
    const timespec pause{0, 10'000'000};
    for (int waited = 0; waited < 50 && !ChildHasEnded(worker); ++waited)
      nanosleep(&pause, nullptr);
  }
  kill(0, SIGKILL);
  _exit(137);
}

// Ends the guard as its worker ended: the same exit status, or the same signal.
[[noreturn]] void EndAsWorker(int status) {
  if (!WIFSIGNALED(status)) _exit(WEXITSTATUS(status));
  const int signal_number = WTERMSIG(status);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(signal_number, SIG_DFL);
  sigset_t just_it;
  sigemptyset(&just_it);
  sigaddset(&just_it, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
  kill(getpid(), signal_number);
  _exit(128 + signal_number);
}

// Returns in the worker, which goes on to run the program; the guard itself stays here. Every
// signal is blocked in both (the start blocked them all), so the guard takes its two by waiting.
void Starter::GuardGroup(int report) const {
  prctl(PR_SET_PDEATHSIG, kParentEnded);
  if (getppid() != parent) _exit(127);
  const pid_t guard = getpid();
  const pid_t worker = fork();
  if (worker == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != guard) _exit(127);
    return;
  }
  if (worker < 0) {
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
  }
  // Nothing of the program's descriptors stays open here: a pipe ends when the worker is done.
  CloseRange(0, UINT_MAX);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, kParentEnded);
  sigaddset(&waited, SIGCHLD);
  for (;;) {
    siginfo_t info{};
    const int signal_number = sigwaitinfo(&waited, &info);
    if (signal_number == kParentEnded) EndGuardedGroup(options.group_end, worker);
    int status = 0;
    if (signal_number == SIGCHLD && waitpid(worker, &status, WNOHANG) == worker) {
      EndAsWorker(status);
    }
  }
}

void Starter::InChild(int report) const {
  StartOwnChildTable();
  setpgid(0, 0);
  if (options.foreground_terminal >= 0) tcsetpgrp(options.foreground_terminal, getpid());
  if (options.parent_death_signal != 0) {
    prctl(PR_SET_PDEATHSIG, options.parent_death_signal);
    if (getppid() != parent) _exit(127);
  }
  if (options.guard_group) GuardGroup(report);
  int null_device = -1;
  PlaceStandard(STDIN_FILENO, options.input, null_device);
  PlaceStandard(STDOUT_FILENO, options.output, null_device);
  PlaceStandard(STDERR_FILENO, options.error, null_device);
  CloseAllBut(stay);
  for (int fd : options.keep) fcntl(fd, F_SETFD, 0);
  for (const auto& [resource, value] : options.limits) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
  }
  DefaultSignals();
  if (body == nullptr) {
    execve(path, arguments.data(), environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
  }
  CloseUnowned(report);
  try {
    (*body)();
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

int Starter::Run(Child& child) {
  child.End();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  OwnedFd report_read(ends[0]);
  OwnedFd report_write(ends[1]);
  stay = options.keep;
  stay.push_back(report_write.get());
  std::sort(stay.begin(), stay.end());

  pid_t pid;
  int refused = 0;
  {
    // From the fork until the group is noted, so that the end of the run ends this child too.
    const std::lock_guard held(ChildTableLock());
    if (NewChildrenRefused()) return ECANCELED;
    const AllSignalsBlocked blocked;
    pid = fork();
    if (pid == 0) InChild(report_write.get());
    if (pid < 0) return errno;
    // The parent's half of the race with the child's own setpgid.
    setpgid(pid, pid);
    if (!NoteChildGroupLocked(pid, options.group_end)) {
      // Nobody else would end it: it is not started at all. It is reaped once the lock is
      // given back, since reaping a child takes the lock too.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      refused = NewChildrenRefused() ? ECANCELED : EAGAIN;
    }
  }
  if (refused != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return refused;
  }
  child.pid_ = pid;
  child.pidfd_.Reset(OpenPidFd(pid));
  report_write.Reset();
  // A function that runs in the child itself, with no guard before it and no terminal to take,
  // has nothing to report: its start is not waited for, so that starting many (a scan's
  // workers) is not held up by each one's setting up.
  if (body != nullptr && !options.guard_group && options.foreground_terminal < 0) return 0;
  int error = 0;
  ssize_t got;
  do {
    got = read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    child.Reap();
    return error;
  }
  return 0;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    End();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
  }
  return *this;
}

bool Child::WaitUntil(Clock::time_point deadline) {
  if (pid_ <= 0) return true;
  if (pidfd_.valid()) {
    return WaitReady(pidfd_.get(), POLLIN, deadline) || (deadline == kNoDeadline);
  }
  // Without a pidfd: ask now and then.
  const timespec pause{0, 10'000'000};
  while (!ChildHasEnded(pid_)) {
    if (Clock::now() >= deadline) return false;
    nanosleep(&pause, nullptr);
  }
  return true;
}

int Child::Reap() {
  if (pid_ <= 0) return 0;
  WaitUntil(kNoDeadline);
  ForgetChildGroup(pid_);
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  pidfd_.Reset();
  return done < 0 ? 0 : status;
}

void Child::Signal(int signal) const {
  if (pid_ > 0) kill(-pid_, signal);
}

namespace {

// The fields of the process at `folder` (/proc/PID) that follow its name in its stat file,
// from its state on: the name, in parentheses, may hold anything. Empty when it is gone.
std::istringstream StatFields(const std::string& folder) {
  std::ifstream stat(folder + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  return std::istringstream(line.substr(line.rfind(')') + 1));
}

}  // namespace

std::uint64_t Child::GroupTraffic() const {
  if (pid_ <= 0) return 0;
  std::uint64_t traffic = 0;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return 0;
  while (const dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    std::istringstream fields = StatFields(folder);
    char state = 0;
    long parent = 0, group = 0;
    if (!(fields >> state >> parent >> group) || group != pid_) continue;
    std::ifstream io(folder + "/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value) {
      if (name == "rchar:" || name == "wchar:") traffic += value;
    }
  }
  closedir(processes);
  return traffic;
}

std::chrono::milliseconds Child::ProcessorTime() const {
  if (pid_ <= 0) return {};
  std::istringstream fields = StatFields("/proc/" + std::to_string(pid_));
  // The state, then ten fields before utime and stime.
  std::string skipped;
  for (int field = 3; field < 14 && fields >> skipped; ++field) {
  }
  unsigned long long user = 0, system = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!(fields >> user >> system) || ticks <= 0) return {};
  return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(ticks));
}

void Child::End(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return;
  Signal(SIGKILL);
  if (WaitUntil(Clock::now() + limit)) {
    Reap();
    return;
  }
  ForgetChildGroup(pid_);
  pid_ = -1;
  pidfd_.Reset();
}

int Start(const std::string& path, const std::vector<std::string>& arguments,
          const StartOptions& options, Child& child) {
  Starter starter(options);
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) starter.arguments.push_back(argument.data());
  starter.arguments.push_back(nullptr);
  starter.path = path.c_str();
  return starter.Run(child);
}

int StartFunction(const std::function<void()>& body, const StartOptions& options, Child& child) {
  Starter starter(options);
  starter.body = &body;
  return starter.Run(child);
}

void ReapEndedChildren(std::chrono::milliseconds limit) {
  const timespec pause{0, 10'000'000};
  for (auto waited = std::chrono::milliseconds(0); waited < limit;) {
    const pid_t ended = waitpid(-1, nullptr, WNOHANG);
    if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
    if (ended < 0) return;  // no children left
    nanosleep(&pause, nullptr);
    waited += std::chrono::milliseconds(10);
  }
}

}  // namespace process
