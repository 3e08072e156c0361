#include "services/html_text.h"

#include <gtest/gtest.h>

namespace quorvent {
namespace {

TEST(HtmlText, MarkupAndControlBytesBecomeTextAndBrokenBytesAMark) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<script>alert(1)</script>.TXT", "&lt;script&gt;alert(1)&lt;/script&gt;.TXT"},
      {"a\"b' & c", "a&quot;b&#39; &amp; c"},
      {"\x07\x1b[2J\x7f", "\u2407\u241b[2J\u2421"},  // bell, escape, DEL as their pictures
      {"two\nlines", "two\u240alines"},
      {"caf\xc3\xa9 \xe2\x99\xa5", "caf\u00e9 \u2665"},  // well-formed UTF-8 stays
      {"\xc2\x85", "\ufffd"},                         // a C1 control
      {"\xe9t\xe9", "\ufffdt\ufffd"},                 // Latin-1, not UTF-8
      {"\xc0\xbc", "\ufffd\ufffd"},                   // an overlong '<'
      {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},         // a surrogate
      {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},       // a floppy disk, four bytes
      {"cut \xe2\x99", "cut \ufffd\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
  EXPECT_EQ(HtmlText(std::string_view("a\0b", 3)), "a\u2400b");
}

}  // namespace
}  // namespace quorvent
