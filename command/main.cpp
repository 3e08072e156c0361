// quorvent-command: the stand-in command interpreter. "quorvent-command /C LINE" runs LINE, a
// pipeline of DIR and SORT, and ends; the program starts it to have a diskette listed.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "command/interpreter.h"

namespace {

/// Reads one key from the terminal on standard input without waiting for Enter, until it is one
/// of A, R or F. The end of the input counts as Fail, Ctrl-C as Abort.
char AskTerminal() {
  termios saved{};
  bool raw = tcgetattr(0, &saved) == 0;
  if (raw) {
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
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  // The program hands over one argument, "/C LINE"; from a shell the words may come apart.
  std::string text;
  for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
  if (text.empty()) return 0;  // an empty command line: nothing to run
  if (text.size() < 2 || text[0] != '/' || (text[1] != 'C' && text[1] != 'c')) {
    std::fputs("Usage: quorvent-command /C LINE\r\n", stderr);
    return 1;
  }
  std::string line = text.substr(2);
  tzset();
  try {
    command::AskFn ask;
    if (isatty(0)) ask = AskTerminal;
    return command::RunCommandLine(line, command::DriveTable::FromEnvironment(), command::Streams{},
                                   ask);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvent-command: %s\r\n", error.what());
    return 1;
  }
}
