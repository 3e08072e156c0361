// Outside text for an HTML page: markup as text, and what a terminal would not show whole as
// the same visible escapes every other output gives.

#include <gtest/gtest.h>

#include "services/outside_text.h"

namespace quorvent {
namespace {

TEST(HtmlText, MarkupBecomesTextAndControlAndBrokenBytesVisibleEscapes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<script>alert(1)</script>.TXT", "&lt;script&gt;alert(1)&lt;/script&gt;.TXT"},
      {"a\"b' & c", "a&quot;b&#39; &amp; c"},
      {"\x07\x1b[2J\x7f", "\\x07\\x1B[2J\\x7F"},
      {"two\nlines", "two\\x0Alines"},
      {"caf\xc3\xa9 \xe2\x99\xa5", "caf\u00e9 \u2665"},  // well-formed UTF-8 stays
      {"\xc2\x85", "\\xC2\\x85"},                        // a C1 control
      {"\xe9t\xe9", "\\xE9t\\xE9"},                      // Latin-1, not UTF-8
      {"\xc0\xbc", "\\xC0\\xBC"},                        // an overlong '<'
      {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},          // a floppy disk, four bytes
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
  EXPECT_EQ(HtmlText(std::string_view("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace quorvent
