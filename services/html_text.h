#pragma once
// Text from outside the program (names and labels read from diskette images, notes, image paths)
// made fit to stand in an HTML page, as text or as an attribute's value: it can never become
// markup, and a byte that is no character shows as a sign for it rather than vanishing.

#include <string>
#include <string_view>

namespace quorvent {

/// `text` for HTML: & < > " ' as character references; control characters (C0, DEL and C1) as
/// the Unicode pictures of control codes (U+2400 on), a line break included, so that a label with
/// control bytes reads as it is stored; a byte that starts no well-formed UTF-8 sequence as
/// U+FFFD. Fit for element content and for quoted attribute values alike.
std::string HtmlText(std::string_view text);

}  // namespace quorvent
