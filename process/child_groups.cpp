#include "process/child_groups.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <new>

namespace process {
namespace {

struct Slot {
  pid_t group = 0;  // 0 when free
  GroupEnd end = GroupEnd::kKill;
};

// A scan of the catalogue runs a worker per core at once.
constexpr int kMaxGroups = 256;
Slot groups[kMaxGroups];
bool refusing = false;

}  // namespace

std::mutex& ChildTableLock() {
  static std::mutex lock;
  return lock;
}

bool NewChildrenRefused() { return refusing; }

bool ChildHasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // not a child of ours any more: nothing to wait for
  }
  return info.si_pid == pid;
}

void StartOwnChildTable() {
  // The fork copied the lock as the starting thread held it, and no thread here will give it
  // back; the groups noted are the parent's, not this process's children.
  new (&ChildTableLock()) std::mutex();
  for (Slot& slot : groups) slot = {};
  refusing = false;
}

bool NoteChildGroupLocked(pid_t group, GroupEnd end) {
  if (group <= 0 || refusing) return false;
  for (Slot& slot : groups) {
    if (slot.group == 0) {
      slot = {group, end};
      return true;
    }
  }
  return false;
}

bool NoteChildGroup(pid_t group, GroupEnd end) {
  const std::lock_guard held(ChildTableLock());
  return NoteChildGroupLocked(group, end);
}

void ForgetChildGroup(pid_t group) {
  const std::lock_guard held(ChildTableLock());
  for (Slot& slot : groups) {
    if (slot.group == group) slot = {};
  }
}

void SignalChildGroups(int signal) {
  const std::lock_guard held(ChildTableLock());
  for (const Slot& slot : groups) {
    if (slot.group > 0) kill(-slot.group, signal);
  }
}

void RefuseNewChildren() {
  const std::lock_guard held(ChildTableLock());
  refusing = true;
}

void EndChildGroups(std::chrono::milliseconds grace) {
  const std::lock_guard held(ChildTableLock());
  bool gentle = false;
  for (const Slot& slot : groups) {
    if (slot.group <= 0) continue;
    if (slot.end == GroupEnd::kKill) {
      kill(-slot.group, SIGKILL);
    } else {
      kill(-slot.group, SIGTERM);
      kill(-slot.group, SIGCONT);
      gentle = true;
    }
  }
  const timespec pause{0, 10'000'000};
  for (auto waited = std::chrono::milliseconds(0); gentle && waited < grace;
       waited += std::chrono::milliseconds(10)) {
    gentle = false;
    for (const Slot& slot : groups) {
      if (slot.group > 0 && slot.end == GroupEnd::kTerminateFirst && !ChildHasEnded(slot.group)) {
        gentle = true;
      }
    }
    if (gentle) nanosleep(&pause, nullptr);
  }
  // What the gentle signal left behind, the leader's own children included.
  for (Slot& slot : groups) {
    if (slot.group > 0) kill(-slot.group, SIGKILL);
    slot = {};
  }
}

}  // namespace process
