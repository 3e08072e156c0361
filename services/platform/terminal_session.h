#pragma once
// What the terminal display and the terminal keyboard share: the terminals this run took over,
// how each was found, and the signals that concern them. Kept in plain static storage so that a
// signal handler can give the terminals back without calling anything unsafe.
//
// Signals: SIGTERM and SIGHUP restore every terminal (modes as found, the prepared text that
// leaves the alternate screen) and end the process with 128 + the signal. SIGINT is Ctrl-Break
// once a terminal keyboard listens for it, and is handled like SIGTERM before that. SIGWINCH is
// noted for the display. The handlers only set flags and write one byte to a pipe that the key
// wait polls.

#include <string_view>

namespace quorvent {

/// Sets the character type from the environment once (unless one was chosen already), so wide
/// glyphs can be drawn and UTF-8 typed; says whether that character set is UTF-8.
bool UseLocaleCharacterSet();

/// Notes how the terminal on `fd` is set now, once per terminal device; later calls for the
/// same device keep the first note. False when `fd` is not a terminal.
bool NoteTerminal(int fd);
/// Every noted terminal: raw input (no echo, no line editing, no signals from keys, no flow
/// control), the output settings left as they stand.
void EnterRawMode();
/// Every noted terminal: the input settings as found (line editing, echo, signals), the output
/// settings left as they stand, so that drawing still works while another program reads keys.
void EnterCookedInput();
/// Every noted terminal exactly as found, and the notes forgotten. Safe to call more than once.
void RestoreTerminals();

/// Bytes to write to `fd` when a signal ends the run, before the modes are restored: the
/// terminal's strings for normal attributes, the normal cursor and leaving the alternate screen.
/// Empty `bytes` clears them.
void SetEmergencyText(int fd, std::string_view bytes);

/// Installs the handlers (idempotent). `break_key`: SIGINT becomes Ctrl-Break for the keyboard.
void InstallTerminalSignals(bool break_key);

/// The read end of the pipe that a signal handler writes to; poll it beside the keyboard.
int TerminalEventFd();

struct TerminalEvents {
  int breaks = 0;
  bool resized = false;
};
/// Empties the pipe and gives what happened since the last call.
TerminalEvents TakeTerminalEvents();
/// Takes a pending resize alone (for a redraw outside the key wait).
bool TakeResize();

/// Who redraws after a resize noticed by the key wait; nullptr for nobody.
void SetResizeListener(void (*listener)(void* context), void* context);
/// Runs the listener, if any.
void NotifyResize();

}  // namespace quorvent
