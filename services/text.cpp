/*
 * Builds, cuts, joins, searches and compares length-limited byte strings. The operations check
 * their arguments first and then make the result through Build or Assign, which turn a failed
 * allocation into a raised error. Callers count positions from 1, while the code inside counts
 * from 0.
 */
#include "services/text.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "codes/error_numbers.h"
#include "services/errors.h"

namespace quorvent {
namespace {

// Builds a text through `make`, turning exhaustion of memory into error 14.
template <class Make>
Text Build(Make&& make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfStringSpace);
  } catch (const std::length_error&) {
    RaiseError(kOutOfStringSpace);
  }
}

}  // namespace

Text::Text(const char* literal) : Text(std::string_view(literal)) {}

Text::Text(std::string_view bytes) { Assign(bytes); }

void Text::Assign(std::string_view bytes) {
  // Checked before the storage is touched, so a refused value leaves the old text in place.
  if (bytes.size() > kMaxLength) RaiseError(kIllegalFunctionCall);
  try {
    bytes_.assign(bytes);
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfStringSpace);
  }
}

Text CharFromCode(int code) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall);
  const char byte = static_cast<char>(code);
  // The explicit length of 1 makes code 0 a one-byte text instead of an empty one.
  return Text(std::string_view(&byte, 1));
}

Text RepeatChar(int count, int code) {
  if (count < 0 || code < 0 || code > 255) RaiseError(kIllegalFunctionCall);
  // The negative case is already refused, so the cast cannot wrap; 32767 passes and 32768 raises.
  if (static_cast<std::size_t>(count) > Text::kMaxLength) RaiseError(kIllegalFunctionCall);
  return Build([&] { return Text(std::string(count, static_cast<char>(code))); });
}

Text LeftPart(const Text& text, int count) {
  if (count < 0) RaiseError(kIllegalFunctionCall);
  // substr stops at the end of the text: a count of 5 on "ABC" gives "ABC".
  return Build([&] { return Text(text.bytes().substr(0, count)); });
}

Text MidPart(const Text& text, int position, int count) {
  if (position < 1 || count < 0) RaiseError(kIllegalFunctionCall);
  const auto start = static_cast<std::size_t>(position - 1);
  // Also keeps substr from throwing out_of_range, which Build does not catch. In "ABCDE", position
  // 2 with count 3 gives "BCD"; position 6 gives an empty text.
  if (start >= text.size() || count == 0) return Text();
  return Build([&] { return Text(text.bytes().substr(start, count)); });
}

int TextLength(const Text& text) { return static_cast<int>(text.size()); }

Text UpperCase(const Text& text) {
  return Build([&] {
    std::string bytes(text.bytes());
    for (char& byte : bytes) {
      if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    return Text(bytes);
  });
}

int FindText(const Text& text, const Text& part) {
  // An empty text gives 0 even for an empty part; in any other text an empty part is found at 1.
  if (text.empty()) return 0;
  const auto found = text.bytes().find(part.bytes());
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

Text Concat(const Text& a, const Text& b) {
  if (a.size() + b.size() > Text::kMaxLength) RaiseError(kIllegalFunctionCall);
  return Build([&] {
    std::string bytes;
    bytes.reserve(a.size() + b.size());
    bytes.append(a.bytes()).append(b.bytes());
    return Text(bytes);
  });
}

int TextCompare(const Text& a, const Text& b) {
  const auto as_unsigned = [](std::string_view s) {
    return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                                 s.size());
  };
  return as_unsigned(a.bytes()).compare(as_unsigned(b.bytes()));
}

void AssignText(Text& variable, const Text& text) {
  // The copy is complete before the variable changes, so running out of memory leaves its old
  // value.
  variable = Build([&] { return text; });
}

}  // namespace quorvent
