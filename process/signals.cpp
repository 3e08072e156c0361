#include "process/signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "process/child.h"
#include "process/child_groups.h"

namespace process {
namespace {

constexpr std::initializer_list<int> kPlanSignals = {SIGTERM, SIGHUP,  SIGQUIT,
                                                     SIGINT,  SIGTSTP, SIGCONT};

SignalPlan* plan = nullptr;  // lives as long as the process
pthread_t main_thread;
bool started = false;
std::atomic<unsigned> continues{0};

// The signal that holds the main thread still at the end of a run.
int HoldSignal() { return SIGRTMIN + 2; }
std::atomic<bool> held{false};

void OnHold(int) {
  held.store(true);
  for (;;) pause();
}

// What the main thread sends the signal thread to ask for a stop until the foreground.
int ForegroundRequestSignal() { return SIGRTMIN + 3; }

sigset_t PlanSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kPlanSignals) sigaddset(&set, signal_number);
  sigaddset(&set, ForegroundRequestSignal());
  return set;
}

bool EndingSignalWaits() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    if (sigismember(&pending, signal_number) == 1) return true;
  }
  return false;
}

// Before the child groups are ended: a main thread still running when its child is ended would
// take that end for the child's own and go on to report, draw or exit. It is held with the child
// table locked, so that it is never held half-way through the table, which ending the groups
// needs.
void HoldMainThread() {
  if (pthread_equal(pthread_self(), main_thread)) return;
  const std::lock_guard table(ChildTableLock());
  if (pthread_kill(main_thread, HoldSignal()) != 0) return;
  // Bounded: a main thread that blocks every signal for long (it never does) is not waited for.
  const timespec pause{0, 1'000'000};
  for (int waited = 0; waited < 500 && !held.load(); ++waited) nanosleep(&pause, nullptr);
}

// Starts a thread of the toolkit's own that takes no signal (and is never stopped by SIGTTOU)
// and runs `body`, once it has taken an arena of its own for the memory it takes while the main
// thread is held. Returns once the thread has taken it: a child forked while another thread is
// inside an allocator that does not guard itself across fork (AddressSanitizer's) would copy that
// allocator locked, and hang at its first allocation that needs the lock.
void StartOwnThread(void (*body)()) {
  // Never destroyed: a thread may still be giving it back when this returns.
  struct Start {
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;
  };
  static Start& start = *new Start;
  {
    const std::lock_guard held(start.lock);
    start.ready = false;
  }
  std::thread([body] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::free(std::malloc(1));
    {
      const std::lock_guard held(start.lock);
      start.ready = true;
    }
    start.changed.notify_all();
    body();
  }).detach();
  std::unique_lock waiting(start.lock);
  start.changed.wait(waiting, [] { return start.ready; });
}

// The end steps on a thread of their own, so that steps that hang cannot keep the run from
// ending. It is started with the signal thread and waits until a run ends: a thread started only
// then would take memory while the main thread is held, perhaps inside an allocator that all
// threads share (AddressSanitizer's), and never get it.
struct EndStepsThread {
  std::mutex lock;
  std::condition_variable changed;
  int signal_number = 0;  ///< the signal that ends the run, once one does
  bool done = false;      ///< the steps are over
};

EndStepsThread& end_steps_thread() {
  // Never destroyed: the thread waits on it for the life of the process, and a condition
  // variable cannot be destroyed while a thread waits on it.
  static EndStepsThread* const thread = new EndStepsThread;
  return *thread;
}

void WaitToRunEndSteps() {
  EndStepsThread& steps = end_steps_thread();
  std::unique_lock held(steps.lock);
  steps.changed.wait(held, [&steps] { return steps.signal_number != 0; });
  const int signal_number = steps.signal_number;
  held.unlock();
  plan->end_steps(signal_number);
  held.lock();
  steps.done = true;
  steps.changed.notify_all();
}

void RunEndSteps(int signal_number) {
  if (!plan->end_steps) return;
  EndStepsThread& steps = end_steps_thread();
  std::unique_lock waiting(steps.lock);
  steps.signal_number = signal_number;
  steps.changed.notify_all();
  steps.changed.wait_for(waiting, kEndStepsLimit, [&steps] { return steps.done; });
}

