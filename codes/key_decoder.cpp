#include "codes/key_decoder.h"

#include <cstdint>
#include <memory>
#include <ratio>
#include <type_traits>

#include "codes/control_codes.h"
#include "codes/cp437.h"

namespace quorvent {
namespace {

constexpr char kEsc = static_cast<char>(kEscape);

Key Char(std::uint8_t byte) { return {KeyId::kChar, byte}; }
Key Other() { return {KeyId::kOther}; }
Key Function(int number, std::uint8_t modifiers) {
  return {KeyId::kFunction, static_cast<std::uint8_t>(number), modifiers};
}

// The modifier parameter of xterm-style sequences is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt).
std::uint8_t ModifiersFromParameter(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  std::uint8_t modifiers = 0;
  if (bits & 1) modifiers |= kShift;
  if (bits & (2 | 8)) modifiers |= kAlt;
  if (bits & 4) modifiers |= kCtrl;
  return modifiers;
}

// A cursor or editing key with modifiers, as a PC keyboard reports it: Shift changes nothing,
// Ctrl gives the Ctrl variant where one exists, Alt gives a key the program does not use.
Key EditingKey(KeyId id, std::uint8_t modifiers) {
  if (modifiers & kAlt) return Other();
  if (!(modifiers & kCtrl)) return {id};
  switch (id) {
    case KeyId::kUp:
      return {KeyId::kCtrlUp};
    case KeyId::kDown:
      return {KeyId::kCtrlDown};
    case KeyId::kLeft:
      return {KeyId::kCtrlLeft};
    case KeyId::kRight:
      return {KeyId::kCtrlRight};
    case KeyId::kHome:
      return {KeyId::kCtrlHome};
    case KeyId::kEnd:
      return {KeyId::kCtrlEnd};
    case KeyId::kPageUp:
      return {KeyId::kCtrlPageUp};
    case KeyId::kPageDown:
      return {KeyId::kCtrlPageDown};
    default:
      return Other();
  }
}

// The same key pressed with Alt, for a sequence that came after an extra ESC.
Key WithAlt(Key key) {
  if (key.id == KeyId::kFunction) {
    key.modifiers |= kAlt;
    return key;
  }
  return Other();
}

// CSI number ~ : the VT220 editing and function keys.
Key TildeKey(int number, std::uint8_t modifiers) {
  switch (number) {
    case 1:
    case 7:
      return EditingKey(KeyId::kHome, modifiers);
    case 2:
      return EditingKey(KeyId::kInsert, modifiers);
    case 3:
      return EditingKey(KeyId::kDelete, modifiers);
    case 4:
    case 8:
      return EditingKey(KeyId::kEnd, modifiers);
    case 5:
      return EditingKey(KeyId::kPageUp, modifiers);
    case 6:
      return EditingKey(KeyId::kPageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Function(number - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Function(number - 11, modifiers);
    case 23:
    case 24:
      return Function(number - 12, modifiers);
    // The Linux console sends F13 to F20 for Shift with F3 to F10 (Shift-F1 and Shift-F2 send
    // the strings of F11 and F12, so they cannot be told apart).
    case 25:
    case 26:
      return Function(number - 22, modifiers | kShift);
    case 28:
    case 29:
      return Function(number - 23, modifiers | kShift);
    case 31:
    case 32:
    case 33:
    case 34:
      return Function(number - 24, modifiers | kShift);
    default:
      return Other();
  }
}

// The final byte shared by CSI and SS3 sequences for cursor keys and F1 to F4.
std::optional<Key> LetterKey(char final, std::uint8_t modifiers) {
  switch (final) {
    case 'A':
      return EditingKey(KeyId::kUp, modifiers);
    case 'B':
      return EditingKey(KeyId::kDown, modifiers);
    case 'C':
      return EditingKey(KeyId::kRight, modifiers);
    case 'D':
      return EditingKey(KeyId::kLeft, modifiers);
    case 'H':
      return EditingKey(KeyId::kHome, modifiers);
    case 'F':
      return EditingKey(KeyId::kEnd, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Function(final - 'P' + 1, modifiers);
    default:
      return std::nullopt;
  }
}

// CSI parameters final, for example "1;5" 'D'.
Key CsiKey(std::string_view parameters, char final) {
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return Other();
  int values[2] = {0, 0};
  int count = 0;
  for (char c : parameters) {
    if (c == ';') {
      if (++count == 2) break;
    } else if (c >= '0' && c <= '9' && values[count] < 1000) {
      values[count] = values[count] * 10 + (c - '0');
    } else {
      return Other();
    }
  }
  const std::uint8_t modifiers = ModifiersFromParameter(values[1]);
  if (final == '~') return TildeKey(values[0], modifiers);
  if (final == 'Z') return {KeyId::kShiftTab};
  return LetterKey(final, modifiers).value_or(Other());
}

// SS3 final, possibly with a modifier digit before it (ESC O 5 D from older emulators).
Key Ss3Key(int modifier, char final) {
  if (auto key = LetterKey(final, ModifiersFromParameter(modifier))) return *key;
  // The numeric keypad in application mode, and the Ctrl arrows of rxvt.
  switch (final) {
    case 'M':
      return Char('\r');
    case 'X':
      return Char('=');
    case 'a':
      return {KeyId::kCtrlUp};
    case 'b':
      return {KeyId::kCtrlDown};
    case 'c':
      return {KeyId::kCtrlRight};
    case 'd':
      return {KeyId::kCtrlLeft};
    default:
      break;
  }
  if (final >= 'j' && final <= 'y')
    return Char(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']));
  return Other();
}

}  // namespace

void KeyDecoder::AddSequence(std::string_view bytes, Key key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;  // single bytes are characters
  terminal_sequences_.emplace_back(std::string(bytes), key);
}

void KeyDecoder::Feed(std::string_view bytes, KeyTime now) {
  bytes_.append(bytes);
  arrivals_.insert(arrivals_.end(), bytes.size(), now);
}

std::optional<Key> KeyDecoder::Next(KeyTime now) {
  if (bytes_.empty()) return std::nullopt;
  const bool expired = now - arrivals_.front() >= kEscapeDelay;
  // Once the delay has passed, a held sequence ends with the bytes that came within it: an ESC
  // and a letter typed later are two keys, not Alt with the letter.
  std::size_t window = bytes_.size();
  if (expired) {
    window = 1;
    while (window < bytes_.size() && arrivals_[window] - arrivals_.front() < kEscapeDelay) {
      ++window;
    }
  }
  const Match match = Decode(std::string_view(bytes_).substr(0, window), expired);
  if (!match.complete) return std::nullopt;
  bytes_.erase(0, match.length);
  arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(match.length));
  return match.key;
}

std::optional<KeyTime> KeyDecoder::Deadline() const {
  if (bytes_.empty()) return std::nullopt;
  return arrivals_.front() + kEscapeDelay;
}

void KeyDecoder::Clear() {
  bytes_.clear();
  arrivals_.clear();
}

KeyDecoder::Match KeyDecoder::Decode(std::string_view bytes, bool expired) const {
  if (bytes[0] == kEsc) return DecodeEscape(bytes, expired);
  return DecodeCharacter(bytes, expired);
}

KeyDecoder::Match KeyDecoder::DecodeCharacter(std::string_view bytes, bool expired) const {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  // Terminals send DEL for the Backspace key; the program knows Backspace as 8.
  if (lead == 0x7f) return {true, Char(8), 1};
  // Ctrl-2 (Ctrl-@, Ctrl-Space) is the only key that sends NUL.
  if (lead == 0) return {true, {KeyId::kCtrl2}, 1};
  if (lead < 0x80 || !utf8_) return {true, Char(lead), 1};
  std::size_t length;
  char32_t code_point;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code_point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code_point = lead & 0x07;
  } else {
    return {true, Other(), 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return expired ? Match{true, Other(), i} : Match{};
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xc0) != 0x80) return {true, Other(), i};
    code_point = (code_point << 6) | (next & 0x3f);
  }
  const auto byte = UnicodeToCp437(code_point);
  return {true, byte ? Char(*byte) : Other(), length};
}

std::optional<KeyDecoder::Match> KeyDecoder::FromTerminalTable(std::string_view bytes,
                                                               bool expired) const {
  std::optional<Match> best;
  bool may_grow = false;
  for (const auto& [sequence, key] : terminal_sequences_) {
    if (bytes.starts_with(sequence)) {
      if (!best || sequence.size() > best->length) best = Match{true, key, sequence.size()};
    } else if (sequence.starts_with(bytes)) {
      may_grow = true;
    }
  }
  if (may_grow && !expired) return Match{};
  return best;
}

KeyDecoder::Match KeyDecoder::DecodeEscape(std::string_view bytes, bool expired) const {
  if (auto match = FromTerminalTable(bytes, expired)) return *match;
  const Match wait_or_give_up = expired ? Match{true, Other(), bytes.size()} : Match{};
  if (bytes.size() == 1) return expired ? Match{true, Char(27), 1} : Match{};
  const char second = bytes[1];
  if (second == '[') {
    // An ESC and a [ that came apart, or together with nothing after them: two keys.
    if (bytes.size() == 2 && expired) return {true, Char(27), 1};
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (bytes.size() >= 3 && bytes[2] == '[') {
      if (bytes.size() == 3) return wait_or_give_up;
      const char final = bytes[3];
      return {true, final >= 'A' && final <= 'E' ? Function(final - 'A' + 1, 0) : Other(), 4};
    }
    // Parameter bytes 0x30 to 0x3f, intermediate bytes 0x20 to 0x2f, one final byte.
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3f) ++i;
    const std::size_t parameters_end = i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2f) ++i;
    if (i == bytes.size()) return wait_or_give_up;
    const char final = bytes[i];
    if (final < 0x40 || final > 0x7e) return {true, Other(), i};  // broken: skip what came
    if (parameters_end != i) return {true, Other(), i + 1};
    return {true, CsiKey(bytes.substr(2, parameters_end - 2), final), i + 1};
  }
  if (second == 'O') {
    if (bytes.size() == 2) return expired ? Match{true, Char(27), 1} : Match{};
    std::size_t i = 2;
    int modifier = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') modifier = bytes[i++] - '0';
    if (i == bytes.size()) return wait_or_give_up;
    return {true, Ss3Key(modifier, bytes[i]), i + 1};
  }
  if (second == kEsc) {
    // ESC before a whole sequence is Alt with that key; otherwise the first ESC is a key.
    if (bytes.size() == 2) return expired ? Match{true, Char(27), 1} : Match{};
    if (bytes[2] == '[' || bytes[2] == 'O') {
      const Match inner = DecodeEscape(bytes.substr(1), expired);
      if (!inner.complete) return inner;
      return {true, WithAlt(inner.key), inner.length + 1};
    }
    return {true, Char(27), 1};
  }
  // A byte that starts no sequence: ESC is a key of its own, however fast the byte came (an
  // ESC typed just before a menu key or an answer must not swallow it).
  return {true, Char(27), 1};
}

}  // namespace quorvent
