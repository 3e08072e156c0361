#pragma once
// Numbered errors and the one handler slot.
//
// A failing service calls RaiseError, which abandons the statement in progress by throwing a
// RaisedError. Code that may be trapped runs its statements through Statement(): when a handler
// routine is installed, the routine decides whether the failed statement runs again
// (RetryFailed) or is skipped (ContinueAfterFailed). Anything not trapped reaches RunProgram
// (services/run_end.h), which writes the fatal report and ends the run.

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "codes/error_numbers.h"

namespace quorvent {

enum class ErrorKind { kOrdinary, kStartUp, kBreak };

/// An error on its way to a trap or to the fatal report.
struct RaisedError {
  int number = 0;
  ErrorKind kind = ErrorKind::kOrdinary;
  std::uint16_t module = 0;  ///< identifies the source file of the failing operation
  std::uint16_t offset = 0;  ///< identifies the operation inside it
  /// What to do about it, for the copy of the fatal report on standard error; nullptr for none.
  const char* hint = nullptr;
};

/// The message of an ordinary error number; "Unprintable error" for numbers without one.
std::string_view ErrorMessage(int number);

/// Abandons the statement in progress with an ordinary error. Never returns.
[[noreturn]] void RaiseError(int number,
                             std::source_location where = std::source_location::current());

/// While one lives, an ordinary error `number` raised on the way carries `hint` (a line with no
/// line end, kept by the caller for the whole run): the copy of the fatal report on standard
/// error ends with it. The report on the screen stays as it is.
class ReportHint {
 public:
  ReportHint(int number, const char* hint);
  ~ReportHint();
  ReportHint(const ReportHint&) = delete;
  ReportHint& operator=(const ReportHint&) = delete;

 private:
  int outer_number_;
  const char* outer_hint_;
};

/// How a handler routine ends; it returns the result of RetryFailed() or ContinueAfterFailed().
enum class HandlerOutcome { kRetry, kContinue };
using HandlerRoutine = HandlerOutcome (*)();

/// Puts a routine in the one handler slot; nullptr empties it.
void InstallHandler(HandlerRoutine routine);
/// The last call of a handler routine: the failed statement starts over.
HandlerOutcome RetryFailed();
/// The last call of a handler routine: the statement after the failed one runs next.
HandlerOutcome ContinueAfterFailed();

/// Decides what becomes of an error that reached a Statement: the handler's outcome when a
/// handler takes it, otherwise the error goes on towards the fatal report (rethrown).
HandlerOutcome TrapOrPass(const RaisedError& error);

/// Runs `body` as one statement: the unit that RetryFailed runs again and ContinueAfterFailed
/// skips. Use it for every statement of code that runs while a handler may be installed.
template <class Body>
void Statement(Body&& body) {
  for (;;) {
    try {
      body();
      return;
    } catch (const RaisedError& error) {
      if (TrapOrPass(error) == HandlerOutcome::kContinue) return;
    }
  }
}

/// Whether standard input and output are redirected away from the console; noted once at start.
/// Only the end of the run and the console writing need to know.
void NoteRedirection(bool input_redirected, bool output_redirected);
bool OutputRedirected();

/// What the end of a run (services/run_end.h) takes over from the errors so far.
struct RunState {
  std::optional<RaisedError> pending;  ///< the error a handler or the end deals with
  bool in_handler = false;             ///< while true no error is trapped
  bool input_redirected = false;
  bool output_redirected = false;
  std::string screen_report;  ///< what the report put on the text screen, for standard error
};
RunState& CurrentRun();

/// Back to the state of a fresh run (handler slot empty, nothing pending, no report). For tests.
void ResetErrorsForTest();

}  // namespace quorvent
