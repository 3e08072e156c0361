#pragma once
// What the terminal display and the terminal keyboard share: the terminals this run took over,
// how each was found, and the signals that concern them. Kept in plain static storage so that a
// signal handler can give the terminals back without calling anything unsafe.
//
// What the signals do to the terminals is said in signal_plan.cpp; the functions for it here
// touch only state kept for them, so that they are safe while the rest of the program is held
// anywhere. SIGWINCH is noted for the display: its handler and a Ctrl-Break only set flags and
// write one byte to a pipe that the key wait polls.

#include <sys/types.h>

#include <string_view>

namespace quorvent {

/// Sets the character type from the environment once (unless one was chosen already), so wide
/// glyphs can be drawn and UTF-8 typed; says whether that character set is UTF-8.
bool UseLocaleCharacterSet();

/// Notes how the terminal on `fd` is set now, once per terminal device; later calls for the
/// same device keep the first note. False when `fd` is not a terminal.
bool NoteTerminal(int fd);
/// Every noted terminal that this program is in front on: raw input (no echo, no line editing,
/// no signals from keys, no flow control), the output settings left as they stand.
void EnterRawMode();
/// Every noted terminal while the interpreter runs: raw input as before, but with Ctrl-C as a
/// signal, so that it reaches the interpreter's foreground group. Without line editing and echo,
/// keys typed ahead stay queued for this program exactly as typed. Ctrl-Z and Ctrl-\ stay plain
/// bytes (keys of the line editor): a stopped interpreter would leave this program waiting for it
/// for ever, and one killed by Ctrl-\ would leave a core file for a key typed ahead.
void EnterInterpreterInput();
/// Every noted terminal exactly as found, if this program had set it, and the notes forgotten.
/// Safe to call more than once.
void RestoreTerminals();
/// Whether the terminals are this program's to draw on and to give back: not given back for a
/// stop (and not taken again since), and this program (or the interpreter it lent them to) in
/// front.
bool TerminalsTaken();

/// Bytes to write to `fd` when a signal ends the run, before the modes are restored: the
/// terminal's strings for normal attributes, the normal cursor and leaving the alternate screen.
/// Empty `bytes` clears them.
void SetEmergencyText(int fd, std::string_view bytes);

/// Bytes to write to the same terminal when the program continues after a stop, before the
/// screen is painted again: the strings for the alternate screen, keypad mode and the cursor.
void SetResumeText(std::string_view bytes);

/// Installs the resize handler (idempotent). `break_key`: SIGINT becomes Ctrl-Break for the
/// keyboard from now on.
void InstallTerminalSignals(bool break_key);
/// SIGINT as Ctrl-Break, once the keyboard listens for it: noted for the key wait. False before.
bool TakeInterruptAsBreak();

/// An ending signal: the lent foreground taken back, every terminal as found (after the prepared
/// text that leaves the alternate screen).
void GiveTerminalsBack();
/// Before a stop (the children are stopped already): every terminal as found, so that the shell
/// gets the terminal in order, and a note to lend the foreground again to the interpreter.
void PrepareTerminalsForStop();
/// After a continue in the foreground: the terminals in this program's mode again, the resume
/// text, a full repaint asked for, and the foreground lent again to the interpreter's group if
/// it had it (the children go on after this).
void TakeTerminalsAfterContinue();

/// The noted terminal that is this process's controlling terminal with this process's group in
/// its foreground: the one to lend to the interpreter. -1 when there is none (headless, or the
/// program itself runs in the background).
int ForegroundTerminal();
/// Notes that the foreground of terminal `fd` goes to the interpreter's `group` (0 while it is
/// being started), so that an ending signal takes it back before the terminal is given back and
/// a stop stops the group with this program.
void NoteForegroundLent(int fd, pid_t group);
/// Takes the foreground of the lent terminal back for this process's group, if one was lent.
/// SIGTTOU must be blocked or ignored by the caller, since this process is in the background.
void TakeForegroundBack();

/// The terminal hung up under a key wait: ends the run as SIGHUP does, with status 129.
[[noreturn]] void EndOnHangUp();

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
/// For a wait other than the key wait that polls TerminalEventFd() too: empties the pipe and
/// takes a pending resize. A Ctrl-Break stays pending for the key wait; `breaks_pending` says so
/// (stop polling the pipe then, and call WakeForPendingBreaks() when that wait is over).
bool TakeResizeOnly(bool& breaks_pending);
/// Makes the key wait see the Ctrl-Breaks still pending.
void WakeForPendingBreaks();

/// Who redraws after a resize noticed by the key wait; nullptr for nobody.
void SetResizeListener(void (*listener)(void* context), void* context);
/// Runs the listener, if any.
void NotifyResize();

}  // namespace quorvent
