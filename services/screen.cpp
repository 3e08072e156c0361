/*
 * Sends printing, cursor calls and key reads to one shared text screen, display and keyboard.
 * Printing onto the screen changes memory only; BeforeWait rings the new bells and shows the
 * result. AttachConsole has to run before the accessors and the cursor and colour calls, which
 * dereference the stored pointers. ConsoleWrite and ConsoleLineEnd also work without a screen,
 * writing to standard output instead.
 */
#include "services/screen.h"

#include <memory>

#include "codes/error_numbers.h"
#include "services/errors.h"
#include "services/platform/display.h"
#include "services/platform/file_io.h"
#include "services/platform/keyboard.h"
#include "services/printer.h"
#include "services/text_screen.h"

namespace quorvent {
namespace {

struct Console {
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  std::unique_ptr<TextScreen> screen;
  // Bells of the current screen already passed to the display; BeforeWait rings the difference
  // from bells().
  int bells_rung = 0;
};

Console& TheConsole() {
  static Console console;
  return console;
}

}  // namespace

void AttachConsole(Display& display, Keyboard& keyboard) {
  Console& console = TheConsole();
  console.display = &display;
  console.keyboard = &keyboard;
  console.screen = std::make_unique<TextScreen>(display.Capabilities());
  // A new screen counts its bells from 0, so an older, higher count here would swallow its first
  // bells.
  console.bells_rung = 0;
}

TextScreen& Screen() { return *TheConsole().screen; }
Display& AttachedDisplay() { return *TheConsole().display; }
Keyboard& AttachedKeyboard() { return *TheConsole().keyboard; }

void MoveCursor(std::optional<int> row, std::optional<int> column,
                std::optional<int> cursor_shown) {
  Screen().MoveCursor(row, column, cursor_shown);
}
void SetColors(int foreground, int background) { Screen().SetColors(foreground, background); }
void SetScreenMode(int mode) { Screen().SetScreenMode(mode); }
void SetTextSize(int columns, int rows) { Screen().SetTextSize(columns, rows); }
void EraseScreen() { Screen().EraseScreen(); }
void ScreenWrite(const Text& text, LineEnd line_end) { Screen().Write(text.bytes(), line_end); }
void ScreenSpaces(int count) { Screen().Spaces(count); }

std::optional<std::uint8_t> ReadKeyByte(const Key& key) {
  switch (key.id) {
    case KeyId::kChar:
      return key.byte;
    case KeyId::kCtrlUp:
    case KeyId::kCtrlDown:
    case KeyId::kOther:
    case KeyId::kEndOfInput:
      return std::nullopt;
    default:
      // Any other key gives byte 0, so ReadKey returns a text of length 1, not an empty one.
      return 0;
  }
}

void BeforeWait() {
  FlushPrinter();
  Console& console = TheConsole();
  if (!console.screen) return;
  for (; console.bells_rung < console.screen->bells(); ++console.bells_rung) {
    console.display->Bell();
  }
  console.display->Show(console.screen->View());
}

Key WaitForKey() {
  BeforeWait();
  return TheConsole().keyboard->NextKey();
}

Text ReadKey() {
  for (;;) {
    // The menu waits here: what was printed since the last wait is a whole print job, which
    // goes to the print system now, while the screen is shown.
    BeforeWait();
    EndPrintJob();
    const Key key = WaitForKey();
    // Must come before ReadKeyByte, which gives nothing for the end of input and would keep the
    // loop waiting.
    if (key.id == KeyId::kEndOfInput) RaiseError(kInputPastEndOfFile);
    if (const auto byte = ReadKeyByte(key)) return CharFromCode(*byte);
  }
}

void ConsoleWrite(std::string_view bytes) {
  Console& console = TheConsole();
  if (OutputRedirected() || !console.screen) {
    WriteStandardOutput(bytes);
    return;
  }
  // No fit rule as in TextScreen::Write: a long message wraps where the row ends.
  for (char byte : bytes) console.screen->PutByte(static_cast<std::uint8_t>(byte));
}

void ConsoleLineEnd() {
  Console& console = TheConsole();
  if (OutputRedirected() || !console.screen) {
    WriteStandardOutput("\r\n");
    return;
  }
  console.screen->LineEnd();
}

void EndOfRunRestore() {
  Console& console = TheConsole();
  if (!console.screen) return;
  console.screen->RestoreStartState();
  // The start state is shown first, because Restore then gives the terminal back.
  console.display->Show(console.screen->View());
  console.display->Restore();
}

}  // namespace quorvent
