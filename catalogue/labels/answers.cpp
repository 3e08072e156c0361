/*
 * Judges whether text from elsewhere could have been typed at the label dialogue, and reads a
 * label count by the same conversion. An answer is first turned from UTF-8 into code page 437, one
 * byte a character, so that lengths and control bytes are tested as the line editor would meet
 * them. A disk name is then converted as an answer and must come back unchanged, either plain or
 * in double quotes.
 */
#include "catalogue/labels/answers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "codes/cp437.h"
#include "services/answer_conversion.h"
#include "services/errors.h"
#include "services/line_editor.h"
#include "services/text.h"

namespace catalogue {
namespace {

/// Whether the line editor puts `byte` into a line when it is typed (the rest are editing keys).
bool IsTypedCharacter(unsigned char byte) {
  static constexpr unsigned char kControls[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  if (byte >= 32) return true;
  for (unsigned char control : kControls) {
    if (byte == control) return true;
  }
  return false;
}

/// Whether typing `line` at the disk-name question stores exactly `name`.
bool TypedAs(const std::string& line, const std::string& name) {
  static constexpr std::array<quorvent::ValueKind, 1> kText = {quorvent::ValueKind::kText};
  // A line too long for the editor fails before any conversion. The rest is a round trip: a name
  // whose outer blanks are dropped by the conversion comes back different and so fails.
  if (line.size() > quorvent::kLongestLine) return false;
  auto values = quorvent::ConvertAnswer(line, kText);
  return values && std::get<quorvent::Text>(values->front()).bytes() == name;
}

}  // namespace

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // A continuation byte (0x80 to 0xBF) cannot begin a character; it gives length 0, which the
    // next line refuses.
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C3 A9 the lead gives 3, and 3 << 6 | 0x29 is 0xE9.
    char32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    // Codes below 0x80 pass as they are, control characters included; WhyRefused judges those
    // afterwards.
    std::optional<std::uint8_t> byte =
        code < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(code))
                    : quorvent::UnicodeToCp437(code);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += length;
  }
  return out;
}

std::optional<std::string> WhyRefused(Question question, std::string_view utf8) {
  std::optional<std::string> bytes = Utf8ToCp437(utf8);
  if (!bytes) return "it holds a character that code page 437 has not";
  for (char c : *bytes) {
    if (!IsTypedCharacter(static_cast<unsigned char>(c))) {
      return "it holds a control character that the question takes as an editing key";
    }
  }
  const std::size_t longest = quorvent::kLongestLine;
  if (bytes->size() > longest) {
    return "it has " + std::to_string(bytes->size()) + " characters; an answer holds at most " +
           std::to_string(longest);
  }
  if (question == Question::kComment) return std::nullopt;
  if (TypedAs(*bytes, *bytes)) return std::nullopt;
  // A name that holds a quote is not tried in quotes, since its own quote would end the item
  // early.
  if (bytes->find('"') == std::string::npos && TypedAs("\"" + *bytes + "\"", *bytes)) {
    return std::nullopt;
  }
  if (bytes->find('"') != std::string::npos) {
    return "a disk name with a double quote cannot also hold a comma or begin or end with a "
           "blank: the question would not take it";
  }
  // What is left has no quote and fits when plain, but not with the two quotes added: 254
  // characters with a comma become 256, over the 255 allowed.
  return "in double quotes, as a name with a comma or blanks around it must be typed, it is " +
         std::to_string(bytes->size() + 2) + " characters; an answer holds at most " +
         std::to_string(longest);
}

std::vector<RefusedAnswer> RefusedAnswers(const std::optional<std::string>& name,
                                          const std::optional<std::string>& comment1,
                                          const std::optional<std::string>& comment2) {
  const struct {
    const char* field;
    const char* what;
    const std::optional<std::string>& answer;
    Question question;
  } answers[] = {{"name", "the disk name", name, Question::kDiskName},
                 {"comment1", "the first comment", comment1, Question::kComment},
                 {"comment2", "the second comment", comment2, Question::kComment}};
  std::vector<RefusedAnswer> refused;
  for (const auto& answer : answers) {
    // An absent answer is passed over; one that is present but empty is still checked.
    if (!answer.answer) continue;
    if (std::optional<std::string> why = WhyRefused(answer.question, *answer.answer))
      refused.push_back({answer.field, answer.what, *answer.answer, *why});
  }
  return refused;
}

std::optional<int> LabelCount(std::string_view text, std::string& why) {
  static constexpr std::array<quorvent::ValueKind, 1> kNumber = {quorvent::ValueKind::kInteger};
  std::optional<std::vector<quorvent::AnswerValue>> values;
  try {
    // A text that is too long leaves `values` empty and gets the not-a-number reason below, while
    // an error raised by the conversion is reported with its own message.
    if (text.size() <= quorvent::kLongestLine) values = quorvent::ConvertAnswer(text, kNumber);
  } catch (const quorvent::RaisedError& error) {
    why = "the number question answers \"" + std::string(quorvent::ErrorMessage(error.number)) +
          "\" to it";
    return std::nullopt;
  }
  if (!values) {
    why = "it is not a number the number question takes";
    return std::nullopt;
  }
  const int count = std::get<int>(values->front());
  // Zero and negative numbers can convert without an error, so they are caught here.
  if (count < 1) {
    why = "a label job prints 1 to 32767 labels";
    return std::nullopt;
  }
  return count;
}

}  // namespace catalogue
