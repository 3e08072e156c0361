#pragma once
// Text that comes from outside the program (a print system's messages, a print command's
// complaints, the value of a setting) made fit to copy to a terminal: the copy of a report on
// standard error goes to the user's terminal, where an escape sequence would act instead of being
// read.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvent {

/// The most characters a line of outside text keeps.
inline constexpr std::size_t kOutsideLineLimit = 300;
/// The most characters a whole outside text keeps: its last lines, as the end of a complaint says
/// most.
inline constexpr std::size_t kOutsideTextLimit = 600;

/// `text` without any control character: C0 (line breaks aside), DEL and C1, both as UTF-8
/// (U+0080 to U+009F) and as raw bytes 0x80 to 0x9F of text in another character set. A tab
/// becomes a space. What is said last says most: a line longer than `kOutsideLineLimit` keeps
/// its end, a text longer than `kOutsideTextLimit` its last lines; "..." marks each cut.
std::string CleanOutsideText(std::string_view text);

}  // namespace quorvent
