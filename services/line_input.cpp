#include "services/line_input.h"

namespace quorvent {

void PromptForValue(const Text&, std::initializer_list<AnswerTarget>) {}
void PromptForLine(const Text&, Text&) {}
Text EditLine() { return Text(); }

}  // namespace quorvent
