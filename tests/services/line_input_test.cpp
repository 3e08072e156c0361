/*
 * Checks how a question is asked on the screen and its typed answer stored. The tests queue
 * keystrokes on a fake keyboard, call PromptForValue or PromptForLine, then compare the variables,
 * the screen rows and the cursor. The keys must be queued before the call, because it reads until
 * an answer is accepted or the input ends. PromptForValue converts the answer and asks again after
 * a refusal, while PromptForLine stores the line as typed.
 */
#include "services/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "services/errors.h"
#include "services/screen.h"
#include "support/fake_console.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

const Text kNamePrompt = "NAME OF THIS DISK = ";
const Text kCountPrompt = "    NUMBER OF LABELS YOU WANT PRINTED = ";

class PromptTest : public test::ConsoleTest {};

// The variable loses the blanks on both sides, but the screen keeps the leading ones: two typed
// blanks follow the "? ". Row() gives the text without its trailing blanks.
TEST_F(PromptTest, TheDiskNameQuestionAndItsAnswer) {
  MoveCursor(8, 5);
  keyboard_.Type("  Work disk  \r");
  Text name = "old";
  PromptForValue(kNamePrompt, {&name});
  EXPECT_EQ(name, Text("Work disk"));
  EXPECT_EQ(Row(8), "    NAME OF THIS DISK = ?   Work disk");
  EXPECT_EQ(Screen().row(), 9);
  EXPECT_EQ(Screen().column(), 1);
}

// The bare comma makes two values for one variable, so the answer is refused; inside quotes it
// belongs to the text. The second question starts in column 1, not in column 5 where the first one
// stood.
TEST_F(PromptTest, AMismatchIsRefusedWithRedoFromStartAlone) {
  MoveCursor(8, 5);
  keyboard_.Type("Work,disk\r\"Work,disk\"\r");
  Text name;
  PromptForValue(kNamePrompt, {&name});
  EXPECT_EQ(name, Text("Work,disk"));
  EXPECT_EQ(Row(8), "    NAME OF THIS DISK = ? Work,disk");
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(Row(10), "Redo from start");
  EXPECT_EQ(Row(11), "NAME OF THIS DISK = ? \"Work,disk\"");
  EXPECT_EQ(Row(12), "");
  EXPECT_EQ(Screen().row(), 12);
  EXPECT_EQ(Screen().column(), 1);
}

