// The process entry: makes the platform objects, attaches them to the services and runs the
// program. The only place that chooses between real and headless devices.

#include <unistd.h>

#include "control/menu.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/screen.h"

int main() {
  using namespace quorvent;
  NoteRedirection(!isatty(STDIN_FILENO), !isatty(STDOUT_FILENO));
  const std::unique_ptr<Display> display = MakeHeadlessDisplay();
  const std::unique_ptr<Keyboard> keyboard = MakeStdinKeyboard(STDIN_FILENO);
  AttachConsole(*display, *keyboard);
  return RunProgram(Main);
}
