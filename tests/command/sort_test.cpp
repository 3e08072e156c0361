/*
 * Checks SortText, which sorts a whole text in memory, and the collating table for its characters.
 * Case and accents do not separate lines, equal lines keep their input order, and lines come out
 * ended by CR LF. Reading stops at Ctrl-Z, and input over kSortInputLimit throws CommandError.
 */
#include "command/sort.h"

#include <gtest/gtest.h>

#include "command/command_line.h"

namespace command {
namespace {

using drives::UsCollatingTable;

TEST(SortCollation, FoldsCaseAccentsAndSignsAsTheUsTable) {
  const auto& table = UsCollatingTable();
  // Accented letters fold to their plain capitals, while bytes such as 0xA6 and 0xE0 must map to
  // themselves.
  const struct {
    unsigned char byte;
    unsigned char expected;
  } cases[] = {{'a', 'A'},  {'z', 'Z'},  {'A', 'A'},  {'[', '['},  {'{', '{'},   {0x80, 'C'},
               {0x81, 'U'}, {0x84, 'A'}, {0x91, 'A'}, {0x98, 'Y'}, {0x9A, 'U'},  {0x9B, '$'},
               {0x9F, '$'}, {0xA0, 'A'}, {0xA4, 'N'}, {0xA5, 'N'}, {0xA6, 0xA6}, {0xA8, '?'},
               {0xAD, '!'}, {0xAE, '"'}, {0xAF, '"'}, {0xE1, 'S'}, {0xE0, 0xE0}, {0x00, 0x00}};
  for (const auto& c : cases) EXPECT_EQ(table[c.byte], c.expected) << int{c.byte};
}

TEST(Sort, OrdersStablyWithoutRegardToCaseAndEmptyLinesFirst) {
  EXPECT_EQ(SortText("beta\r\nAlpha\r\n\r\nalpha\r\nBETA\r\n\r\nab\r\na\r\n"),
            "\r\n\r\na\r\nab\r\nAlpha\r\nalpha\r\nbeta\r\nBETA\r\n");
  // Accented letters sort as their base letters, and keep their input order among equals.
  EXPECT_EQ(SortText("\x84rger\r\nArger\r\nAb\r\n"), "Ab\r\n\x84rger\r\nArger\r\n");
  // An empty line is 256 blanks: a line of blanks only, or one that starts with a control byte,
  // goes before it.
  EXPECT_EQ(SortText("x\r\n\r\n   \r\n\tT\r\n"), "\tT\r\n   \r\n\r\nx\r\n");
}

// The literals are split after \x1A because a hex escape would otherwise swallow the letter a that
// follows.
TEST(Sort, ReadsLineEndsAndStopsAtCtrlZ) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"b\nA\n", "A\r\nb\r\n"},
      {"b\r\nA", "A\r\nb\r\n"},
      {"b\r\nA\r", "A\r\nb\r\n"},
      {"b\r\nc\r\n\x1A"
       "a\r\n",
       "b\r\nc\r\n"},
      {"\x1A"
       "a\r\n",
       ""},
      {"\r\n", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(SortText(c.input), c.expected) << c.input;
}

TEST(Sort, ReversesAndStartsAtAColumn) {
  // x stays ahead of X: reversing turns the comparison round, not the finished output, so equal
  // lines keep their input order.
  EXPECT_EQ(SortText("x\r\na\r\nX\r\n", {.reverse = true}), "x\r\nX\r\na\r\n");
  // Keys start at the second character: 2, 1 and nothing. The line c is too short to have a key
  // and goes first.
  EXPECT_EQ(SortText("a2\r\nb1\r\nc\r\n", {.column = 2}), "c\r\nb1\r\na2\r\n");
}

TEST(Sort, RefusesMoreThan64KRatherThanCuttingItShort) {
  std::string line(99, 'x');
  line += "\r\n";
  std::string fits;
  while (fits.size() + line.size() <= kSortInputLimit) fits += line;
  // Tops the whole 101-byte lines up to exactly the limit, so that one more byte is too many.
  fits.resize(kSortInputLimit, 'y');
  EXPECT_NO_THROW(SortText(fits));
  EXPECT_THROW(SortText(fits + "z"), CommandError);
  // What follows a Ctrl-Z does not count.
  EXPECT_NO_THROW(SortText(fits + "\x1A" + fits));
}

TEST(Sort, PutsADirListingInTheOrderTheLabelExpects) {
  std::string listing =
      "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n\r\n"
      "README   TXT      122   7-01-93  12:20a\r\n"
      "LETTER1  TXT       97   6-14-93   9:12a\r\n"
      "AUTOEXEC BAT       45   3-04-91   8:15a\r\n"
      "        3 File(s)    1456128 bytes free\r\n";
  // An empty line compares as blanks, below the 3 in the summary; the summary's eight blanks in
  // turn put it before the headings, which start with one.
  EXPECT_EQ(SortText(listing),
            "\r\n\r\n        3 File(s)    1456128 bytes free\r\n"
            " Directory of  A:\\\r\n Volume in drive A has no label\r\n"
            "AUTOEXEC BAT       45   3-04-91   8:15a\r\n"
            "LETTER1  TXT       97   6-14-93   9:12a\r\n"
            "README   TXT      122   7-01-93  12:20a\r\n");
}

}  // namespace
}  // namespace command
