#pragma once
// The process groups of a program's children that must not outlive it: the command interpreter
// while it runs, a print command while its job runs, the libdsk reader. Start() notes every group
// it makes here and the Child forgets it once reaped; the thread that ends the run on a signal
// ends every group still noted.

#include <sys/types.h>

#include <chrono>
#include <mutex>

namespace process {

/// How a group is ended with the run.
enum class GroupEnd {
  /// SIGKILL at once: a print command must never see the end of its input.
  kKill,
  /// SIGTERM (and SIGCONT, should it be stopped) first, so that it can clean up after itself
  /// (the interpreter's scratch folders and terminal modes); SIGKILL for what is left after a
  /// short grace.
  kTerminateFirst,
};

/// Notes a group to end with the run. False when the table is full or the run is ending: the
/// caller then ends its child itself.
bool NoteChildGroup(pid_t group, GroupEnd end = GroupEnd::kKill);

/// Forgets a group noted before (nothing when it was not noted). Call it before the leader is
/// reaped: a group number is free for reuse once its leader is gone, and a stranger's group must
/// never be ended.
void ForgetChildGroup(pid_t group);

/// Ends every noted group as it asked to be ended and forgets them all; waits at most `grace`
/// for the gentle ones before SIGKILL. Not for a signal handler: it takes the table's lock.
void EndChildGroups(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

/// Sends `signal` to every noted group: SIGSTOP and SIGCONT, so that the children stop and go
/// on with the program.
void SignalChildGroups(int signal);

/// From now on no child can be started (Start fails with ECANCELED): the run is ending.
void RefuseNewChildren();

// Inside the toolkit (the starts of children and the signal thread): the lock that a start holds
// from the fork until its group is noted, so that the end of the run never misses a child that
// is being started.

std::mutex& ChildTableLock();
/// NoteChildGroup for a caller that holds ChildTableLock().
bool NoteChildGroupLocked(pid_t group, GroupEnd end);
/// Whether RefuseNewChildren() was called; under ChildTableLock().
bool NewChildrenRefused();
/// In a child just forked by a start: a table of its own, empty and unlocked, so that a child
/// that runs a function can start children of its own.
void StartOwnChildTable();
/// True once `pid`, a child of this process (a group's leader), has ended; it stays unreaped.
bool ChildHasEnded(pid_t pid);

}  // namespace process
