// The ends of a run: what is closed and shown, in which order, and the exit status.
#include "services/run_end.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "services/errors.h"
#include "services/files.h"
#include "services/platform/keyboard.h"
#include "services/printer.h"
#include "services/screen.h"

namespace quorvent {
namespace {

constexpr std::string_view kProgramName = "QUORVENT";
// The line number of every statement: the program has no numbered lines.
constexpr int kStatementLine = 0;
// How long the end waits before it takes the key that returns to the system, so that a key
// pressed just as the report appeared does not dismiss it unread.
constexpr auto kPauseBeforeKeyWait = std::chrono::milliseconds(300);

// Writes to the console and keeps a copy of what went onto the text screen.
void ReportWrite(std::string_view text) {
  ConsoleWrite(text);
  if (!OutputRedirected()) CurrentRun().screen_report.append(text);
}

void ReportLineEnd() {
  ConsoleLineEnd();
  if (!OutputRedirected()) CurrentRun().screen_report.push_back('\n');
}

void WriteFatalReport(const RaisedError& error) {
  ReportLineEnd();
  ReportWrite(ErrorMessage(error.number));
  if (error.kind == ErrorKind::kOrdinary) {
    char location[16];
    std::snprintf(location, sizeof location, "%04X:%04X", error.module, error.offset);
    ReportWrite(" in ");
    ReportWrite("line ");
    ReportWrite(std::to_string(kStatementLine));
    ReportWrite(" of ");
    ReportWrite("module ");
    ReportWrite(kProgramName);
    ReportWrite(" at address ");
    ReportWrite(location);
  }
  ReportLineEnd();
}

void WaitForKeyToReturn() {
  ConsoleLineEnd();
  ConsoleWrite("Hit any key to return to system");
  BeforeWait();
  std::this_thread::sleep_for(kPauseBeforeKeyWait);
  AttachedKeyboard().DiscardTypeAhead();
  WaitForKey();
  ConsoleLineEnd();
}

int ExitStatus(const std::optional<RaisedError>& pending) {
  if (!pending) return kExitOrderly;
  return pending->kind == ErrorKind::kBreak ? kExitBreak : kExitFailed;
}

}  // namespace

void EndProgram() {
  RunState& state = CurrentRun();
  state.in_handler = true;
  // A printer error is never trapped, so a note of one belongs to the error that ends the run.
  std::string printer_note = PrinterFailureNote();
  try {
    // A print job cut short by an error or a break is cancelled; an orderly end completes it.
    if (state.pending) {
      AbandonPrintJob();
    } else {
      EndPrintJob();
    }
    CloseAllFiles();
    PrinterClose();
  } catch (const RaisedError& error) {
    // The last bytes did not reach the printer: that must not end as a success.
    if (!state.pending) {
      state.pending = error;
      printer_note = PrinterFailureNote();
      WriteFatalReport(error);
    }
  }
  const bool startup = state.pending && state.pending->kind == ErrorKind::kStartUp;
  if (state.pending && !startup && !state.input_redirected && !state.output_redirected) {
    WaitForKeyToReturn();
  }
  if (!startup) {
    EndOfRunRestore();
    if (!state.screen_report.empty()) {
      std::fwrite(state.screen_report.data(), 1, state.screen_report.size(), stderr);
    }
  }
  // Which printer failed and what its print system said, whether the report itself went to the
  // screen or to a redirected output.
  if (state.pending && state.pending->kind == ErrorKind::kOrdinary) {
    std::fwrite(printer_note.data(), 1, printer_note.size(), stderr);
    if (state.pending->hint) std::fprintf(stderr, "%s\n", state.pending->hint);
  }
  std::fflush(stderr);
  throw ProgramEnd{ExitStatus(state.pending)};
}

void BreakStop() {
  AttachedKeyboard().DiscardTypeAhead();
  CurrentRun().pending = RaisedError{0, ErrorKind::kBreak};
  ReportWrite("*Break*");
  if (!OutputRedirected()) CurrentRun().screen_report.push_back('\n');
  EndProgram();
}

void StartUpRefusal(std::string_view message) {
  CurrentRun().pending = RaisedError{0, ErrorKind::kStartUp};
  ConsoleLineEnd();
  ConsoleWrite(message);
  ConsoleLineEnd();
  EndProgram();
}

int RunProgram(void (*entry)()) {
  try {
    try {
      entry();
      EndProgram();
    } catch (const RaisedError& error) {
      CurrentRun().in_handler = false;
      CurrentRun().pending = error;
      WriteFatalReport(error);
      EndProgram();
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

const std::string& ScreenReportCopy() { return CurrentRun().screen_report; }

}  // namespace quorvent
