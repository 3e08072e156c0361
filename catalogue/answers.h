#pragma once
// The rules the label dialogue's questions put on their answers, for answers that come from
// elsewhere (note, a CSV of answers): an answer the dialogue could not have taken is refused
// with the reason, never cut to fit.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace catalogue
