/*
 * Pins down how one typed line becomes a list of values, given the kinds of item a question asks
 * for. A conversion ends in one of three ways: values, an empty result when the items don't fit
 * the question, or a raised error. ConvertInteger folds these into one struct for the number
 * tests, while the text and several-item tests call ConvertAnswer directly.
 */
#include "services/answer_conversion.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

constexpr ValueKind kOneText[] = {ValueKind::kText};
constexpr ValueKind kOneInteger[] = {ValueKind::kInteger};

// What a one-integer question makes of an answer: a value, an error, or a mismatch of items.
struct IntegerOutcome {
  // Stays 0 unless a value was given, so it has a meaning only when error is 0 and mismatch is
  // false.
  int value = 0;
  int error = 0;
  bool mismatch = false;
};

// ErrorFrom hands back the number of a raised error, or 0. A raised error leaves the lambda before
// either assignment, so value and mismatch then keep their defaults.
IntegerOutcome ConvertInteger(std::string_view answer) {
  IntegerOutcome outcome;
  outcome.error = ErrorFrom([&] {
    const auto values = ConvertAnswer(answer, kOneInteger);
    if (values) {
      outcome.value = std::get<int>(values->front());
    } else {
      outcome.mismatch = true;
    }
  });
  return outcome;
}

// These two share the outcome column with error numbers, which works while no row expects error 1;
// the table's errors are 6 and 13.
constexpr int kValue = 0;     // accepted
constexpr int kMismatch = 1;  // refused with "Redo from start" alone

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. The range is checked after
// rounding, so 32767.4 passes, 32767.5 becomes 32768 and raises 6, and -32768.5 passes as -32768.
// Hexadecimal and octal digits are a 16-bit pattern: &HFFFF is 65535 - 65536 = -1, and &H10000
// raises 6. A decimal number marked % must be whole, in range and without an exponent, or 13 is
// raised. Blanks between decimal digits are dropped; inside a pattern they are a mismatch.
TEST(AnswerConversion, LabelCounts) {
  const struct {
    const char* answer;
    int outcome;  // kValue, kMismatch, or an error number
    int value;
  } cases[] = {
      // The counts the label job meets.
      {"3", kValue, 3},
      {"  12  ", kValue, 12},
      {"1 2", kValue, 12},
      {"1 000", kValue, 1000},
      {"2.5", kValue, 2},
      {"3.5", kValue, 4},
      {"-2.5", kValue, -2},
      {"&H10", kValue, 16},
      {"&HFFFF", kValue, -1},
      {"-0", kValue, 0},
      {"", kValue, 0},
      {"   ", kValue, 0},
      {"32768", 6, 0},
      {"32767.5", 6, 0},
      {"32767.4", kValue, 32767},
      {"abc", kMismatch, 0},
      {"12abc", kMismatch, 0},
      {"3,4", kMismatch, 0},
      {"E", kValue, 0},
      {"D", kValue, 0},
      {"12E", kValue, 12},
      {"12 e", kValue, 12},
      {"5.5%", 13, 0},
      {"32768%", 13, 0},
      // Edges of the range and of the rounding.
      {"32767", kValue, 32767},
      {"-32768", kValue, -32768},
      {"-32769", 6, 0},
      {"-32768.5", kValue, -32768},
      {"-32768.6", 6, 0},
      {"32766.5", kValue, 32766},
      {"0.5", kValue, 0},
      {"1.5", kValue, 2},
      {"-0.5", kValue, 0},
      {".", kValue, 0},
      {"-", kValue, 0},
      {"+7", kValue, 7},
      {"- 7", kValue, -7},
      {"--7", kMismatch, 0},
      {"7-", kMismatch, 0},
      {"\t\n 9 \t", kValue, 9},
      // Many digits and exponents.
      {"000000000000000000000000000042", kValue, 42},
      {"123456789012345678901234567890", 6, 0},
      {"1e400", 6, 0},
      {"1D308", 6, 0},
      {"4.2E1", kValue, 42},
      {"42D-1", kValue, 4},
      {"4 2 . 5 e 0 0 1", kValue, 425},
      {"3E+4", kValue, 30000},
      {"4E4", 6, 0},
      {"1E-99999", kValue, 0},
      {"0E99999", kValue, 0},
      {"12E-", kValue, 12},
      {"1.2.3", kMismatch, 0},
      {"1E2E3", kMismatch, 0},
      // Type marks after decimal numbers.
      {"12%", kValue, 12},
      {"-32768%", kValue, -32768},
      {"12 %", kValue, 12},
      {"1E2%", 13, 0},
      {"12&", kValue, 12},
      {"40000&", 6, 0},
      {"1.5&", 13, 0},
      {"2.5!", kValue, 2},
      {"3#", kValue, 3},
      {"32767.4#", kValue, 32767},
      {"12%%", kMismatch, 0},
      {"%", kValue, 0},
      // Hexadecimal and octal patterns.
      {"&H7FFF", kValue, 32767},
      {"&H8000", kValue, -32768},
      {"&hffff", kValue, -1},
      {"&H0000000000FFFF", kValue, -1},
      {"&H10000", 6, 0},
      {"&HFFFFFFFFFFFFFFFFFFFF", 6, 0},
      {"&H", kValue, 0},
      {"&", kValue, 0},
      {"&O17", kValue, 15},
      {"&o177777", kValue, -1},
      {"&O200000", 6, 0},
      {"&17", kValue, 15},
      {"&18", kMismatch, 0},
      {"&HFG", kMismatch, 0},
      {"&H1 0", kMismatch, 0},
      {"  &H10  ", kValue, 16},
      {"-&H10", kMismatch, 0},
      // Marks after hexadecimal numbers: a pattern is a whole number in range.
      {"&H10%", kValue, 16},
      {"&HFFFF%", kValue, -1},
      {"&H10&", kValue, 16},
      {"&H10!", kValue, 16},
      {"&O17#", kValue, 15},
  };
  for (const auto& c : cases) {
    const IntegerOutcome got = ConvertInteger(c.answer);
    if (c.outcome == kValue) {
      EXPECT_EQ(got.error, 0) << '"' << c.answer << '"';
      // A mismatch leaves value at 0 too, so rows that expect 0 need this check to tell the two
      // apart.
      EXPECT_FALSE(got.mismatch) << '"' << c.answer << '"';
      EXPECT_EQ(got.value, c.value) << '"' << c.answer << '"';
    } else if (c.outcome == kMismatch) {
      EXPECT_EQ(got.error, 0) << '"' << c.answer << '"';
      EXPECT_TRUE(got.mismatch) << '"' << c.answer << '"';
    } else {
      EXPECT_EQ(got.error, c.outcome) << '"' << c.answer << '"';
    }
  }
}

