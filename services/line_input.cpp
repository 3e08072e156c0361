#include "services/line_input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/answer_conversion.h"
#include "services/errors.h"
#include "services/line_editor.h"
#include "services/screen.h"
#include "services/text_screen.h"

namespace quorvent {
namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";

// Questions and refusals are console output: every byte with its screen effect, wrapping at the
// right edge, and no check whether the text fits the row.
void WriteConsoleText(std::string_view text) {
  for (char byte : text) Screen().PutByte(static_cast<std::uint8_t>(byte));
}

ValueKind KindOf(const AnswerTarget& target) {
  return std::holds_alternative<Text*>(target) ? ValueKind::kText : ValueKind::kInteger;
}

void Assign(const AnswerTarget& target, const AnswerValue& value) {
  if (Text* const* text = std::get_if<Text*>(&target)) {
    AssignText(**text, std::get<Text>(value));
  } else {
    *std::get<int*>(target) = std::get<int>(value);
  }
}

}  // namespace

void PromptForValue(const Text& prompt, std::initializer_list<AnswerTarget> targets) {
  std::vector<ValueKind> kinds;
  for (const AnswerTarget& target : targets) kinds.push_back(KindOf(target));
  for (;;) {
    WriteConsoleText(prompt.bytes());
    WriteConsoleText("? ");
    const Text answer = EditLine();
    Screen().LineEnd();

    std::optional<std::vector<AnswerValue>> values;
    std::optional<int> refused_with;
    // An error raised by the conversion belongs to this question: it is shown and the question
    // asked again, so it never reaches a handler or the fatal report.
    try {
      values = ConvertAnswer(answer.bytes(), kinds);
    } catch (const RaisedError& error) {
      refused_with = error.number;
    }
    if (values) {
      // Only an accepted answer touches the variables, and then all of them.
      auto value = values->begin();
      for (const AnswerTarget& target : targets) Assign(target, *value++);
      return;
    }
    // The answer's row has been ended already, so this leaves one empty row below it.
    Screen().LineEnd();
    if (refused_with) {
      WriteConsoleText(ErrorMessage(*refused_with));
      Screen().LineEnd();
    }
    WriteConsoleText(kRedoFromStart);
    Screen().LineEnd();
  }
}

void PromptForLine(const Text& prompt, Text& target) {
  WriteConsoleText(prompt.bytes());
  const Text line = EditLine();
  Screen().LineEnd();
  AssignText(target, line);
}

Text EditLine() { return Text(LineEditor().Run()); }

}  // namespace quorvent
