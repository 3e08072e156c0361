#pragma once
// Where key presses come from: a terminal, or standard input one byte per key.

#include <memory>

#include "codes/keys.h"

namespace quorvent {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Waits for the next key press; keys typed ahead come first, oldest first.
  virtual Key NextKey() = 0;
  /// Throws away every key typed ahead.
  virtual void DiscardTypeAhead() = 0;
};

/// Keys from standard input when it is not a terminal: every byte is the key that types it.
std::unique_ptr<Keyboard> MakeStdinKeyboard(int fd);

}  // namespace quorvent
