#pragma once
// The keys the program tells apart: what a terminal's bytes decode to and what the menu and the
// line editor act on, whichever keyboard they come from.

#include <cstdint>

namespace quorvent {

/// The identity of a key press, as the menu and the line editor tell keys apart.
enum class KeyId {
  kChar,        ///< a character or control byte: `byte` (Enter 13, Tab 9, ESC 27, Ctrl-A 1 ...)
  kEndOfInput,  ///< redirected input has ended
  kBreak,       ///< Ctrl-Break
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kCtrlLeft,
  kCtrlRight,
  kCtrlHome,
  kCtrlEnd,
  kCtrlPageUp,
  kCtrlPageDown,
  kCtrlUp,    ///< gives no byte at the menu: ignored there
  kCtrlDown,  ///< gives no byte at the menu: ignored there
  kFunction,  ///< F1 to F12: `byte` is the number, `modifiers` says Shift, Ctrl, Alt
  kShiftTab,
  kAltChar,  ///< Alt with a letter, a top-row digit, "-" or "=": `byte` is that character;
             ///< a terminal's ESC and a character are two keys, never this
  kCtrl2,
  kCtrlPrintScreen,
  kOther,  ///< any other key press: ignored at the menu
};

enum KeyModifier : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

struct Key {
  KeyId id = KeyId::kChar;
  std::uint8_t byte = 0;
  std::uint8_t modifiers = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace quorvent
