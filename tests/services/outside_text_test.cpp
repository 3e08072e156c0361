/*
 * Checks that text from outside the program is cleaned before use: control characters go, letters
 * and line breaks stay, and text that is too long loses its beginning. One table covers the
 * characters, and a second test covers the limits per line and for the whole text.
 */
#include "services/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvent {
namespace {

TEST(OutsideTextTest, NoControlCharacterIsLeft) {
  const struct {
    const char* what;
    // A std::string with a given length, because one case contains a NUL that would end a C string
    // early.
    std::string text;
    std::string cleaned;
  } cases[] = {
      {"a title, a clipboard write and a clear screen", "\x1b]0;OWNED\a\x1b]52;c;SGFja2Vk\a\x1b[2J",
       "]0;OWNED]52;c;SGFja2Vk[2J"},
      {"C1 CSI as UTF-8",
       "a\xc2\x9b"
       "2Jb",
       "a2Jb"},
      {"C1 CSI as a raw byte",
       "a\x9b"
       "2Jb",
       "a2Jb"},
      {"every C1 as UTF-8, NEL to APC", "\xc2\x85\xc2\x90\xc2\x9d\xc2\x9f", ""},
      {"DEL, CR, backspace, NUL", std::string("x\x7f\r\b\0y", 6), "xy"},
      {"lines stay lines, a tab is a space", "lp: error\n\tno such queue\n",
       "lp: error\n no such queue"},
      {"UTF-8 letters stay, even with C1-range continuation bytes", "f\xc3\xbcr \xc4\x80",
       "f\xc3\xbcr \xc4\x80"},
      {"a Latin-1 letter stays", "f\xfcr", "f\xfcr"},
      {"a broken sequence keeps no C1 byte", "\xc2\x01\x9b\xe2\x82", "\xc2\xe2"},
      {"an overlong ESC is no ESC", "\xc0\x9b", "\xc0"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanOutsideText(c.text), c.cleaned) << c.what;
}

TEST(OutsideTextTest, LongTextKeepsItsEnd) {
  const std::string line = CleanOutsideText(std::string(100'000, 'x') + "end");
  // The three dots count towards the limit: 3 for them and 3 for "end" leave the limit less 6 for
  // the x's.
  EXPECT_EQ(line, "..." + std::string(kOutsideLineLimit - 6, 'x') + "end");

  std::string complaint;
  for (int i = 0; i < 1000; ++i) complaint += "line " + std::to_string(i) + "\n";
  const std::string end = CleanOutsideText(complaint);
  EXPECT_LE(end.size(), kOutsideTextLimit);
  // The cut falls between lines, so the dots get a line of their own.
  EXPECT_TRUE(end.starts_with("...\n")) << end;
  EXPECT_TRUE(end.ends_with("\nline 999")) << end;

  // Characters, not bytes, are counted.
  std::string accents;
  // Each accent takes two bytes, so this line has twice the limit in bytes but exactly the limit
  // in characters.
  for (std::size_t i = 0; i < kOutsideLineLimit; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(CleanOutsideText(accents), accents);
}

}  // namespace
}  // namespace quorvent
