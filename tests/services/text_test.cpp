/*
 * Checks the byte-string operations on literal values. Results are compared as Text, and refusals
 * through ErrorFrom, where 5 is the expected error and 0 means none was raised. Positions count
 * from 1, and lengths may run past the end of a text but may not be negative.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

TEST(Text, OperationsGiveTheirResults) {
  EXPECT_EQ(CharFromCode(65), Text("A"));
  // A zero byte is an ordinary character and does not end the text.
  EXPECT_EQ(CharFromCode(0).size(), 1u);
  EXPECT_EQ(RepeatChar(3, 205), Text("\xCD\xCD\xCD"));
  EXPECT_EQ(RepeatChar(0, 32), Text(""));
  EXPECT_EQ(LeftPart("ABCDE", 2), Text("AB"));
  EXPECT_EQ(LeftPart("AB", 10), Text("AB"));
  EXPECT_EQ(MidPart("ABCDE", 2, 3), Text("BCD"));
  EXPECT_EQ(MidPart("ABCDE", 4, 10), Text("DE"));
  // A start just past the end gives an empty result, not an error.
  EXPECT_EQ(MidPart("ABCDE", 6, 1), Text(""));
  EXPECT_EQ(MidPart("ABCDE", 1, 0), Text(""));
  EXPECT_EQ(TextLength("ABC"), 3);
  // Only a to z change; the brace right after z and the bytes above 0x7F stay as they are.
  EXPECT_EQ(UpperCase("az{\x81\xE1Z"), Text("AZ{\x81\xE1Z"));
  EXPECT_EQ(Concat("AB", "CD"), Text("ABCD"));
}

TEST(Text, FindTextPositions) {
  // 0 means not found. An empty part is found at 1, except in an empty text, where the result is
  // 0.
  const struct {
    const char* text;
    const char* part;
    int expected;
  } cases[] = {{"1234\x1B", "\x1B", 5}, {"1234", "3", 3}, {"1234", "5", 0},
               {"", "", 0},             {"", "A", 0},   {"AB", "", 1},
               {"ABAB", "BA", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.part), c.expected) << c.text << " / " << c.part;
  }
}

TEST(Text, CompareIsUnsignedAndPrefixFirst) {
  EXPECT_LT(TextCompare("AB", "ABC"), 0);
  // Read as a signed char, 0x80 would be negative and sort before A.
  EXPECT_GT(TextCompare("\x80", "A"), 0);
  EXPECT_EQ(TextCompare("AB", "AB"), 0);
  EXPECT_NE(TextCompare("AB", "AB "), 0);
}

TEST(Text, BadArgumentsAndOverlongResultsRaiseFive) {
  const Text longest(std::string(Text::kMaxLength, 'x'));
  EXPECT_EQ(ErrorFrom([] { CharFromCode(256); }), 5);
  EXPECT_EQ(ErrorFrom([] { CharFromCode(-1); }), 5);
  EXPECT_EQ(ErrorFrom([] { RepeatChar(-1, 32); }), 5);
  EXPECT_EQ(ErrorFrom([] { RepeatChar(32768, 32); }), 5);
  EXPECT_EQ(ErrorFrom([] { LeftPart("A", -1); }), 5);
  EXPECT_EQ(ErrorFrom([] { MidPart("A", 0, 1); }), 5);
  EXPECT_EQ(ErrorFrom([] { MidPart("A", 1, -1); }), 5);
  EXPECT_EQ(ErrorFrom([&] { Concat(longest, "y"); }), 5);
  EXPECT_EQ(ErrorFrom([] { Text(std::string(Text::kMaxLength + 1, 'x')); }), 5);
  // The limit applies to the length of the result, so adding nothing to the longest text is
  // accepted.
  EXPECT_EQ(ErrorFrom([&] { Concat(longest, ""); }), 0);
}

TEST(Text, AssignGivesAnIndependentCopy) {
  Text source = "ABC";
  Text target = "old";
  AssignText(target, source);
  // Changing the source afterwards shows that the target does not share its bytes.
  source = "XYZ";
  EXPECT_EQ(target, Text("ABC"));
}

TEST(FixedField, PadsAndCuts) {
  FixedField<18> field;
  // These 15 characters are followed by three blanks to fill the 18.
  AssignFixedField(field, "[3] Print Label");
  EXPECT_EQ(FixedFieldToText(field), Text("[3] Print Label   "));
  AssignFixedField(field, "12345678901234567890");
  EXPECT_EQ(FixedFieldToText(field), Text("123456789012345678"));
  // An empty value overwrites the whole field, so nothing of the earlier digits remains.
  AssignFixedField(field, "");
  EXPECT_EQ(FixedFieldToText(field), Text(std::string(18, ' ')));
}

}  // namespace
}  // namespace quorvent
