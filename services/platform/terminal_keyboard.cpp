// Keys from a terminal in raw mode. Bytes are read as they come and decoded by KeyDecoder; the
// wait also watches the signal pipe, so Ctrl-Break (SIGINT) becomes a key and a resize redraws
// the screen while the program waits.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "codes/key_decoder.h"
#include "codes/keys.h"
#include "process/signals.h"
#include "services/platform/keyboard.h"
#include "services/platform/terminal.h"
#include "services/platform/terminal_session.h"

namespace quorvent {
namespace {

KeyTime Now() {
  return std::chrono::duration_cast<KeyTime>(std::chrono::steady_clock::now().time_since_epoch());
}

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd) : fd_(fd), decoder_(UseLocaleCharacterSet()) {
    for (const auto& [bytes, key] : TerminalKeySequences()) decoder_.AddSequence(bytes, key);
    InstallTerminalSignals(true);
    EnterRawMode();
  }
  ~TerminalKeyboard() override { RestoreTerminals(); }

  Key NextKey() override {
    while (keys_.empty()) Wait();
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void DiscardTypeAhead() override {
    tcflush(fd_, TCIFLUSH);
    keys_.clear();
    decoder_.Clear();
    TakeTerminalEvents();
  }

 private:
  // Waits for bytes, a signal or the end of an ESC's delay, and queues what that gives.
  void Wait() {
    if (ended_) {
      keys_.push_back({KeyId::kEndOfInput});
      return;
    }
    // Put in the background (a stop, then bg): stopped at the key wait until fg, as a reader of
    // the terminal is.
    process::WaitForForeground(fd_);
    int timeout = -1;
    if (const auto deadline = decoder_.Deadline()) {
      timeout = static_cast<int>(std::max<KeyTime::rep>(0, (*deadline - Now()).count()));
    }
    pollfd watched[2] = {{fd_, POLLIN, 0}, {TerminalEventFd(), POLLIN, 0}};
    const int ready = poll(watched, TerminalEventFd() >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) ended_ = true;
    if (ready > 0 && watched[0].revents) ReadBytes();
    const TerminalEvents events = TakeTerminalEvents();
    if (events.resized) NotifyResize();
    Decode();
    for (int i = 0; i < events.breaks; ++i) keys_.push_back({KeyId::kBreak});
    if (ended_ && keys_.empty()) keys_.push_back({KeyId::kEndOfInput});
  }

  void ReadBytes() {
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed({buffer, static_cast<std::size_t>(got)}, Now());
    } else if (got < 0 && errno == EIO && process::InBackgroundOn(fd_)) {
      return;  // sent to the background meanwhile: the next wait waits for the foreground
    } else if (got == 0 || errno == EIO) {
      EndOnHangUp();  // the terminal is gone: the end a SIGHUP makes, at any key wait
    } else if (errno != EINTR && errno != EAGAIN) {
      ended_ = true;
    }
  }

  void Decode() {
    const KeyTime now = ended_ ? KeyTime::max() : Now();
    while (const auto key = decoder_.Next(now)) keys_.push_back(*key);
  }

  int fd_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd) {
  UseLocaleCharacterSet();
  if (!NoteTerminal(fd)) return nullptr;
  return std::make_unique<TerminalKeyboard>(fd);
}

}  // namespace quorvent
