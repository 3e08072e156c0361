#include "services/platform/terminal_session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "services/platform/child_groups.h"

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

int event_pipe[2] = {-1, -1};
std::atomic<int> pending_breaks{0};
std::atomic<bool> pending_resize{false};
bool signals_installed = false;
bool break_key_installed = false;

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

void RestoreFromSignal() {
  if (emergency_fd >= 0 && emergency_length > 0) {
    [[maybe_unused]] const ssize_t ignored =
        write(emergency_fd, emergency_text, static_cast<std::size_t>(emergency_length));
  }
  for (int i = 0; i < terminal_count; ++i) tcsetattr(terminals[i].fd, TCSANOW, &terminals[i].found);
}

void OnEndingSignal(int signal_number) {
  EndChildGroups();
  RestoreFromSignal();
  _exit(128 + signal_number);
}

void OnBreak(int) {
  pending_breaks.fetch_add(1);
  WakeKeyWait();
}

void OnResize(int) {
  pending_resize.store(true);
  WakeKeyWait();
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep file and printer I/O elsewhere free of EINTR; the key wait learns of
  // the signal through the pipe.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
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
  for (int i = 0; i < terminal_count; ++i) {
    termios raw;
    if (tcgetattr(terminals[i].fd, &raw) != 0) continue;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    // A Break condition keeps the effect it had (a SIGINT where BRKINT is set): that is the
    // terminal's Break key, which the keyboard reports as Ctrl-Break.
    raw.c_iflag =
        (raw.c_iflag & ~static_cast<tcflag_t>(BRKINT)) | (terminals[i].found.c_iflag & BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminals[i].fd, TCSADRAIN, &raw);
  }
}

void EnterCookedInput() {
  for (int i = 0; i < terminal_count; ++i) {
    termios cooked;
    if (tcgetattr(terminals[i].fd, &cooked) != 0) continue;
    cooked.c_lflag = terminals[i].found.c_lflag;
    cooked.c_iflag = terminals[i].found.c_iflag;
    std::copy(std::begin(terminals[i].found.c_cc), std::end(terminals[i].found.c_cc),
              std::begin(cooked.c_cc));
    tcsetattr(terminals[i].fd, TCSADRAIN, &cooked);
  }
}

void RestoreTerminals() {
  for (int i = 0; i < terminal_count; ++i) {
    tcsetattr(terminals[i].fd, TCSADRAIN, &terminals[i].found);
  }
  terminal_count = 0;
}

void SetEmergencyText(int fd, std::string_view bytes) {
  emergency_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof emergency_text);
  std::memcpy(emergency_text, bytes.data(), length);
  emergency_fd = fd;
  emergency_length = static_cast<sig_atomic_t>(length);
}

void InstallTerminalSignals(bool break_key) {
  MakePipe();
  if (!signals_installed) {
    signals_installed = true;
    Handle(SIGTERM, OnEndingSignal);
    Handle(SIGHUP, OnEndingSignal);
    Handle(SIGINT, OnEndingSignal);
    Handle(SIGWINCH, OnResize);
  }
  if (break_key && !break_key_installed) {
    break_key_installed = true;
    Handle(SIGINT, OnBreak);
  }
}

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

void SetResizeListener(void (*listener)(void*), void* context) {
  resize_listener = listener;
  resize_context = context;
}

void NotifyResize() {
  if (resize_listener) resize_listener(resize_context);
}

}  // namespace quorvent
