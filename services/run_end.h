#pragma once
// The ends of a run: the orderly end, the end after a fatal report, a break and a refusal at
// start. Nothing below main() calls exit(): EndProgram unwinds to RunProgram with a ProgramEnd,
// so every platform object is given back in order. It closes what the services hold, so it
// sits above them; the services raise their errors through services/errors.h alone.

#include <string>
#include <string_view>

namespace quorvent {

/// Thrown by EndProgram; carries the exit status to RunProgram.
struct ProgramEnd {
  int status = 0;
};

/// Exit statuses of a run.
inline constexpr int kExitOrderly = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBreak = 130;

/// The orderly end (and the end after a report): closes files and printer, waits for a key when
/// the console is neither redirected in nor out and an error or break is pending, restores the
/// screen. Never returns.
[[noreturn]] void EndProgram();

/// Ctrl-C or Ctrl-Break in the line editor: "*Break*" at the cursor, then EndProgram.
[[noreturn]] void BreakStop();

/// A refusal before the program proper starts: the message alone, no key wait, no restores.
[[noreturn]] void StartUpRefusal(std::string_view message);

/// Runs the program's entry under the error mechanism and gives the process exit status.
int RunProgram(void (*entry)());

/// The report or "*Break*" text that was shown on the text screen during this run, as plain
/// lines, so the platform can repeat it on standard error after giving the terminal back.
const std::string& ScreenReportCopy();

}  // namespace quorvent
