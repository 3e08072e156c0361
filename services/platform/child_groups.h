#pragma once
// The process groups of the program's children that must not outlive it: the command
// interpreter while it runs, a print command while its job is open. Whoever starts such a child
// in a group of its own notes the group here and forgets it once the child has been waited for.
//
// Kept in plain static storage, so that the handler of an ending signal can end every noted
// group (before the terminal is given back and before the children's pipes are closed by the
// exit) without calling anything unsafe.

#include <signal.h>
#include <sys/types.h>

#include <initializer_list>

namespace quorvent {

/// Notes a process group to end on an abnormal end of the program. Returns false when the table
/// is full (the caller then ends its child itself; it has nothing else to fall back on).
bool NoteChildGroup(pid_t group);

/// Forgets a group noted before (nothing when it was not noted).
void ForgetChildGroup(pid_t group);

/// Sends SIGKILL to every noted group and forgets them all. Async-signal-safe. SIGKILL and not
/// a gentler signal: a print command must die before it can see the end of its input, or a
/// spooler would submit the truncated job.
void EndChildGroups();

/// Blocks `signals` for the life of the object, and then puts the mask back as it was.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> signals);
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

/// Blocks the signals that end the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) for its life: for
/// a change to the table, and from a child's start until its group is noted, so that the
/// handler never misses one.
class EndingSignalsBlocked : public SignalsBlocked {
 public:
  EndingSignalsBlocked() : SignalsBlocked({SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {}
};

}  // namespace quorvent
