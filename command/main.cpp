// quorvent-command: the stand-in command interpreter. "quorvent-command /C LINE" runs LINE, a
// pipeline of DIR and SORT, and ends; the program starts it to have a diskette listed.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/option_table.h"
#include "cli/standard_output.h"
#include "collection/record_drive.h"
#include "command/interpreter.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "drives/libdsk_drive.h"
#include "process/signals.h"
#include "services/outside_text.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage = "Usage: quorvent-command /C LINE\n";

constexpr const char* kHelp =
    "Usage: quorvent-command /C LINE\n"
    "       quorvent-command -h | --help | --version\n"
    "The command interpreter that quorvent starts to list a diskette. LINE is a\n"
    "pipeline of the commands DIR and SORT joined by |, with <, > and >>\n"
    "redirection, for example\n"
    "  quorvent-command '/C DIR A:\\*.*|SORT >TEMP'\n"
    "DIR lists a drive's root as DOS 3.3 does; SORT sorts lines as the DOS SORT\n"
    "does. Any other command is \"Bad command or file name\". C: and paths without a\n"
    "drive letter are the current directory.\n"
    "\n"
    "Settings (environment variables):\n"
    "  QUORVENT_DRIVE_A, QUORVENT_DRIVE_B\n"
    "      what drive A: or B: is: a folder; a diskette image (a raw FAT12 or\n"
    "      FAT16 image, or an ImageDisk, TeleDisk, CopyQM, DSK or other archived\n"
    "      image); a block device such as a USB floppy drive (/dev/sdb) or\n"
    "      /dev/fd0. Unset: the drive is not ready.\n"
    "  QUORVENT_CATALOGUE\n"
    "      a catalogue of quorvent-catalogue: every drive DIR lists is recorded\n"
    "      there. Unset: nothing is recorded.\n"
    "\n"
    "Exit status: 0 when every command ran; 1 when the line was refused or a drive\n"
    "could not be read (a message on standard error says why); 2 for an unknown\n"
    "argument.\n"
    "\n"
    "See quorvent-command(1) and quorvent(1).\n";

const cli::Option kOptions[] = {cli::kHelpOption, cli::kVersionOption};

/// What the arguments ask for: the command line after "/C", or the exit status when the run is
/// done already (the help, the version, a refusal).
struct Asked {
  std::string line;
  std::optional<int> status;
};

// The options come first; the first operand starts the command line, which is every word from
// there joined by spaces, as the program hands over one argument "/C LINE" and a shell may have
// split it into words.
Asked ReadArguments(int argc, char** argv) {
  const std::vector<cli::Word> words =
      cli::ReadWords(argc, argv, kOptions,
                     {.abbreviations = false, .joined_letters = false, .options_first = true});
  std::size_t first = 0;
  if (first < words.size() && words[first].kind == cli::Word::Kind::kEnd) ++first;
  if (first < words.size() && words[first].kind == cli::Word::Kind::kOption) {
    return {"", cli::Names(*words[first].option, "--help")
                    ? cli::PrintAndEnd("quorvent-command", kHelp)
                    : cli::PrintVersion("quorvent-command")};
  }
  std::string text;
  for (std::size_t i = first; i < words.size(); ++i) text += (i > first ? " " : "") + words[i].text;
  if (text.empty()) return {"", 0};  // an empty command line: nothing to run
  if (words[first].kind != cli::Word::Kind::kOperand || text.size() < 2 || text[0] != '/' ||
      (text[1] != 'C' && text[1] != 'c')) {
    std::fprintf(stderr,
                 "quorvent-command: unexpected argument '%s'\n%sTry 'quorvent-command --help'.\n",
                 quorvent::TerminalText(words[first].text).c_str(), kUsage);
    return {"", kUsageError};
  }
  return {text.substr(2), std::nullopt};
}

/// The terminal's modes before AskTerminal changed them, while it asks: a signal that ends the
/// run then puts them back.
termios asked_saved{};
volatile sig_atomic_t asking = 0;

/// Reads one key from the terminal on standard input without waiting for Enter, until it is one
/// of A, R or F. The end of the input counts as Fail, Ctrl-C as Abort. In the background of that
/// terminal it waits, stopped, until it is in front, and only then sets the terminal's modes.
char AskTerminal() {
  process::WaitForForeground(0);
  termios saved{};
  bool raw = tcgetattr(0, &saved) == 0;
  if (raw) {
    asked_saved = saved;
    asking = 1;
    termios keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &keys);
  }
  char answer = 'F';
  for (;;) {
    char key = 0;
    ssize_t n = read(0, &key, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO && process::InBackgroundOn(0)) {
      process::WaitForForeground(0);  // sent to the background while it asked
      continue;
    }
    if (n <= 0) break;
    if (key == 3) {
      answer = 'A';
      break;
    }
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    if (key == 'A' || key == 'R' || key == 'F') {
      answer = key;
      break;
    }
  }
  if (raw) tcsetattr(0, TCSANOW, &saved);
  asking = 0;
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  // What a signal does to the run, the one place that says it. An ending signal (from the
  // program that started it, or its death) ends the libdsk reader, removes the reader's scratch
  // folder, gives the terminal its modes back and ends with 128 + the signal.
  process::StartSignalThread({.end_steps = [](int) { drives::RemoveScratchFolder(); },
                              .give_back =
                                  [] {
                                    if (asking) tcsetattr(0, TCSANOW, &asked_saved);
                                  }});
  const Asked asked = ReadArguments(argc, argv);
  if (asked.status) return *asked.status;
  const std::string& line = asked.line;
  tzset();
  try {
    command::AskFn ask;
    if (isatty(0)) ask = AskTerminal;
    const drives::DriveTable table = drives::DriveTable::FromEnvironment();
    // With a catalogue set, every drive listed is recorded there once the line has run, so
    // that nothing the catalogue does can change what DIR wrote.
    const char* catalogue = std::getenv("QUORVENT_CATALOGUE");
    std::vector<std::pair<char, drives::RootDirectory>> listed;
    command::ListedFn note_listed;
    if (catalogue && *catalogue) {
      note_listed = [&listed](char letter, const drives::RootDirectory& root) {
        // The diskette drives only: C: is the current directory.
        if (letter == 'C') return;
        for (auto& [known, kept] : listed) {
          if (known == letter) {
            kept = root;
            return;
          }
        }
        listed.emplace_back(letter, root);
      };
    }
    const int status = command::RunCommandLine(line, table, command::Streams{}, ask, note_listed);
    for (const auto& [letter, root] : listed) {
      std::optional<std::string> value = table.ValueOf(letter);
      if (!value) continue;
      std::string note = catalogue::RecordDrive(catalogue, *value, root);
      if (!note.empty()) {
        std::fprintf(stderr, "quorvent-command: %s\r\n", quorvent::TerminalText(note).c_str());
      }
    }
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvent-command: %s\r\n", quorvent::TerminalText(error.what()).c_str());
    return 1;
  }
}
