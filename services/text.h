#pragma once
// The program's text string: 0 to 32767 bytes of code page 437 (not UTF-8), and its operations.
// Every operation leaves its arguments alone and gives a new text (Assign alone refills a text in
// place, for readers that take item after item). A bad argument or a result longer than the
// limit raises 5 "Illegal function call"; running out of storage raises 14 "Out of string space".

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvent {

class Text {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  Text() = default;
  /// A text from the program's own literals; `Text t = "NAME OF THIS DISK = ";`.
  Text(const char* literal);  // NOLINT(google-explicit-constructor)
  /// Raises 5 when `bytes` is longer than kMaxLength.
  explicit Text(std::string_view bytes);

  /// Makes this text `bytes`, in the storage it has when that is large enough: a text read
  /// again and again costs no allocation each time. Raises 5 when `bytes` is too long.
  void Assign(std::string_view bytes);

  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t operator[](std::size_t index) const {
    return static_cast<std::uint8_t>(bytes_[index]);
  }

  friend bool operator==(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

Text CharFromCode(int code);
Text RepeatChar(int count, int code);
Text LeftPart(const Text& text, int count);
Text MidPart(const Text& text, int position, int count);
int TextLength(const Text& text);
Text UpperCase(const Text& text);
int FindText(const Text& text, const Text& part);
Text Concat(const Text& a, const Text& b);
/// Negative, zero or positive, comparing bytes as unsigned values; a prefix comes first.
int TextCompare(const Text& a, const Text& b);
void AssignText(Text& variable, const Text& text);

/// Exactly N bytes: a text put in is cut after N bytes or padded with spaces.
template <std::size_t N>
struct FixedField {
  std::array<char, N> bytes{};
};

template <std::size_t N>
void AssignFixedField(FixedField<N>& field, const Text& text) {
  field.bytes.fill(' ');
  text.bytes().copy(field.bytes.data(), N);
}

template <std::size_t N>
Text FixedFieldToText(const FixedField<N>& field) {
  return Text(std::string_view(field.bytes.data(), N));
}

}  // namespace quorvent