[[noreturn]] void EndRun(int signal_number) {
  RefuseNewChildren();
  HoldMainThread();
  EndChildGroups();
  RunEndSteps(signal_number);
  // Bounded: a child stuck in the kernel (a hung device) must not keep the run from ending.
  ReapEndedChildren(std::chrono::seconds(1));
  if (plan->give_back) plan->give_back();
  _exit(128 + signal_number);
}

void Stop() {
  // The children first: none of them may read a key meant for the shell.
  SignalChildGroups(SIGSTOP);
  if (plan->before_stop) plan->before_stop();
  kill(getpid(), SIGSTOP);
  // Here once continued; the SIGCONT that did it is next in the queue and runs after_continue.
}

// On the signal thread, for WaitForForeground(): the stop of a background read of the terminal,
// unless an ending signal waits to be taken (the main thread asks again after it). SIGTTIN is let
// through to this thread alone for the moment it takes to stop; an orphaned group's is dropped,
// and the main thread asks again later.
void StopForTerminal() {
  if (EndingSignalWaits()) return;
  SignalChildGroups(SIGSTOP);
  sigset_t input;
  sigemptyset(&input);
  sigaddset(&input, SIGTTIN);
  pthread_sigmask(SIG_UNBLOCK, &input, nullptr);
  pthread_kill(pthread_self(), SIGTTIN);
  pthread_sigmask(SIG_BLOCK, &input, nullptr);
}

[[noreturn]] void WaitForSignals() {
  const sigset_t set = PlanSet();
  for (;;) {
    siginfo_t info{};
    const int signal_number = sigwaitinfo(&set, &info);
    if (signal_number < 0) continue;
    if (signal_number == ForegroundRequestSignal()) {
      StopForTerminal();
      continue;
    }
    switch (signal_number) {
      case SIGTSTP:
        Stop();
        break;
      case SIGCONT:
        continues.fetch_add(1);
        if (plan->after_continue) plan->after_continue();
        SignalChildGroups(SIGCONT);
        break;
      case SIGINT:
        if (plan->interrupt && plan->interrupt()) break;
        EndRun(signal_number);
      default:
        EndRun(signal_number);
    }
  }
}

}  // namespace

void StartSignalThread(SignalPlan given) {
  if (started) return;
  started = true;
  plan = new SignalPlan(std::move(given));
  main_thread = pthread_self();
  struct sigaction hold {};
  hold.sa_handler = OnHold;
  sigfillset(&hold.sa_mask);
  sigaction(HoldSignal(), &hold, nullptr);
  sigset_t set = PlanSet();
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The signal thread takes the terminal's foreground back from the background.
  StartOwnThread(WaitForSignals);
  if (plan->end_steps) StartOwnThread(WaitToRunEndSteps);
}

void EndAtOnceOnSignals() {
  struct sigaction end {};
  end.sa_handler = [](int signal_number) { _exit(128 + signal_number); };
  sigfillset(&end.sa_mask);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    sigaction(signal_number, &end, nullptr);
  }
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
}

void EndRunAsSignal(int signal_number) {
  kill(getpid(), signal_number);
  // The signal thread ends the run; without one (or with the signal ignored), end it here.
  const timespec pause{0, 10'000'000};
  for (int waited = 0; waited < 300; ++waited) nanosleep(&pause, nullptr);
  if (plan && plan->give_back) plan->give_back();
  _exit(128 + signal_number);
}

bool InBackgroundOn(int fd) {
  const pid_t front = tcgetpgrp(fd);
  return front > 0 && front != getpgrp();
}

void RequestStopForTerminal() { kill(getpid(), ForegroundRequestSignal()); }

void WaitForForeground(int fd) {
  while (InBackgroundOn(fd)) {
    const unsigned seen = continues.load();
    RequestStopForTerminal();
    // Until continued, and at most a second: a stop that was not made is asked for again.
    const timespec pause{0, 20'000'000};
    for (int waited = 0; waited < 50 && continues.load() == seen; ++waited) {
      nanosleep(&pause, nullptr);
    }
  }
}

unsigned ContinueCount() { return continues.load(); }

SignalsBlocked::SignalsBlocked(std::initializer_list<int> signals) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : signals) sigaddset(&blocked, signal_number);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

HoldDeferred::HoldDeferred() : blocked_({HoldSignal()}) {}

}  // namespace process
