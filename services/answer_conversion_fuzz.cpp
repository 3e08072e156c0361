// libFuzzer target: any bytes as a typed answer, converted as one text, as one integer, and as
// an integer and a text. The results (values, a refusal, or error 6 or 13) must be those of a
// small, separate model of the conversion steps: blanks around items; quoted and unquoted texts;
// &H and &O patterns of up to 16 bits; decimals with blanks inside, an exponent, a type mark,
// rounding half to even and the 16-bit range.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/answer_conversion.h"
#include "services/errors.h"

namespace {

using quorvent::AnswerValue;
using quorvent::ValueKind;

// What a conversion gives: the values, nothing for a refused answer, or an error number.
struct Outcome {
  std::optional<std::vector<std::variant<std::string, int>>> values;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

// An error of the conversion, as the model raises it.
struct ModelError {
  int number;
};

class Model {
 public:
  explicit Model(std::string_view answer) : s_(answer) {}

  Outcome Convert(const std::vector<ValueKind>& kinds) {
    try {
      std::vector<std::variant<std::string, int>> values;
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0 && !Take(',')) return {};
        if (kinds[i] == ValueKind::kText) {
          values.emplace_back(Text());
        } else {
          values.emplace_back(Integer());
        }
      }
      if (at_ != s_.size()) return {};
      return {std::move(values), 0};
    } catch (const ModelError& error) {
      return {std::nullopt, error.number};
    }
  }

 private:
  static bool ItemBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  static bool NumberBlank(char c) { return ItemBlank(c) || c == '\r'; }
  char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  bool Take(char c) {
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  void SkipItemBlanks() {
    while (at_ < s_.size() && ItemBlank(s_[at_])) ++at_;
  }
  // Inside a decimal number: the next character that is not a blank (or '\0' at the end).
  char PeekNumber() {
    while (at_ < s_.size() && NumberBlank(s_[at_])) ++at_;
    return Peek();
  }

  std::string Text() {
    SkipItemBlanks();
    std::string item;
    if (Take('"')) {
      while (at_ < s_.size() && s_[at_] != '"') item += s_[at_++];
      Take('"');
      SkipItemBlanks();
      return item;
    }
    while (at_ < s_.size() && s_[at_] != ',') item += s_[at_++];
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
  }

  int Integer() {
    SkipItemBlanks();
    const int value = Peek() == '&' ? Pattern() : Decimal();
    SkipItemBlanks();
    return value;
  }

  int Pattern() {
    ++at_;
    int base = 8;
    if (Peek() == 'H' || Peek() == 'h') {
      base = 16;
      ++at_;
    } else if (Peek() == 'O' || Peek() == 'o') {
      ++at_;
    }
    std::string digits;
    for (;;) {
      const char c = Peek();
      const bool digit =
          base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '7');
      if (!digit) break;
      digits += c;
      ++at_;
    }
    // Leading zeros take no room; more than 16 bits of anything else is too large.
    const std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "" : digits.substr(first);
    if (significant.size() > (base == 16 ? 4u : 6u)) throw ModelError{6};
    const unsigned long value = significant.empty() ? 0 : std::stoul(significant, nullptr, base);
    if (value > 0xFFFF) throw ModelError{6};
    if (Peek() == '%' || Peek() == '&' || Peek() == '!' || Peek() == '#') ++at_;
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
  }

  int Decimal() {
    std::string text;   // for strtod: sign, digits, point, exponent
    bool plain = true;  // no point, no exponent
    if (PeekNumber() == '+' || PeekNumber() == '-') text += s_[at_++];
    bool any_digit = false;
    std::string mantissa;
    while (std::isdigit(static_cast<unsigned char>(PeekNumber()))) {
      mantissa += s_[at_++];
      any_digit = true;
    }
    if (PeekNumber() == '.') {
      plain = false;
      mantissa += s_[at_++];
      while (std::isdigit(static_cast<unsigned char>(PeekNumber()))) {
        mantissa += s_[at_++];
        any_digit = true;
      }
    }
    text += any_digit ? mantissa : "0";
    const char e = PeekNumber();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
      plain = false;
      ++at_;
      std::string exponent;
      if (PeekNumber() == '+' || PeekNumber() == '-') exponent += s_[at_++];
      std::string exponent_digits;
      while (std::isdigit(static_cast<unsigned char>(PeekNumber()))) exponent_digits += s_[at_++];
      if (!exponent_digits.empty()) text += "e" + exponent + exponent_digits;
    }
    const double value = std::strtod(text.c_str(), nullptr);
    const bool in_range = value >= -32768 && value <= 32767;
    bool unchanged = plain;
    const char mark = PeekNumber();
    if (mark == '%') {
      ++at_;
      if (!plain || !in_range) throw ModelError{13};
    } else if (mark == '&') {
      ++at_;
      if (!plain) throw ModelError{13};
    } else if (mark == '!' || mark == '#') {
      ++at_;
      unchanged = false;
    }
    if (std::isinf(value)) throw ModelError{6};
    if (unchanged && in_range) return static_cast<int>(value);
    const double rounded = std::nearbyint(value);  // the default mode: half to even
    if (!(rounded >= -32768 && rounded <= 32767)) throw ModelError{6};
    return static_cast<int>(rounded);
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

Outcome Service(std::string_view answer, const std::vector<ValueKind>& kinds) {
  try {
    const std::optional<std::vector<AnswerValue>> values = quorvent::ConvertAnswer(answer, kinds);
    if (!values) return {};
    std::vector<std::variant<std::string, int>> plain;
    for (const AnswerValue& value : *values) {
      if (const auto* text = std::get_if<quorvent::Text>(&value)) {
        plain.emplace_back(std::string(text->bytes()));
      } else {
        const int number = std::get<int>(value);
        if (number < -32768 || number > 32767) std::abort();
        plain.emplace_back(number);
      }
    }
    return {std::move(plain), 0};
  } catch (const quorvent::RaisedError& error) {
    if (error.number != 6 && error.number != 13) std::abort();
    return {std::nullopt, error.number};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An answer is one edited line: at most 255 characters.
  if (size > 255) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  for (const std::vector<ValueKind>& kinds :
       {std::vector<ValueKind>{ValueKind::kText}, std::vector<ValueKind>{ValueKind::kInteger},
        std::vector<ValueKind>{ValueKind::kInteger, ValueKind::kText}}) {
    if (Service(answer, kinds) != Model(answer).Convert(kinds)) std::abort();
  }
  return 0;
}
