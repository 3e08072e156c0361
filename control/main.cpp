// The process entry: makes the platform objects, attaches them to the services and runs the
// program. The only place that chooses between real and headless devices.

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "control/menu.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"
#include "services/screen.h"

int main() {
  using namespace quorvent;
  NoteRedirection(!isatty(STDIN_FILENO), !isatty(STDOUT_FILENO));
  const std::unique_ptr<Display> display = MakeHeadlessDisplay();
  const std::unique_ptr<Keyboard> keyboard = MakeStdinKeyboard(STDIN_FILENO);
  AttachConsole(*display, *keyboard);
  // A print command that ends early must give "Device unavailable", not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  const char* lpt1 = std::getenv("QUORVENT_LPT1");
  const std::unique_ptr<PrinterDeviceFactory> printer =
      MakeLinuxPrinterFactory(lpt1 && *lpt1 ? lpt1 : kDefaultPrinterDestination);
  AttachPrinter(*printer);
  return RunProgram(Main);
}
