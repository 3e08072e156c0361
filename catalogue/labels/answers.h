#pragma once
// The rules the label dialogue's questions put on their answers, for answers that come from
// elsewhere (note, a CSV of answers): an answer the dialogue could not have taken is refused
// with the reason, never cut to fit.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// Which question an answer is for.
enum class Question { kDiskName, kComment };

/// `utf8` in code page 437, or nothing when a character has no byte there.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

/// Why the dialogue would refuse `utf8` as the answer to `question`, in plain words; nothing
/// when it takes it. The line editor holds at most 255 characters; a disk name is a text item
/// (blanks around it dropped, a comma only inside double quotes, so such a name needs the two
/// quotes too and cannot hold a quote itself); a comment is the whole line as typed.
std::optional<std::string> WhyRefused(Question question, std::string_view utf8);

/// An answer of a label's three texts that the dialogue would refuse.
struct RefusedAnswer {
  const char* field;  ///< its column in an answers file: name, comment1 or comment2
  const char* what;   ///< in words: the disk name, the first or the second comment
  std::string answer;
  std::string why;
};

/// The answers among the three given that the dialogue would refuse, in their order.
std::vector<RefusedAnswer> RefusedAnswers(const std::optional<std::string>& name,
                                          const std::optional<std::string>& comment1,
                                          const std::optional<std::string>& comment2);

/// The number of labels `text` asks for, read as the dialogue reads the answer to its number
/// question (blanks around and within it, a sign, &H and &O, a type mark); nothing, with the
/// reason in `why`, for an answer the question would not take or a number outside 1 to 32767.
std::optional<int> LabelCount(std::string_view text, std::string& why);

}  // namespace catalogue
