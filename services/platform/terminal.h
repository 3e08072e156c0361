#pragma once
// The terminal as display and keyboard: the text screen drawn with ncursesw, keys read raw and
// decoded. main() makes them when there is a terminal; everything else sees only the Display
// and Keyboard interfaces.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/platform/display.h"
#include "services/platform/keyboard.h"

namespace quorvent {

/// The display on the terminal of standard output, or of /dev/tty when standard output is not
/// one. Nothing when there is no terminal, or when TERM is unset, unknown or cannot place the
/// cursor: then `why`, when given, says which in words that name TERM.
std::unique_ptr<Display> OpenTerminalDisplay(std::string* why = nullptr);

/// The display on the terminal `fd` of type `terminal_type` (for the benchmark and the tests, on
/// a pseudo-terminal); `fd` stays open and the caller's. Nothing when it cannot be used, and
/// `why` as above.
std::unique_ptr<Display> OpenTerminalDisplayOn(int fd, const char* terminal_type,
                                               std::string* why = nullptr);

/// Keys from the terminal `fd`, in raw mode from now until the keyboard is destroyed or a
/// display gives the terminals back. Ctrl-Break (SIGINT from outside) arrives as KeyId::kBreak.
std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd);

/// The key sequences that the description of the terminal in use names (cursor, editing and
/// function keys, the Ctrl variants by their extended names); empty with no terminal display.
std::vector<std::pair<std::string, Key>> TerminalKeySequences();

}  // namespace quorvent
