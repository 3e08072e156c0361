#pragma once
// Turning a typed answer into the values a question asks for: texts (quoted or not) and 16-bit
// integers (decimal with blanks inside, &H and &O patterns, type marks). Pure functions over
// bytes; the prompt service shows the refusals and asks again.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "services/text.h"

namespace quorvent {

/// What one item of an answer must be.
enum class ValueKind { kText, kInteger };

/// One converted item: a text, or an integer from -32768 to 32767.
using AnswerValue = std::variant<Text, int>;

/// Converts `answer` into one value per kind, in order. Gives nothing when the items do not
/// match the kinds (a character other than a comma after an item, a comma after the last item,
/// too few items). A number that does not fit raises 6 "Overflow"; a type mark that does not
/// suit its number raises 13 "Type mismatch".
std::optional<std::vector<AnswerValue>> ConvertAnswer(std::string_view answer,
                                                      std::span<const ValueKind> kinds);

/// Reads one text item from `answer` at `position` and moves `position` past it and the blanks
/// after a closing quote.
Text ReadTextItem(std::string_view answer, std::size_t& position);

/// Reads one 16-bit integer item from `answer` at `position` and moves `position` past it, its
/// type mark and the blanks after them. Raises 6 or 13 as ConvertAnswer says.
int ReadIntegerItem(std::string_view answer, std::size_t& position);

}  // namespace quorvent
