#pragma once
// Text that comes from outside the program made fit for where it goes. Two kinds:
// - a print system's messages, a print command's complaints, the value of a setting: copied to
//   the user's terminal in a report, cleaned of every control and cut short (CleanOutsideText);
// - names: host paths, archive member names, the names and labels on a diskette. These are shown
//   whole, through one function per destination, so that an escape sequence in a name is read
//   instead of acting, and a name reads the same in every output: a control character, or a byte
//   that is no well-formed UTF-8, is shown as the visible escape "\xHH" of each of its bytes.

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
/// its end, a text longer than `kOutsideTextLimit` its last lines; "..." marks each cut. Cleaning
/// what this gives gives it again.
std::string CleanOutsideText(std::string_view text);

/// `text` (a name, or a message holding names) for a terminal: well-formed UTF-8 characters as
/// they are, every control character (C0 including line breaks, DEL, C1) and every byte of no
/// well-formed character as "\xHH". What this gives is valid UTF-8 without a control character,
/// and comes back unchanged from it.
std::string TerminalText(std::string_view text);

/// As TerminalText(), but each line break kept as a line break: a message of several lines.
std::string TerminalLines(std::string_view text);

/// `text` as one CSV cell (RFC 4180), shown as TerminalText() shows it. A cell that begins with
/// '=', '+', '-', '@', a tab or a CR is given a leading "'", so that a spreadsheet takes it for
/// text and never for a formula; a cell that holds a comma or a quote is quoted.
std::string CsvCell(std::string_view text);

/// `text` as a JSON string, quotes included: a quote and a backslash escaped, every control
/// character as "\u00XX", a byte of no well-formed UTF-8 character as the text "\xHH" (as
/// TerminalText() shows it), so that the string is valid UTF-8 and its value reads as on the
/// terminal.
std::string JsonString(std::string_view text);

/// `text` for HTML, as element content or a quoted attribute value alike: shown as TerminalText()
/// shows it, and & < > " ' as character references, so that it can never become markup.
std::string HtmlText(std::string_view text);

/// `text` as XML character data or an attribute value, before the markup characters are escaped
/// (the XML writer does that): shown as TerminalText() shows it, U+FFFE and U+FFFF too, since
/// XML allows none of them.
std::string XmlText(std::string_view text);

}  // namespace quorvent
