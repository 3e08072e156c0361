// The process entry: makes the platform objects, attaches them to the services and runs the
// program. The only place that chooses between real and headless devices.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/standard_output.h"
#include "codes/error_numbers.h"
#include "control/menu.h"
#include "services/errors.h"
#include "services/files.h"
#include "services/outside_text.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/platform/linux_printer.h"
#include "services/platform/process.h"
#include "services/platform/signal_plan.h"
#include "services/platform/terminal.h"
#include "services/platform/terminal_session.h"
#include "services/printer.h"
#include "services/run_end.h"
#include "services/screen.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage = "Usage: quorvent [-h | --help | --version]\n";

constexpr const char* kHelp =
    "Usage: quorvent [-h | --help | --version]\n"
    "Shows the directory of the diskette in drive A: or B: and prints diskette\n"
    "labels on an ESC/P dot-matrix printer. It runs full-screen on a terminal of at\n"
    "least 80 x 25; when standard input is not a terminal, every byte of it is one\n"
    "key: printf '1\\033' | quorvent\n"
    "\n"
    "Keys at the menu:\n"
    "  1    list drive A:            2    list drive B:\n"
    "  3    print labels             4    clear the screen\n"
    "  ESC  reset the printer and end\n"
    "\n"
    "Settings (environment variables, read once at start):\n"
    "  QUORVENT_DRIVE_A, QUORVENT_DRIVE_B\n"
    "      what drive A: or B: is: a folder; a diskette image (a raw FAT12 or\n"
    "      FAT16 image, or an ImageDisk, TeleDisk, CopyQM, DSK or other archived\n"
    "      image); a block device such as a USB floppy drive (/dev/sdb) or\n"
    "      /dev/fd0. Unset: the drive is not ready.\n"
    "  QUORVENT_LPT1\n"
    "      where the printer stream goes: a character device (/dev/usb/lp0),\n"
    "      written raw; cups:QUEUE, a raw job on that CUPS queue with its saved\n"
    "      options (cups:QUEUE/INSTANCE with an instance's, cups: alone for the\n"
    "      default one); |COMMAND, piped to /bin/sh -c COMMAND\n"
    "      (|lp -d epson -o raw); any other path, a spool file, created if\n"
    "      missing and appended to. Unset: /dev/lp0.\n"
    "  COMSPEC\n"
    "      the command interpreter that lists a drive. Unset: quorvent-command in\n"
    "      the folder of the running quorvent.\n"
    "  TERM\n"
    "      the terminal's type, as terminfo knows it (xterm-256color, linux).\n"
    "\n"
    "Exit status: 0 after ESC; 1 after a fatal error report or a start-up refusal;\n"
    "2 for an unknown argument; 130 after *Break* (Ctrl-C while an answer is\n"
    "typed, or SIGINT); 128 + N after signal N.\n"
    "\n"
    "See quorvent(1); quorvent-preview(1) shows a printer stream on paper.\n";

const cli::Option kOptions[] = {cli::kHelpOption, cli::kVersionOption};

// The program takes no arguments but -h (--help) and --version, each alone: the status to end with
// when it was given any, nothing when it was given none.
std::optional<int> AnswerArguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::vector<cli::Word> words =
      cli::ReadWords(argc, argv, kOptions, {.abbreviations = false, .joined_letters = false});
  if (words.size() == 1 && words[0].kind == cli::Word::Kind::kOption) {
    if (cli::Names(*words[0].option, "--help")) return cli::PrintAndEnd("quorvent", kHelp);
    return cli::PrintVersion("quorvent");
  }
  // Name the first argument that is not an option, else the one too many.
  const cli::Word* refused = &words[words.size() > 1 ? 1 : 0];
  for (const cli::Word& word : words) {
    if (word.kind != cli::Word::Kind::kOption) {
      refused = &word;
      break;
    }
  }
  std::fprintf(stderr, "quorvent: unexpected argument '%s'\n%sTry 'quorvent --help'.\n",
               quorvent::TerminalText(refused->text).c_str(), kUsage);
  return kUsageError;
}

// The start-up refusal for a terminal that cannot show the screen.
int RefuseTerminal(const std::string& why) {
  std::fprintf(stderr, "quorvent: cannot show the screen: %s.\n",
               why.empty() ? "no terminal to draw on" : why.c_str());
  if (why.starts_with("TERM")) {
    std::fputs(
        "Set TERM to the type of your terminal, e.g. TERM=xterm-256color, TERM=linux or\n"
        "TERM=screen-256color (toe -a lists the types known here), or pipe the keys in:\n"
        "  printf '1\\033' | quorvent\n",
        stderr);
  }
  return 1;
}

// Gives the terminal back however main() is left; Restore() does nothing the second time.
class RestoreOnExit {
 public:
  explicit RestoreOnExit(quorvent::Display& display) : display_(display) {}
  ~RestoreOnExit() { display_.Restore(); }

 private:
  quorvent::Display& display_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvent;
  // Before anything else, and before any other thread: what a signal does to the run.
  StartSignalPlan();
  if (const std::optional<int> status = AnswerArguments(argc, argv)) return *status;
  NoteRedirection(!isatty(STDIN_FILENO), !isatty(STDOUT_FILENO));
  std::string why;
  std::unique_ptr<Display> display = OpenTerminalDisplay(&why);
  // Keys from a terminal with nothing drawn would leave the user typing blind.
  if (!display && isatty(STDIN_FILENO)) return RefuseTerminal(why);
  if (!display) display = MakeHeadlessDisplay();
  std::unique_ptr<Keyboard> keyboard;
  if (isatty(STDIN_FILENO)) keyboard = MakeTerminalKeyboard(STDIN_FILENO);
  if (!keyboard) keyboard = MakeStdinKeyboard(STDIN_FILENO);
  const RestoreOnExit restore(*display);
  AttachConsole(*display, *keyboard);
  // A print command that ends early must give "Device unavailable", not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::unique_ptr<PrinterDeviceFactory> printer = MakePrinterFactoryFromEnvironment();
  AttachPrinter(*printer);
  const std::unique_ptr<ProcessRunner> interpreter = MakeLinuxProcessRunner();
  AttachProcessRunner(interpreter.get());
  try {
    return RunProgram(Main);
  } catch (const std::exception& failure) {
    display->Restore();
    std::fprintf(stderr, "quorvent: %s\n", TerminalLines(failure.what()).c_str());
    return 1;
  }
}
