// The one place that says what a signal does to a run of quorvent.
//
// An ending signal (SIGTERM, SIGHUP, SIGQUIT; SIGINT before the keyboard takes it as Ctrl-Break):
// the toolkit ends every child group first (a print command at once; the interpreter gently,
// then for good), holds the program still, then runs the end steps below, gives the terminal
// back and ends with 128 + the signal.
//
// SIGTSTP stops the interpreter's group with the program and gives the shell the terminal in
// order; SIGCONT takes it again in the mode it had (keypad mode included), paints the screen
// again and lends the foreground back to the interpreter if it was in front.

#include "services/platform/signal_plan.h"

#include "process/signals.h"
#include "services/platform/linux_printer.h"
#include "services/platform/terminal_session.h"

namespace quorvent {

void StartSignalPlan() {
  process::StartSignalThread({
      // Outside any signal handler and before the terminal is given back.
      .end_steps = [](int) { CancelOpenPrintJobs(); },
      .give_back = [] { GiveTerminalsBack(); },
      .interrupt = [] { return TakeInterruptAsBreak(); },
      .before_stop = [] { PrepareTerminalsForStop(); },
      .after_continue = [] { TakeTerminalsAfterContinue(); },
  });
}

}  // namespace quorvent
