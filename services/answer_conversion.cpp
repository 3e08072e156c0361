#include "services/answer_conversion.h"

#include <locale.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include "codes/error_numbers.h"
#include "services/errors.h"
#include "services/integer.h"

namespace quorvent {
namespace {

constexpr std::uint32_t kLargestPattern = 0xFFFF;

// The blanks passed over around items.
bool IsItemBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number a carriage return is ignored as well.
bool IsNumberBlank(char c) { return IsItemBlank(c) || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipItemBlanks(std::string_view answer, std::size_t& position) {
  while (position < answer.size() && IsItemBlank(answer[position])) ++position;
}

// The next character of a decimal number, blanks inside it passed over; 0 at the end.
char PeekInNumber(std::string_view answer, std::size_t& position) {
  while (position < answer.size() && IsNumberBlank(answer[position])) ++position;
  return position < answer.size() ? answer[position] : '\0';
}

int DigitValue(char c, int base) {
  int value;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

// Numbers are written with a decimal point whatever locale the terminal side may have set.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

bool InRange(double value) { return value >= kSmallestInteger && value <= kLargestInteger; }

// To the nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// "&H" with hexadecimal digits, "&O" or a lone "&" with octal digits: a 16-bit pattern.
// Blanks end the digits. Any type mark suits a pattern, which is always a whole number in range.
int ReadPattern(std::string_view answer, std::size_t& position) {
  ++position;  // the "&"
  int base = 8;
  if (position < answer.size()) {
    const char prefix = answer[position];
    if (prefix == 'H' || prefix == 'h') {
      base = 16;
      ++position;
    } else if (prefix == 'O' || prefix == 'o') {
      ++position;
    }
  }
  std::uint32_t value = 0;
  bool too_large = false;
  for (; position < answer.size(); ++position) {
    const int digit = DigitValue(answer[position], base);
    if (digit < 0) break;
    // Keep reading the digits of a value already too large, so none of them is left over.
    if (!too_large) value = value * static_cast<std::uint32_t>(base) + digit;
    if (value > kLargestPattern) too_large = true;
  }
  if (too_large) RaiseError(kOverflow);
  if (position < answer.size()) {
    const char mark = answer[position];
    if (mark == '%' || mark == '&' || mark == '!' || mark == '#') ++position;
  }
  return value > static_cast<std::uint32_t>(kLargestInteger) ? static_cast<int>(value) - 0x10000
                                                             : static_cast<int>(value);
}

void ReadDigits(std::string_view answer, std::size_t& position, std::string& into) {
  while (IsDigit(PeekInNumber(answer, position))) into.push_back(answer[position++]);
}

// Sign, digits, decimal point, E or D exponent, then a type mark; blanks inside are ignored.
int ReadDecimal(std::string_view answer, std::size_t& position) {
  std::string number;  // the number as the C library reads it, blanks and marks left out
  char c = PeekInNumber(answer, position);
  if (c == '+' || c == '-') {
    number.push_back(c);
    ++position;
  }
  std::string digits;
  ReadDigits(answer, position, digits);
  bool written_whole = true;  // no decimal point, no exponent
  if (PeekInNumber(answer, position) == '.') {
    written_whole = false;
    digits.push_back('.');
    ++position;
    ReadDigits(answer, position, digits);
  }
  // A number without a single digit is 0.
  number += digits.find_first_of("0123456789") == std::string::npos ? "0" : digits;
  c = PeekInNumber(answer, position);
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    written_whole = false;
    ++position;
    std::string exponent;
    c = PeekInNumber(answer, position);
    if (c == '+' || c == '-') {
      exponent.push_back(c);
      ++position;
    }
    const std::size_t sign_length = exponent.size();
    ReadDigits(answer, position, exponent);
    if (exponent.size() > sign_length) number += "e" + exponent;
  }

  // Underflow gives a value near 0, which rounds to 0; an infinite value is too large, which
  // the type mark is checked before.
  const double value = strtod_l(number.c_str(), nullptr, CLocale());

  bool exact = written_whole;
  c = PeekInNumber(answer, position);
  if (c == '%') {
    ++position;
    if (!written_whole || !InRange(value)) RaiseError(kTypeMismatch);
  } else if (c == '&') {
    ++position;
    if (!written_whole) RaiseError(kTypeMismatch);
  } else if (c == '!' || c == '#') {
    ++position;
    exact = false;
  }
  if (std::isinf(value)) RaiseError(kOverflow);
  if (exact && InRange(value)) return static_cast<int>(value);
  const double rounded = RoundHalfEven(value);
  if (!InRange(rounded)) RaiseError(kOverflow);
  return static_cast<int>(rounded);
}

}  // namespace

Text ReadTextItem(std::string_view answer, std::size_t& position) {
  SkipItemBlanks(answer, position);
  if (position < answer.size() && answer[position] == '"') {
    ++position;
    const std::size_t close = answer.find('"', position);
    const std::size_t end = close == std::string_view::npos ? answer.size() : close;
    Text item(answer.substr(position, end - position));
    position = close == std::string_view::npos ? end : close + 1;
    SkipItemBlanks(answer, position);
    return item;
  }
  const std::size_t comma = answer.find(',', position);
  const std::size_t end = comma == std::string_view::npos ? answer.size() : comma;
  std::string_view item = answer.substr(position, end - position);
  // Only spaces are taken off the end; a tab typed there stays part of the item.
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  position = end;
  return Text(item);
}

int ReadIntegerItem(std::string_view answer, std::size_t& position) {
  SkipItemBlanks(answer, position);
  const int value = position < answer.size() && answer[position] == '&'
                        ? ReadPattern(answer, position)
                        : ReadDecimal(answer, position);
  SkipItemBlanks(answer, position);
  return value;
}

std::optional<std::vector<AnswerValue>> ConvertAnswer(std::string_view answer,
                                                      std::span<const ValueKind> kinds) {
  std::vector<AnswerValue> values;
  std::size_t position = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) {
      if (position >= answer.size() || answer[position] != ',') return std::nullopt;
      ++position;
    }
    if (kinds[i] == ValueKind::kText) {
      values.emplace_back(ReadTextItem(answer, position));
    } else {
      values.emplace_back(ReadIntegerItem(answer, position));
    }
  }
  if (position != answer.size()) return std::nullopt;
  return values;
}

}  // namespace quorvent
