#pragma once
// Prompted line input: a question on the text screen, the line editor, and the conversion of
// the answer into texts and 16-bit integers ("Redo from start" until it fits).

#include <initializer_list>
#include <variant>

#include "services/text.h"

namespace quorvent {

/// A variable that takes one item of an answer: a text, or a 16-bit integer.
using AnswerTarget = std::variant<Text*, int*>;

/// Writes `prompt` and "? ", edits a line, converts one item per target; asks again until the
/// answer fits. The targets keep their values until an answer is accepted.
void PromptForValue(const Text& prompt, std::initializer_list<AnswerTarget> targets);
/// Writes `prompt`, edits a line and takes it whole, as typed.
void PromptForLine(const Text& prompt, Text& target);
/// The line editor: the finished line.
Text EditLine();

}  // namespace quorvent
