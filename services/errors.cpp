#include "services/errors.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "codes/error_numbers.h"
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

struct ErrorState {
  HandlerRoutine active_handler = nullptr;
  bool in_handler = false;
  std::optional<RaisedError> pending;
  bool input_redirected = false;
  bool output_redirected = false;
  std::string screen_report;  // what the report put on the text screen, for standard error
  int hint_number = 0;        // the error that ReportHint explains, 0 for none
  const char* hint = nullptr;
};

ErrorState& State() {
  static ErrorState state;
  return state;
}

struct MessageEntry {
  int number;
  std::string_view text;
};

constexpr MessageEntry kMessages[] = {
    {kOutOfData, "Out of DATA"},
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kSubscriptOutOfRange, "Subscript out of range"},
    {kTypeMismatch, "Type mismatch"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kUnprintableError, "Unprintable error"},
};

// A 16-bit name for a source file, stable from build to build.
std::uint16_t ModuleId(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') name = p + 1;
  }
  std::uint32_t hash = 2166136261u;
  for (const char* p = name; *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// Writes to the console and keeps a copy of what went onto the text screen.
void ReportWrite(std::string_view text) {
  ConsoleWrite(text);
  if (!OutputRedirected()) State().screen_report.append(text);
}

void ReportLineEnd() {
  ConsoleLineEnd();
  if (!OutputRedirected()) State().screen_report.push_back('\n');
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

std::string_view ErrorMessage(int number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  return ErrorMessage(kUnprintableError);
}

void RaiseError(int number, std::source_location where) {
  const ErrorState& state = State();
  throw RaisedError{number, ErrorKind::kOrdinary, ModuleId(where.file_name()),
                    static_cast<std::uint16_t>(where.line()),
                    number == state.hint_number ? state.hint : nullptr};
}

ReportHint::ReportHint(int number, const char* hint)
    : outer_number_(State().hint_number), outer_hint_(State().hint) {
  State().hint_number = number;
  State().hint = hint;
}

ReportHint::~ReportHint() {
  State().hint_number = outer_number_;
  State().hint = outer_hint_;
}

void InstallHandler(HandlerRoutine routine) { State().active_handler = routine; }

HandlerOutcome RetryFailed() {
  State().pending.reset();
  State().in_handler = false;
  return HandlerOutcome::kRetry;
}

HandlerOutcome ContinueAfterFailed() {
  State().pending.reset();
  State().in_handler = false;
  return HandlerOutcome::kContinue;
}

HandlerOutcome TrapOrPass(const RaisedError& error) {
  ErrorState& state = State();
  if (error.kind != ErrorKind::kOrdinary || state.in_handler || !state.active_handler) {
    throw error;
  }
  state.pending = error;
  state.in_handler = true;
  return state.active_handler();
}

void EndProgram() {
  ErrorState& state = State();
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
  State().pending = RaisedError{0, ErrorKind::kBreak};
  ReportWrite("*Break*");
  if (!OutputRedirected()) State().screen_report.push_back('\n');
  EndProgram();
}

void StartUpRefusal(std::string_view message) {
  State().pending = RaisedError{0, ErrorKind::kStartUp};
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
      State().in_handler = false;
      State().pending = error;
      WriteFatalReport(error);
      EndProgram();
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

void NoteRedirection(bool input_redirected, bool output_redirected) {
  State().input_redirected = input_redirected;
  State().output_redirected = output_redirected;
}
bool OutputRedirected() { return State().output_redirected; }
const std::string& ScreenReportCopy() { return State().screen_report; }

void ResetErrorsForTest() { State() = ErrorState{}; }

}  // namespace quorvent