// 32767.5 rounds to 32768, one more than a 16-bit integer holds, so it overflows. With a % suffix
// the number itself must be such an integer, which makes 5.5% and 32768% type mismatches instead.
TEST_F(PromptTest, AConversionErrorIsShownThenRedoFromStart) {
  const struct {
    const char* answer;
    const char* message;
  } cases[] = {{"32768", "Overflow"},       {"32767.5", "Overflow"},
               {"5.5%", "Type mismatch"},   {"32768%", "Type mismatch"},
               {"1E400%", "Type mismatch"}, {"1E400&", "Type mismatch"},
               {"1E400!", "Overflow"},      {"&H10000", "Overflow"}};
  for (const auto& c : cases) {
    UseDisplay({});
    MoveCursor(8, 1);
    keyboard_.Type(std::string(c.answer) + "\r3\r");
    int count = 99;
    PromptForValue(kCountPrompt, {&count});
    EXPECT_EQ(count, 3) << c.answer;
    EXPECT_EQ(Row(8), std::string(kCountPrompt.bytes()) + "? " + c.answer) << c.answer;
    EXPECT_EQ(Row(9), "") << c.answer;
    EXPECT_EQ(Row(10), c.message) << c.answer;
    EXPECT_EQ(Row(11), "Redo from start") << c.answer;
    EXPECT_EQ(Row(12), std::string(kCountPrompt.bytes()) + "? 3") << c.answer;
    EXPECT_EQ(Screen().row(), 13) << c.answer;
  }
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. &HFFFF fills all 16 bits and
// reads as -1, and an exponent without digits counts as none.
TEST_F(PromptTest, LabelCountsThroughTheQuestion) {
  const struct {
    const char* answer;
    int count;
  } cases[] = {{"3", 3},     {"  12  ", 12}, {"1 2", 12}, {"2.5", 2}, {"3.5", 4},
               {"&H10", 16}, {"&HFFFF", -1}, {"-0", 0},   {"", 0},    {"12E", 12}};
  for (const auto& c : cases) {
    UseDisplay({});
    keyboard_.Type(std::string(c.answer) + "\r");
    // No case expects 99, so an empty answer has to store 0 and cannot pass by leaving the
    // variable alone.
    int count = 99;
    PromptForValue(kCountPrompt, {&count});
    EXPECT_EQ(count, c.count) << '"' << c.answer << '"';
    EXPECT_TRUE(keyboard_.Empty()) << '"' << c.answer << '"' << " was refused";
  }
}

// "Disk" alone would be a valid name, yet name must stay unchanged when x fails as a number:
// nothing is stored until the whole answer fits.
TEST_F(PromptTest, TheVariablesKeepTheirValuesUntilAnAnswerIsAccepted) {
  // Refused twice, then the input ends: the end of input is not a conversion error.
  keyboard_.Type("Disk, x\r99999\r");
  Text name = "old name";
  int count = 7;
  EXPECT_EQ(ErrorFrom([&] { PromptForValue("NAME, COUNT", {&name, &count}); }), 62);
  EXPECT_EQ(name, Text("old name"));
  EXPECT_EQ(count, 7);

  // The quoted comma does not split the answer, and the blanks around the separating comma are
  // skipped.
  keyboard_.Type("\"A, B\" , 4\r");
  PromptForValue("NAME, COUNT", {&name, &count});
  EXPECT_EQ(name, Text("A, B"));
  EXPECT_EQ(count, 4);
}

int handler_runs = 0;
HandlerOutcome CountingHandler() {
  ++handler_runs;
  return ContinueAfterFailed();
}

TEST_F(PromptTest, ConversionErrorsNeverReachAHandlerButOtherErrorsDo) {
  handler_runs = 0;
  InstallHandler(CountingHandler);
  int count = 0;
  // 99999 overflows and is refused inside the prompt, which then takes 5 within the same
  // statement.
  keyboard_.Type("99999\r5\r");
  Statement([&] { PromptForValue(kCountPrompt, {&count}); });
  EXPECT_EQ(count, 5);
  EXPECT_EQ(handler_runs, 0);

  // The end of the input while the line is edited takes the usual road.
  Statement([&] { PromptForValue(kCountPrompt, {&count}); });
  EXPECT_EQ(handler_runs, 1);
  InstallHandler(nullptr);
}

TEST_F(PromptTest, ACommentLineIsTakenExactlyAsTyped) {
  MoveCursor(10, 1);
  const std::string typed = "  left, \"quoted\" right  ";
  keyboard_.Type(typed + "\r");
  Text comment;
  PromptForLine("    FIRST LINE FOR COMMENTS = ", comment);
  EXPECT_EQ(comment, Text(typed));
  // The typed text ends in two blanks, which Row() does not return, hence the size less 2. The
  // variable must still hold them.
  EXPECT_EQ(Row(10), "    FIRST LINE FOR COMMENTS = " + std::string(typed, 0, typed.size() - 2));
  EXPECT_EQ(Screen().row(), 11);
  EXPECT_EQ(Screen().column(), 1);
}

// From column 70 there is room for 11 characters on an 80-column row, A to K. The other nine start
// row 9, and the answer follows them directly.
TEST_F(PromptTest, APromptWrapsWithoutTheFitRule) {
  MoveCursor(8, 70);
  keyboard_.Type("x\r");
  Text line;
  PromptForLine("ABCDEFGHIJKLMNOPQRST", line);
  EXPECT_EQ(Row(8), std::string(69, ' ') + "ABCDEFGHIJK");
  EXPECT_EQ(Row(9), "LMNOPQRSTx");
}

TEST_F(PromptTest, TheLineEndAfterEnterStartsFromTheCursorsRow) {
  // A long answer with the cursor taken back to its first row: the next output starts on the
  // row below that one.
  MoveCursor(8, 1);
  // 100 characters fill row 8 and 20 columns of row 9. Home moves only the cursor, so Enter still
  // takes the whole line.
  keyboard_.Type(std::string(100, 'a'));
  keyboard_.Press({KeyId::kHome});
  keyboard_.Type("\r");
  Text line;
  PromptForLine("", line);
  EXPECT_EQ(line, Text(std::string(100, 'a')));
  EXPECT_EQ(Screen().row(), 9);
  EXPECT_EQ(Screen().column(), 1);
}

// Unscrolled, the two questions would stand on rows 23 and 26 and the cursor on row 27. Three
// scrolls bring them to 20, 23 and 24.
TEST_F(PromptTest, ARefusalAtTheBottomScrollsAndAsksAgainFromColumnOne) {
  MoveCursor(23, 1);
  keyboard_.Type("abc\r4\r");
  int count = 0;
  PromptForValue("N", {&count});
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Row(20), "N? abc");
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), "Redo from start");
  EXPECT_EQ(Row(23), "N? 4");
  EXPECT_EQ(Screen().row(), 24);
}

}  // namespace
}  // namespace quorvent
