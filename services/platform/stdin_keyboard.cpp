// Keys from a standard input that is not a terminal: each byte is one key, no escape sequence
// is decoded, and the end of the input is reported as a key of its own.

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "codes/keys.h"
#include "services/platform/keyboard.h"

namespace quorvent {
namespace {

class StdinKeyboard : public Keyboard {
 public:
  explicit StdinKeyboard(int fd) : fd_(fd) {}

  Key NextKey() override {
    if (next_ == count_) {
      if (ended_) return {KeyId::kEndOfInput};
      ssize_t got;
      do {
        got = read(fd_, buffer_, sizeof buffer_);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        ended_ = true;
        return {KeyId::kEndOfInput};
      }
      count_ = static_cast<int>(got);
      next_ = 0;
    }
    return {KeyId::kChar, buffer_[next_++]};
  }

  // Bytes of a script are not typed ahead: they are the keys the script means to press.
  void DiscardTypeAhead() override {}

 private:
  int fd_;
  unsigned char buffer_[512];
  int count_ = 0;
  int next_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Keyboard> MakeStdinKeyboard(int fd) { return std::make_unique<StdinKeyboard>(fd); }

}  // namespace quorvent
