#pragma once
// Turns the bytes a terminal sends for key presses into key identities. It knows the sequences of
// the common terminals (xterm and its kin, the Linux console, VT220) and takes the terminal's own
// description on top. Pure: it is handed the time when bytes arrive and never waits, so a table of
// byte sequences tests it without a terminal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/keys.h"

namespace quorvent {

/// Milliseconds on a steady clock.
using KeyTime = std::chrono::milliseconds;

/// How long an ESC waits for the rest of a sequence before it counts as the ESC key.
inline constexpr KeyTime kEscapeDelay{25};

class KeyDecoder {
 public:
  /// `utf8`: characters arrive UTF-8 encoded and become their code page 437 byte; otherwise every
  /// byte is the character it is.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  /// A sequence named by the terminal's description; tried before the built-in ones.
  void AddSequence(std::string_view bytes, Key key);
  /// Bytes read from the terminal at `now`.
  void Feed(std::string_view bytes, KeyTime now);
  /// The oldest complete key press. Bytes that may still grow into a longer sequence (an ESC
  /// alone, ESC [ 1 ;) are held until the first of them is kEscapeDelay old.
  std::optional<Key> Next(KeyTime now);
  /// When Next should be asked again for held bytes; nothing when no bytes are held.
  std::optional<KeyTime> Deadline() const;
  /// Forgets every byte not yet decoded.
  void Clear();

 private:
  struct Match {
    bool complete = false;  ///< false: more bytes may follow
    Key key;
    std::size_t length = 0;
  };

  Match Decode(std::string_view bytes, bool expired) const;
  Match DecodeEscape(std::string_view bytes, bool expired) const;
  Match DecodeCharacter(std::string_view bytes, bool expired) const;
  std::optional<Match> FromTerminalTable(std::string_view bytes, bool expired) const;

  bool utf8_;
  std::vector<std::pair<std::string, Key>> terminal_sequences_;
  std::string bytes_;
  std::vector<KeyTime> arrivals_;  ///< one per byte of bytes_
};

}  // namespace quorvent
