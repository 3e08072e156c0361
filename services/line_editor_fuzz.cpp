// libFuzzer target: any bytes as key presses in the line editor (a byte is the key that types
// it; 0xFF and the byte after it name a cursor, editing or function key). After every key: the
// line holds at most 255 characters, the cursor lies within it, and the screen shows exactly the
// line from where it started, blanks after it. Enter ends the input; Ctrl-C, which ends the run,
// is left out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "services/line_editor.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/screen.h"
#include "services/text_screen.h"

namespace {

using quorvent::Key;
using quorvent::KeyId;

constexpr int kStartRow = 2;
constexpr int kStartColumn = 5;

// Keys are handed to the editor one by one; it never waits for one.
class NoKeys : public quorvent::Keyboard {
 public:
  Key NextKey() override { return {KeyId::kEndOfInput}; }
  void DiscardTypeAhead() override {}
};

// The keys that are no character, by the byte after 0xFF.
constexpr KeyId kNamedKeys[] = {
    KeyId::kUp,
    KeyId::kDown,
    KeyId::kLeft,
    KeyId::kRight,
    KeyId::kHome,
    KeyId::kEnd,
    KeyId::kPageUp,
    KeyId::kPageDown,
    KeyId::kInsert,
    KeyId::kDelete,
    KeyId::kCtrlLeft,
    KeyId::kCtrlRight,
    KeyId::kCtrlHome,
    KeyId::kCtrlEnd,
    KeyId::kCtrlPageUp,
    KeyId::kCtrlPageDown,
    KeyId::kCtrlUp,
    KeyId::kCtrlDown,
    KeyId::kFunction,
    KeyId::kShiftTab,
    KeyId::kAltChar,
    KeyId::kCtrl2,
    KeyId::kCtrlPrintScreen,
    KeyId::kOther,
};

// The line must stand on the screen from its start, each character as its own glyph, with
// nothing but blanks in the cells after it that a line of 255 characters could take.
void CheckScreen(const quorvent::LineEditor& editor) {
  const quorvent::ScreenView view = quorvent::Screen().View();
  const std::string& line = editor.line();
  for (std::size_t i = 0; i <= quorvent::kLongestLine; ++i) {
    const std::size_t place = (kStartColumn - 1) + i;
    const int row = kStartRow + static_cast<int>(place / view.width);
    const int column = 1 + static_cast<int>(place % view.width);
    const auto glyph =
        view.cells[static_cast<std::size_t>((row - 1) * view.width + column - 1)].glyph;
    const auto expected = i < line.size() ? static_cast<std::uint8_t>(line[i]) : ' ';
    if (glyph != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<quorvent::Display> display = quorvent::MakeHeadlessDisplay();
  static NoKeys keyboard;
  quorvent::AttachConsole(*display, keyboard);  // a fresh, blank screen
  quorvent::MoveCursor(kStartRow, kStartColumn);
  quorvent::LineEditor editor;
  for (std::size_t i = 0; i < size; ++i) {
    Key key{KeyId::kChar, data[i], 0};
    if (data[i] == 0xFF && i + 1 < size) {
      const std::uint8_t named = data[++i];
      key = {kNamedKeys[named % std::size(kNamedKeys)], static_cast<std::uint8_t>(1 + named % 12),
             static_cast<std::uint8_t>(named >> 5)};
    }
    if (key.id == KeyId::kChar && key.byte == 3) continue;  // Ctrl-C ends the run
    const bool done = editor.Act(key);
    if (editor.line().size() > quorvent::kLongestLine) std::abort();
    if (editor.cursor() > editor.line().size()) std::abort();
    if (done) break;
    CheckScreen(editor);
  }
  return 0;
}
