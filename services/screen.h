#pragma once
// The program-wide text screen and the single-key read. The application prints and moves the
// cursor only through these calls; the screen is shown on the attached display before every
// wait, and keys come from the attached keyboard.

#include <cstdint>
#include <optional>
#include <string_view>

#include "codes/keys.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/print_list.h"
#include "services/text.h"
#include "services/text_screen.h"

namespace quorvent {

/// Makes a fresh screen from the display's capabilities and takes keys from `keyboard`. Both
/// objects belong to the caller and must outlive the run.
void AttachConsole(Display& display, Keyboard& keyboard);
TextScreen& Screen();
Display& AttachedDisplay();
Keyboard& AttachedKeyboard();

void MoveCursor(std::optional<int> row, std::optional<int> column = {},
                std::optional<int> cursor_shown = {});
void SetColors(int foreground, int background);
void SetScreenMode(int mode);
void SetTextSize(int columns, int rows);
void EraseScreen();
void ScreenWrite(const Text& text, LineEnd line_end);
void ScreenSpaces(int count);

/// Waits for one key press and gives its byte; keys that give no byte are passed over.
/// The end of redirected input raises 62 "Input past end of file".
Text ReadKey();
/// The byte a key press gives at ReadKey, or nothing for a key that ReadKey passes over.
std::optional<std::uint8_t> ReadKeyByte(const Key& key);
/// Shows the screen, then waits for the next key press whatever it is.
Key WaitForKey();
/// Shows the screen as it stands now and hands over pending printer bytes: the step before
/// every wait.
void BeforeWait();

/// Writes to the standard output as the console does: onto the text screen, or into the file or
/// pipe that standard output is redirected to. Line ends go through ConsoleLineEnd.
void ConsoleWrite(std::string_view bytes);
/// CR LF on a redirected standard output; one line end on the text screen.
void ConsoleLineEnd();

/// The end-of-run restore: the mode and size found at start, no legend, the cursor shown, and
/// the terminal given back.
void EndOfRunRestore();

}  // namespace quorvent
