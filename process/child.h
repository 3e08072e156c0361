#pragma once
// Starting a child process, the one way every program of the project does it: in a process group
// of its own that is noted to be ended with the run, with the signals in their ordinary state, no
// descriptor but the ones given, and an end when its parent ends.

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "process/child_groups.h"
#include "process/io.h"
#include "process/owned_fd.h"

namespace process {

/// A standard descriptor of the child that is /dev/null.
inline constexpr int kNullDevice = -1;
/// A standard descriptor of the child that is this process's own of the same number.
inline constexpr int kInherited = -2;

/// How a child starts.
struct StartOptions {
  /// The child's standard input, output and error: a descriptor of this process (it gets a copy
  /// at 0, 1 or 2), kNullDevice or kInherited.
  int input = kNullDevice;
  int output = kNullDevice;
  int error = kNullDevice;
  /// Further descriptors that stay open in the child at their own numbers; every other one is
  /// closed, whether or not it was marked close-on-exec.
  std::vector<int> keep;
  /// How the child's group (it leads one of its own) is ended with the run.
  GroupEnd group_end = GroupEnd::kKill;
  /// A terminal whose foreground the child's group takes before the child runs, so that it never
  /// meets the terminal from the background; -1 for none.
  int foreground_terminal = -1;
  /// The signal the child gets when the thread that started it ends (the program, since only the
  /// main thread starts children), checked once it is set so that a parent gone before that is
  /// noticed too; 0 for none.
  int parent_death_signal = SIGKILL;
  /// The whole group, whatever the program starts in it (`filter | lp`, a background child),
  /// ends when the starting thread ends, SIGKILL of it included, and not just the child: the
  /// group is led by a small guard that runs the program as its own child, takes its status as
  /// its own, and ends the group (as `group_end` says) when its parent is gone.
  bool guard_group = false;
  /// Resource limits {RLIMIT_..., value}, each set as the soft and the hard limit.
  std::vector<std::pair<int, rlim_t>> limits;
};

/// A started child, from its start until it is reaped. However it is left, a child that still
/// runs is ended with its group and reaped: nothing outlives its owner.
class Child {
 public:
  Child() = default;
  ~Child() { End(); }
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// Started and not yet reaped.
  bool running() const { return pid_ > 0; }
  /// A descriptor that polls readable once the child has ended (its pidfd); -1 without one.
  int end_fd() const { return pidfd_.get(); }

  /// Waits until the child has ended or `deadline` passes, going on after signals. The child is
  /// left unreaped, so its group number cannot pass to a stranger. True when it has ended.
  bool WaitUntil(Clock::time_point deadline);
  /// Waits for the end, forgets the group and reaps the child: its wait status.
  int Reap();
  /// Sends `signal` to the child's whole group.
  void Signal(int signal) const;
  /// The bytes every process of the child's group has read and written so far (the kernel's
  /// rchar and wchar): a sign of life for a limit on progress, since a command that is busy
  /// handing its input on (to a slow printer) reads none of it meanwhile. 0 when not known.
  std::uint64_t GroupTraffic() const;
  /// The processor time the child itself has used so far (the kernel's utime and stime); zero
  /// when not known.
  std::chrono::milliseconds ProcessorTime() const;
  /// Ends the whole group at once (SIGKILL) and reaps the child when it ends within `limit` (a
  /// child stuck in the kernel is left, and its group forgotten).
  void End(std::chrono::milliseconds limit = std::chrono::seconds(2));

 private:
  friend struct Starter;

  pid_t pid_ = -1;
  OwnedFd pidfd_;
};

/// Starts the program `path` with `arguments` (the first is its name) and this program's
/// environment. 0, with `child` running, or the errno of a start that failed (the program's
/// own exec failure included; ECANCELED once the run is ending).
int Start(const std::string& path, const std::vector<std::string>& arguments,
          const StartOptions& options, Child& child);

/// Runs `body` in a forked copy of this process that ends with status 0 when it returns: for
/// code that is not to be trusted in this process. 0 or the errno of the fork.
int StartFunction(const std::function<void()>& body, const StartOptions& options, Child& child);

/// Waits up to `limit` for the ended children of this process and reaps them: for the end of a
/// run, after their groups were ended.
void ReapEndedChildren(std::chrono::milliseconds limit);

}  // namespace process
