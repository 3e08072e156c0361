/*
 * Keeps the state of error handling in one process-wide object and turns an error number into a
 * thrown RaisedError. RaiseError fills in the origin and any matching hint; when Statement catches
 * the error, TrapOrPass either runs the installed handler or throws it on. A handler has to finish
 * through RetryFailed or ContinueAfterFailed, since these clear the pending error and let errors
 * be trapped again.
 */
#include "services/errors.h"

#include <optional>
#include <string>

#include "codes/error_numbers.h"

namespace quorvent {
namespace {

struct ErrorState {
  HandlerRoutine active_handler = nullptr;
  RunState run;
  int hint_number = 0;  // the error that ReportHint explains, 0 for none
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
  // Only the part after the last slash is hashed, so building from another directory gives the
  // same id.
  std::uint32_t hash = 2166136261u;
  for (const char* p = name; *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  // Folds the upper half into the lower, so all 32 bits affect the 16-bit id.
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string_view ErrorMessage(int number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  // The recursion ends after one step because kUnprintableError has its own entry in kMessages.
  return ErrorMessage(kUnprintableError);
}

void RaiseError(int number, std::source_location where) {
  const ErrorState& state = State();
  // The hint pointer is copied into the error here, before unwinding destroys the ReportHint that
  // set it. Line numbers wrap at 16 bits: 65537 becomes 1.
  throw RaisedError{number, ErrorKind::kOrdinary, ModuleId(where.file_name()),
                    static_cast<std::uint16_t>(where.line()),
                    number == state.hint_number ? state.hint : nullptr};
}

ReportHint::ReportHint(int number, const char* hint)
    : outer_number_(State().hint_number), outer_hint_(State().hint) {
  State().hint_number = number;
  State().hint = hint;
}

// Restores the enclosing hint, so nested hints must end in reverse order of their creation.
ReportHint::~ReportHint() {
  State().hint_number = outer_number_;
  State().hint = outer_hint_;
}

void InstallHandler(HandlerRoutine routine) { State().active_handler = routine; }

HandlerOutcome RetryFailed() {
  State().run.pending.reset();
  State().run.in_handler = false;
  return HandlerOutcome::kRetry;
}

HandlerOutcome ContinueAfterFailed() {
  State().run.pending.reset();
  State().run.in_handler = false;
  return HandlerOutcome::kContinue;
}

HandlerOutcome TrapOrPass(const RaisedError& error) {
  ErrorState& state = State();
  if (error.kind != ErrorKind::kOrdinary || state.run.in_handler || !state.active_handler) {
    throw error;
  }
  // Both are set before the handler runs: it can read the pending error, and an error raised
  // inside it is passed on instead of calling the handler again.
  state.run.pending = error;
  state.run.in_handler = true;
  return state.active_handler();
}

void NoteRedirection(bool input_redirected, bool output_redirected) {
  State().run.input_redirected = input_redirected;
  State().run.output_redirected = output_redirected;
}
bool OutputRedirected() { return State().run.output_redirected; }
RunState& CurrentRun() { return State().run; }

void ResetErrorsForTest() { State() = ErrorState{}; }

}  // namespace quorvent
