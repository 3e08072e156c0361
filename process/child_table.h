#pragma once
// Inside the toolkit: the lock that a start holds from the fork until its group is noted, so
// that the end of the run never misses a child that is being started.

#include <sys/types.h>

#include <mutex>

#include "process/child_groups.h"

namespace process {

std::mutex& ChildTableLock();
/// NoteChildGroup for a caller that holds ChildTableLock().
bool NoteChildGroupLocked(pid_t group, GroupEnd end);
/// Whether RefuseNewChildren() was called; under ChildTableLock().
bool NewChildrenRefused();
/// In a child just forked by a start: a table of its own, empty and unlocked, so that a child
/// that runs a function can start children of its own.
void StartOwnChildTable();
/// True once `group`'s leader, a child of this process, has ended (it stays unreaped).
bool LeaderHasEnded(pid_t group);

}  // namespace process
