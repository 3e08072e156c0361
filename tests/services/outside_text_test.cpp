/*
 * Checks two ways of handling text that comes from outside the program. CleanOutsideText removes
 * control characters and shortens long text from the front, while TerminalText, TerminalLines,
 * CsvCell, JsonString and XmlText keep the content and turn what cannot be shown into visible
 * escapes for their format.
 */
#include "services/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvent {
namespace {

// Only the control characters go; the printable rest of an escape sequence stays as plain text.
// Bytes 0x80 to 0x9F are dropped when they stand alone but kept inside a well-formed letter such
// as "\xc4\x80". Some literals are split because a hex escape would otherwise swallow the digit 2
// that follows.
TEST(OutsideTextTest, NoControlCharacterIsLeft) {
  const struct {
    const char* what;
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
  // The mark counts towards the limit: 3 for "...", the limit less 6 of "x", and 3 for "end" make
  // exactly the limit.
  EXPECT_EQ(line, "..." + std::string(kOutsideLineLimit - 6, 'x') + "end");

  std::string complaint;
  for (int i = 0; i < 1000; ++i) complaint += "line " + std::to_string(i) + "\n";
  const std::string end = CleanOutsideText(complaint);
  EXPECT_LE(end.size(), kOutsideTextLimit);
  // With many lines the cut falls between lines, so the mark stands on a line of its own.
  EXPECT_TRUE(end.starts_with("...\n")) << end;
  EXPECT_TRUE(end.ends_with("\nline 999")) << end;

  // Characters, not bytes, are counted.
  std::string accents;
  // This many two-byte letters are exactly at the line limit in characters but twice that in
  // bytes, so counting bytes would cut them.
  for (std::size_t i = 0; i < kOutsideLineLimit; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(CleanOutsideText(accents), accents);
}

TEST(OutsideTextTest, CleaningTwiceIsCleaningOnce) {
  // A cut line followed by lines that fill the text almost to its limit: the cut's mark must be
  // counted as the three characters that the second cleaning sees.
  for (std::size_t first = 0; first < 8; ++first) {
    // The two lengths are swept together so that the total passes the text limit in single steps,
    // with the cut line always in the middle.
    for (std::size_t last = 280; last < 300; ++last) {
      const std::string text =
          std::string(first, 'p') + "\n" + std::string(400, 'A') + "\n" + std::string(last, 'B');
      const std::string once = CleanOutsideText(text);
      EXPECT_EQ(CleanOutsideText(once), once) << first << " " << last;
    }
  }
}

TEST(OutsideTextTest, NamesAreShownWithVisibleEscapes) {
  const std::string title = "A\x1b]0;X\aB";
  const struct {
    const char* what;
    std::string name;
    std::string terminal, csv, json, xml;
  } cases[] = {
      {"a title sequence", title, "A\\x1B]0;X\\x07B", "A\\x1B]0;X\\x07B",
       "\"A\\u001b]0;X\\u0007B\"", "A\\x1B]0;X\\x07B"},
      {"NUL, CR, LF and DEL", std::string("a\0b\r\n\x7f", 6), "a\\x00b\\x0D\\x0A\\x7F",
       "a\\x00b\\x0D\\x0A\\x7F", "\"a\\u0000b\\u000d\\u000a\\u007f\"", "a\\x00b\\x0D\\x0A\\x7F"},
      {"C1 CSI as UTF-8 and as a raw byte", "\xc2\x9b\x9b", "\\xC2\\x9B\\x9B", "\\xC2\\x9B\\x9B",
       "\"\\u009b\\\\x9B\"", "\\xC2\\x9B\\x9B"},
      {"Latin-1 bytes and a broken sequence", "f\xfcr\xe2\x82", "f\\xFCr\\xE2\\x82",
       "f\\xFCr\\xE2\\x82", "\"f\\\\xFCr\\\\xE2\\\\x82\"", "f\\xFCr\\xE2\\x82"},
      {"UTF-8 letters and box glyphs stay", "F\xc3\x9cR\xe2\x95\x90", "F\xc3\x9cR\xe2\x95\x90",
       "F\xc3\x9cR\xe2\x95\x90", "\"F\xc3\x9cR\xe2\x95\x90\"", "F\xc3\x9cR\xe2\x95\x90"},
      {"a formula", "=1+2*3", "=1+2*3", "'=1+2*3", "\"=1+2*3\"", "=1+2*3"},
      {"a formula with a comma", "=HYPERLINK(\"x\",\"y\").img", "=HYPERLINK(\"x\",\"y\").img",
       "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\").img\"", "\"=HYPERLINK(\\\"x\\\",\\\"y\\\").img\"",
       "=HYPERLINK(\"x\",\"y\").img"},
      {"the other formula starts", "+1 -1 @SUM", "+1 -1 @SUM", "'+1 -1 @SUM", "\"+1 -1 @SUM\"",
       "+1 -1 @SUM"},
      {"a minus later is no formula", "A-1", "A-1", "A-1", "\"A-1\"", "A-1"},
      {"a DOS path", "\\GAMES\\A.EXE", "\\GAMES\\A.EXE", "\\GAMES\\A.EXE", "\"\\\\GAMES\\\\A.EXE\"",
       "\\GAMES\\A.EXE"},
      {"what XML cannot hold", "\xef\xbf\xbe", "\xef\xbf\xbe", "\xef\xbf\xbe", "\"\xef\xbf\xbe\"",
       "\\xEF\\xBF\\xBE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalText(c.name), c.terminal) << c.what;
    // Backslashes are left as they are, so text that was already escaped passes through unchanged.
    EXPECT_EQ(TerminalText(c.terminal), c.terminal) << c.what << " (shown again)";
    EXPECT_EQ(CsvCell(c.name), c.csv) << c.what;
    EXPECT_EQ(JsonString(c.name), c.json) << c.what;
    EXPECT_EQ(XmlText(c.name), c.xml) << c.what;
  }
  // Unlike TerminalText, this keeps line feeds as line ends; a carriage return is still escaped.
  EXPECT_EQ(TerminalLines("one \x1b[2J\ntwo\r"), "one \\x1B[2J\ntwo\\x0D");
}

}  // namespace
}  // namespace quorvent
