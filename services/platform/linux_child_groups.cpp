#include <signal.h>

#include <initializer_list>

#include "services/platform/child_groups.h"

namespace quorvent {
namespace {

// A slot is 0 when free. Written only outside signal handlers, with the signals that end the
// program blocked, so a handler never sees a half-made change.
constexpr int kMaxGroups = 8;
volatile sig_atomic_t groups[kMaxGroups] = {};

}  // namespace

SignalsBlocked::SignalsBlocked(std::initializer_list<int> signals) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : signals) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &saved_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool NoteChildGroup(pid_t group) {
  if (group <= 0) return false;
  const EndingSignalsBlocked blocked;
  for (volatile sig_atomic_t& slot : groups) {
    if (slot == 0) {
      slot = group;
      return true;
    }
  }
  return false;
}

void ForgetChildGroup(pid_t group) {
  const EndingSignalsBlocked blocked;
  for (volatile sig_atomic_t& slot : groups) {
    if (slot == group) slot = 0;
  }
}

void EndChildGroups() {
  for (volatile sig_atomic_t& slot : groups) {
    const pid_t group = slot;
    if (group > 0) kill(-group, SIGKILL);
    slot = 0;
  }
}

}  // namespace quorvent