TEST(AnswerConversion, DecimalsTooLargeForADoubleOverflow) {
  // Ten to the 400th is beyond the largest double, about 1.8E308, and raises the same error as an
  // integer out of range.
  EXPECT_EQ(ConvertInteger("1" + std::string(400, '0')).error, 6);
  EXPECT_EQ(ConvertInteger("0." + std::string(400, '0') + "1").value, 0);
}

// Spaces, tabs and line feeds are dropped before a name, but after it only spaces are, so
// "trail\t" keeps its tab. A quote delimits only as the first character after those blanks; commas
// and spaces inside are then kept, and without a closing quote the name runs to the end.
TEST(AnswerConversion, DiskNames) {
  const struct {
    const char* answer;
    const char* name;  // nullptr: refused with "Redo from start"
  } cases[] = {
      {"  Work disk  ", "Work disk"},
      {"Work,disk", nullptr},
      {"\"Work,disk\"", "Work,disk"},
      {"\"Work\"disk", nullptr},
      {"  \"  spaced  \"  ", "  spaced  "},
      {"\"unclosed, to the end ", "unclosed, to the end "},
      {"\"\"", ""},
      {"   ", ""},
      {"", ""},
      {"MiXeD cAsE", "MiXeD cAsE"},
      {"\t\nlead", "lead"},
      {"trail\t", "trail\t"},
      {"a\"b\"", "a\"b\""},
      {"name,", nullptr},
      {"\"name\",", nullptr},
  };
  for (const auto& c : cases) {
    const auto values = ConvertAnswer(c.answer, kOneText);
    if (c.name == nullptr) {
      EXPECT_FALSE(values) << '"' << c.answer << '"';
    } else {
      // ASSERT leaves the test here, because the next line would dereference an empty result.
      ASSERT_TRUE(values) << '"' << c.answer << '"';
      EXPECT_EQ(std::get<Text>(values->front()), Text(c.name)) << '"' << c.answer << '"';
    }
  }
}

TEST(AnswerConversion, SeveralItemsNeedCommasBetweenThemAndNothingAfter) {
  constexpr ValueKind kTextThenInteger[] = {ValueKind::kText, ValueKind::kInteger};
  const auto both = ConvertAnswer(" Work disk , 3 ", kTextThenInteger);
  ASSERT_TRUE(both);
  EXPECT_EQ(std::get<Text>((*both)[0]), Text("Work disk"));
  EXPECT_EQ(std::get<int>((*both)[1]), 3);

  // The first comma is inside the quotes and belongs to the name; the second separates the items,
  // even with a space before it.
  const auto quoted = ConvertAnswer("\"a,b\" ,&H10", kTextThenInteger);
  ASSERT_TRUE(quoted);
  EXPECT_EQ(std::get<Text>((*quoted)[0]), Text("a,b"));
  EXPECT_EQ(std::get<int>((*quoted)[1]), 16);

  EXPECT_FALSE(ConvertAnswer("Work disk", kTextThenInteger)) << "too few items";
  EXPECT_FALSE(ConvertAnswer("Work, 3, 4", kTextThenInteger)) << "too many items";
  EXPECT_FALSE(ConvertAnswer("\"Work\" x, 3", kTextThenInteger)) << "no comma after the item";
  // An error in a later item is still an error, not a mismatch.
  EXPECT_EQ(ErrorFrom([&] { ConvertAnswer("Work, 99999", kTextThenInteger); }), 6);
}

}  // namespace
}  // namespace quorvent
