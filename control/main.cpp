// The process entry: makes the platform objects, attaches them to the services and runs the
// program. The only place that chooses between real and headless devices.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "control/menu.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/platform/linux_printer.h"
#include "services/platform/terminal.h"
#include "services/printer.h"
#include "services/screen.h"

namespace {

// Gives the terminal back however main() is left; Restore() does nothing the second time.
class RestoreOnExit {
 public:
  explicit RestoreOnExit(quorvent::Display& display) : display_(display) {}
  ~RestoreOnExit() { display_.Restore(); }

 private:
  quorvent::Display& display_;
};

}  // namespace

int main() {
  using namespace quorvent;
  NoteRedirection(!isatty(STDIN_FILENO), !isatty(STDOUT_FILENO));
  std::unique_ptr<Display> display = OpenTerminalDisplay();
  if (!display) display = MakeHeadlessDisplay();
  std::unique_ptr<Keyboard> keyboard;
  if (isatty(STDIN_FILENO)) keyboard = MakeTerminalKeyboard(STDIN_FILENO);
  if (!keyboard) keyboard = MakeStdinKeyboard(STDIN_FILENO);
  const RestoreOnExit restore(*display);
  AttachConsole(*display, *keyboard);
  // A print command that ends early must give "Device unavailable", not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  const char* lpt1 = std::getenv("QUORVENT_LPT1");
  const std::unique_ptr<PrinterDeviceFactory> printer =
      MakeLinuxPrinterFactory(lpt1 && *lpt1 ? lpt1 : kDefaultPrinterDestination);
  AttachPrinter(*printer);
  try {
    return RunProgram(Main);
  } catch (const std::exception& failure) {
    display->Restore();
    std::fprintf(stderr, "quorvent: %s\n", failure.what());
    return 1;
  }
}
