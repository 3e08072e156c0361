// The terminals of this run, their modes, their foreground, and the signals that end the run
// or reach the key wait.

#include "services/platform/terminal_session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <iterator>

#include "process/signals.h"

namespace quorvent {
namespace {

struct NotedTerminal {
  int fd = -1;
  dev_t device = 0;
  termios found{};
};

// Read by the signal handlers: a terminal's slot is filled before `terminal_count` counts it.
constexpr int kMaxTerminals = 4;
NotedTerminal terminals[kMaxTerminals];
volatile sig_atomic_t terminal_count = 0;

char emergency_text[256];
volatile sig_atomic_t emergency_length = 0;
volatile sig_atomic_t emergency_fd = -1;
// What takes the screen again after a stop: the alternate screen, keypad mode, the cursor.
char resume_text[128];
volatile sig_atomic_t resume_length = 0;
// Whether the terminals are set for the interpreter (else raw, for this program's keys).
volatile sig_atomic_t interpreter_input = 0;
// Whether the terminals are in this program's modes now: they were set while it was in front,
// and not given back since (for a stop, or at the end). Only then does an end give them back.
volatile sig_atomic_t taken = 0;
// The terminals were given back for a stop and not taken again since: the shell's, to leave be.
volatile sig_atomic_t given_for_stop = 0;

int event_pipe[2] = {-1, -1};
std::atomic<int> pending_breaks{0};
std::atomic<bool> pending_resize{false};
bool signals_installed = false;
std::atomic<bool> break_key_installed{false};

void (*resize_listener)(void*) = nullptr;
void* resize_context = nullptr;

void WakeKeyWait() {
  const char byte = 1;
  const int saved_errno = errno;
  if (event_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(event_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// A terminal whose foreground was lent to the interpreter's group, and that group; -1 and 0
// when none is. The group is stopped and continued with this program.
volatile sig_atomic_t lent_terminal = -1;
volatile sig_atomic_t lent_group = 0;
// The lent terminal's foreground was taken back for a stop, to be lent again after it.
volatile sig_atomic_t lend_again = 0;

void TakeForegroundBackSafely() {
  const int fd = lent_terminal;
  if (fd >= 0) tcsetpgrp(fd, getpgrp());
  lent_terminal = -1;
  lent_group = 0;
}

void WriteText(const char* text, sig_atomic_t length) {
  if (emergency_fd >= 0 && length > 0) {
    [[maybe_unused]] const ssize_t ignored =
        write(emergency_fd, text, static_cast<std::size_t>(length));
  }
}

void RestoreFound() {
  if (!taken) return;
  taken = 0;
  WriteText(emergency_text, emergency_length);
  for (int i = 0; i < terminal_count; ++i) tcsetattr(terminals[i].fd, TCSANOW, &terminals[i].found);
}

// Whether this program (or the interpreter it lent the foreground to) is in front on `fd`, or
// `fd` is a terminal without job control here (one the program was handed, not its own).
bool InFront(int fd) {
  const pid_t front = tcgetpgrp(fd);
  return front <= 0 || front == getpgrp() || (lent_group > 0 && front == lent_group);
}

void OnResize(int) {
  pending_resize.store(true);
  WakeKeyWait();
}

void HandleResize() {
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep file and printer I/O elsewhere free of EINTR; the key wait learns of
  // the signal through the pipe.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

// The terminal device behind `fd`. /dev/tty is a device of its own to stat(), so the kernel is
// asked which terminal it stands for: a second note of the same terminal, taken after it was
// made raw, must not count as how it was found.
dev_t TerminalDevice(int fd) {
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  struct stat status {};
  fstat(fd, &status);
  return status.st_rdev;
}

void MakePipe() {
  if (event_pipe[0] >= 0) return;
  if (pipe2(event_pipe, O_CLOEXEC | O_NONBLOCK) != 0) event_pipe[0] = event_pipe[1] = -1;
}

}  // namespace

bool UseLocaleCharacterSet() {
  static const bool utf8 = [] {
    // Only the character type: number formats and collation stay those of the C locale. A
    // character type chosen already (by a test) is kept.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }();
  return utf8;
}

bool NoteTerminal(int fd) {
  termios found;
  if (tcgetattr(fd, &found) != 0) return false;
  const dev_t device = TerminalDevice(fd);
  for (int i = 0; i < terminal_count; ++i) {
    if (terminals[i].device == device) return true;
  }
  if (terminal_count == kMaxTerminals) return true;
  terminals[terminal_count] = NotedTerminal{fd, device, found};
  terminal_count = terminal_count + 1;
  return true;
}

void EnterRawMode() {
  interpreter_input = 0;
  for (int i = 0; i < terminal_count; ++i) {
    termios raw;
    // From the background the modes are the shell's: they are set once the program is in front.
    if (!InFront(terminals[i].fd) || tcgetattr(terminals[i].fd, &raw) != 0) continue;
    taken = 1;
    given_for_stop = 0;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    // A Break condition keeps the effect it had (a SIGINT where BRKINT is set): that is the
    // terminal's Break key, which the keyboard reports as Ctrl-Break.
    raw.c_iflag =
        (raw.c_iflag & ~static_cast<tcflag_t>(BRKINT)) | (terminals[i].found.c_iflag & BRKINT);
    // The special characters as found (the interpreter's time changes one), though unused.
    std::copy(std::begin(terminals[i].found.c_cc), std::end(terminals[i].found.c_cc),
              std::begin(raw.c_cc));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminals[i].fd, TCSADRAIN, &raw);
  }
}

void EnterInterpreterInput() {
  interpreter_input = 1;
  for (int i = 0; i < terminal_count; ++i) {
    termios keys;
    if (!InFront(terminals[i].fd) || tcgetattr(terminals[i].fd, &keys) != 0) continue;
    taken = 1;
    given_for_stop = 0;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    keys.c_lflag |= ISIG;
    keys.c_cc[VINTR] = terminals[i].found.c_cc[VINTR];
    keys.c_cc[VQUIT] = _POSIX_VDISABLE;
    keys.c_cc[VSUSP] = _POSIX_VDISABLE;
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(terminals[i].fd, TCSADRAIN, &keys);
  }
}

void RestoreTerminals() {
  if (taken) {
    for (int i = 0; i < terminal_count; ++i) {
      tcsetattr(terminals[i].fd, TCSADRAIN, &terminals[i].found);
    }
  }
  taken = 0;
  terminal_count = 0;
}

bool TerminalsTaken() {
  return !given_for_stop && (terminal_count == 0 || InFront(terminals[0].fd));
}

void SetEmergencyText(int fd, std::string_view bytes) {
  emergency_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof emergency_text);
  std::memcpy(emergency_text, bytes.data(), length);
  emergency_fd = fd;
  emergency_length = static_cast<sig_atomic_t>(length);
}

void SetResumeText(std::string_view bytes) {
  resume_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof resume_text);
  std::memcpy(resume_text, bytes.data(), length);
  resume_length = static_cast<sig_atomic_t>(length);
}

void InstallTerminalSignals(bool break_key) {
  MakePipe();
  if (!signals_installed) {
    signals_installed = true;
    HandleResize();
  }
  if (break_key) break_key_installed = true;
}

bool TakeInterruptAsBreak() {
  if (!break_key_installed) return false;
  pending_breaks.fetch_add(1);
  WakeKeyWait();
  return true;
}

void GiveTerminalsBack() {
  TakeForegroundBackSafely();
  RestoreFound();
}

void PrepareTerminalsForStop() {
  // The shell takes the foreground once this program has stopped; taking it here could take it
  // from a shell that already has it. The group may still be starting: it is known by the time
  // the program continues.
  lend_again = lent_terminal >= 0;
  if (taken) given_for_stop = 1;
  RestoreFound();
}

void TakeTerminalsAfterContinue() {
  const int fd = lent_terminal;
  const pid_t group = lent_group;
  const bool in_front = terminal_count > 0 && tcgetpgrp(terminals[0].fd) == getpgrp();
  if (in_front) {
    if (interpreter_input) {
      EnterInterpreterInput();
    } else {
      EnterRawMode();
    }
    WriteText(resume_text, resume_length);
    // The screen is the shell's now: paint every cell again.
    pending_resize.store(true);
    WakeKeyWait();
    if (lend_again && fd >= 0 && group > 0) tcsetpgrp(fd, group);
  } else if (terminal_count > 0 && break_key_installed) {
    // Continued in the background with the keys on the terminal: stopped again until fg, as a
    // reader of the terminal is; fg then continues the program, which takes the terminal again.
    process::RequestStopForTerminal();
    return;
  }
  lend_again = 0;
}

int ForegroundTerminal() {
  for (int i = 0; i < terminal_count; ++i) {
    if (tcgetpgrp(terminals[i].fd) == getpgrp()) return terminals[i].fd;
  }
  return -1;
}

void NoteForegroundLent(int fd, pid_t group) {
  lent_group = group;
  lent_terminal = fd;
}

void TakeForegroundBack() { TakeForegroundBackSafely(); }

void EndOnHangUp() { process::EndRunAsSignal(SIGHUP); }

int TerminalEventFd() { return event_pipe[0]; }

TerminalEvents TakeTerminalEvents() {
  char drain[64];
  if (event_pipe[0] >= 0) {
    while (read(event_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  return {pending_breaks.exchange(0), pending_resize.exchange(false)};
}

bool TakeResize() { return pending_resize.exchange(false); }

bool TakeResizeOnly(bool& breaks_pending) {
  char drain[64];
  if (event_pipe[0] >= 0) {
    while (read(event_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  breaks_pending = pending_breaks.load() > 0;
  return pending_resize.exchange(false);
}

void WakeForPendingBreaks() {
  if (pending_breaks.load() > 0) WakeKeyWait();
}

void SetResizeListener(void (*listener)(void*), void* context) {
  resize_listener = listener;
  resize_context = context;
}

void NotifyResize() {
  if (resize_listener) resize_listener(resize_context);
}

}  // namespace quorvent
