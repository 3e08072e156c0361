#pragma once
// A display with chosen capabilities that records what it was asked to show, and a keyboard
// that plays back a script of key presses.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors.h"
#include "services/files.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/platform/process.h"
#include "services/screen.h"

namespace quorvent::test {

class FakeDisplay : public Display {
 public:
  explicit FakeDisplay(DisplayCapabilities capabilities = {}) : capabilities_(capabilities) {}
  DisplayCapabilities Capabilities() const override { return capabilities_; }
  void Show(const ScreenView& view) override {
    ++shows;
    last_cursor_visible = view.cursor_visible;
    last_cursor_shape = view.cursor_shape;
  }
  void Bell() override { ++bells; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Restore() override { ++restores; }

  int shows = 0;
  int bells = 0;
  int suspends = 0;
  int resumes = 0;
  int restores = 0;
  bool last_cursor_visible = false;
  CursorShape last_cursor_shape = CursorShape::kUnderline;

 private:
  DisplayCapabilities capabilities_;
};

class ScriptedKeyboard : public Keyboard {
 public:
  Key NextKey() override {
    if (keys_.empty()) return {KeyId::kEndOfInput};
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void DiscardTypeAhead() override { ++discards; }

  /// Every byte of `bytes` as one key press.
  void Type(std::string_view bytes) {
    for (char byte : bytes) keys_.push_back({KeyId::kChar, static_cast<std::uint8_t>(byte)});
  }
  void Press(Key key) { keys_.push_back(key); }
  bool Empty() const { return keys_.empty(); }

  int discards = 0;

 private:
  std::deque<Key> keys_;
};

/// A fresh console for each test: the program-wide screen on a fake display, keys from a
/// script, the error mechanism reset, standard input and output counted as the console.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDisplay({});
    // The interpreter is started as the program starts it.
    AttachProcessRunner(runner_.get());
  }
  void TearDown() override { AttachProcessRunner(nullptr); }
  void UseDisplay(DisplayCapabilities capabilities) {
    ResetErrorsForTest();
    display_ = std::make_unique<FakeDisplay>(capabilities);
    AttachConsole(*display_, keyboard_);
  }
  /// The characters of a screen row, trailing blanks removed.
  static std::string Row(int row) {
    std::string text(Screen().RowText(row));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::unique_ptr<FakeDisplay> display_;
  ScriptedKeyboard keyboard_;
  std::unique_ptr<ProcessRunner> runner_ = MakeLinuxProcessRunner();
};

/// The number of the error that `body` raises, or 0 when it raises none.
template <class Body>
int ErrorFrom(Body&& body) {
  try {
    body();
  } catch (const RaisedError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace quorvent::test
