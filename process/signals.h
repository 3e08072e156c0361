#pragma once
// What a program does with the signals that end, interrupt, stop and continue it. Each program
// says it once, in the plan it gives StartSignalThread() at the top of main(); the toolkit's
// signal thread carries it out in ordinary code, never in a signal handler.
//
// An ending signal (SIGTERM, SIGHUP, SIGQUIT, and SIGINT unless the plan takes it as a key):
//   1. no child can be started any more, and the rest of the program is held still where it is
//      (its main thread parked in a handler), so that it neither draws nor reports nor exits
//      meanwhile, not even on seeing its child end in the next step;
//   2. every noted child group is ended (child_groups.h);
//   3. `end_steps` run: ordinary code that may allocate and talk to a server (cancelling an open
//      print job), given at most kEndStepsLimit;
//   4. the ended children are reaped, `give_back` runs (the terminal), and the process ends with
//      status 128 + the signal.
// SIGTSTP stops every noted child group, runs `before_stop` and stops the process; once it is
// continued (SIGCONT, which does the same when it comes alone), `after_continue` runs and the
// child groups go on.

#include <signal.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace process {

/// How long the end steps may take before the run ends without them.
inline constexpr std::chrono::seconds kEndStepsLimit{3};

struct SignalPlan {
  /// Step 3 above, given the signal.
  std::function<void(int)> end_steps = {};
  /// Step 4: quick, and safe even while the held thread is half-way through anything (it also
  /// runs when the end steps overran): only system calls on state kept for it.
  std::function<void()> give_back = {};
  /// SIGINT: true when the program takes it as a key and goes on; unset, SIGINT ends the run.
  std::function<bool()> interrupt = {};
  /// Before the process stops for SIGTSTP, and after it continues.
  std::function<void()> before_stop = {};
  std::function<void()> after_continue = {};
};

/// Blocks the signals above in this thread (and in every thread it starts later) and starts the
/// thread that waits for them. Once per process, at the top of main() before any other thread.
/// SIGTTIN and SIGTTOU are blocked too, so that no thread is stopped by a terminal it uses from
/// the background: a read there fails (EIO), a change of modes is made, and the program waits
/// for the foreground itself (WaitForForeground) where it needs it.
void StartSignalThread(SignalPlan plan);

/// For a run that holds nothing to end, clean up or give back (no child, no output to remove, no
/// terminal mode): the ending signals end it with status 128 + the signal from a handler that
/// only exits, and SIGTTIN and SIGTTOU are ignored as StartSignalThread blocks them. Starts no
/// thread; instead of StartSignalThread, never beside it.
void EndAtOnceOnSignals();

/// Ends the run as the ending signal `signal_number` would, from the calling thread (a terminal
/// hang-up noticed at a read): the signal is sent to the process and this thread waits for it.
[[noreturn]] void EndRunAsSignal(int signal_number);

/// Whether `fd` is this process's controlling terminal with another process group in front: the
/// process runs in the background there. False when `fd` is no terminal of its own.
bool InBackgroundOn(int fd);

/// Waits stopped, as a program that reads its terminal from the background does (SIGTTIN,
/// "Stopped (tty input)"), until this process's group is in front on terminal `fd`; at once
/// when it is, or when `fd` is no terminal of its own. The stop is made by the signal thread,
/// which makes none while an ending signal waits, so that signal always ends the run: a stop
/// made here could come just after the signal thread took one, and hold it stopped for good.
void WaitForForeground(int fd);

/// Asks the signal thread for the stop that WaitForForeground() makes, from any thread (the
/// signal thread's own continue step included): for a program continued in the background
/// (bg) whose keys are on the terminal, which waits stopped until fg as a reader of it does.
void RequestStopForTerminal();

/// How many times the process has been continued after a stop: a wait with a no-progress limit
/// starts its limit again when this changes, since a stopped program's children made no
/// progress through no fault of theirs.
unsigned ContinueCount();

/// Blocks `signals` in this thread for the life of the object, then puts the mask back.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> signals);
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

/// Keeps the end of the run from holding the calling thread still for the life of the object, so
/// that steps which must not be parted are done before it is held: a file made, and noted for the
/// end steps to remove. Only for a few quick steps: the end waits for them.
class HoldDeferred {
 public:
  HoldDeferred();

 private:
  SignalsBlocked blocked_;
};

}  // namespace process
