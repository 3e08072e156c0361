// The interpreter run, with small stand-in interpreters written by each test as shell scripts
// and named by COMSPEC.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "services/files.h"
#include "services/screen.h"
#include "support/fake_console.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

using test::ScopedEnv;

using test::InFolder;

// Each test runs RunCommand against its own script, and the screen, display counters and files it
// leaves are then read back.
class RunCommandTest : public test::ConsoleTest {
 protected:
  // Runs before the members are destroyed, so files a test opened in the work folder are closed
  // before the folder is removed.
  void TearDown() override { CloseAllFiles(); }

  // Writes a stand-in interpreter and names it in COMSPEC.
  void UseInterpreter(const std::string& script, mode_t mode = 0755) {
    const std::filesystem::path path = tools_ / "interpreter";
    test::WriteFile(path, script);
    chmod(path.c_str(), mode);
    // emplace destroys the earlier ScopedEnv first, which puts the original COMSPEC back before
    // the new object saves it. Repeated calls in one test therefore still end with the original
    // value.
    comspec_.emplace("COMSPEC", path.string());
  }

  // Declaration order matters: members go in reverse, so the test leaves the work folder before
  // that folder is deleted.
  test::TempDir tools_;
  test::TempDir work_;
  InFolder in_work_{work_.path()};
  std::optional<ScopedEnv> comspec_;
};

TEST_F(RunCommandTest, OutputLandsOnTheScreenFromThePrintPosition) {
  // HELLO starts at column 4 and its CR LF leads to column 1 of row 4. Standard error reaches the
  // screen too. The tab after WO goes to column 9, so RLD fills 9 to 11 and the position ends at
  // 12.
  UseInterpreter("#!/bin/sh\nprintf 'HELLO\\r\\n'\nprintf 'ERR\\r\\n' >&2\nprintf 'WO\\tRLD'\n");
  SetColors(15, 1);
  MoveCursor(3, 4);
  RunCommand("DIR A:");
  EXPECT_EQ(Row(3), "   HELLO");
  EXPECT_EQ(Row(4), "ERR");
  EXPECT_EQ(Row(5), "WO      RLD");
  // Background 1 in the high four bits and foreground 15 in the low four give 0x1F.
  EXPECT_EQ(Screen().At(3, 4).attribute, 0x1F);
  EXPECT_EQ(Screen().row(), 5);
  EXPECT_EQ(Screen().column(), 12);
  EXPECT_EQ(display_->suspends, 1);
  EXPECT_EQ(display_->resumes, 1);
  EXPECT_TRUE(display_->last_cursor_visible);  // shown while the interpreter ran
  EXPECT_FALSE(Screen().cursor_forced());
}

TEST_F(RunCommandTest, ArgumentsEnvironmentAndFolderAreHandedOver) {
  UseInterpreter(
      "#!/bin/sh\nprintf '%s|%s|%s\\r\\n' \"$#\" \"$1\" \"$QUORVENT_TEST_MARK\"\n"
      "pwd -P | tr -d '\\n'\n");
  const ScopedEnv mark("QUORVENT_TEST_MARK", "seen");
  MoveCursor(1, 1);
  RunCommand("DIR A:\\*.*|SORT >TEMP");
  // The count of 1 shows that the whole command, pipe and redirection signs included, arrives as a
  // single argument behind "/C ".
  EXPECT_EQ(Row(1), "1|/C DIR A:\\*.*|SORT >TEMP|seen");
  // The script prints the physical path, so the expected one must have its symbolic links resolved
  // as well.
  EXPECT_EQ(Row(2), std::filesystem::canonical(work_.path()).string());

  EraseScreen();
  RunCommand("");
  // An empty command still passes one argument, but an empty one without "/C ".
  EXPECT_EQ(Row(1), "1||seen");
}

TEST_F(RunCommandTest, TheInterpretersFilesStayAndItsExitStatusIsNotExamined) {
  UseInterpreter("#!/bin/sh\nprintf 'LISTING\\r\\n' > TEMP\nexit 3\n");
  EXPECT_EQ(test::ErrorFrom([] { RunCommand("DIR A:\\*.*|SORT >TEMP"); }), 0);
  EXPECT_EQ(test::ReadFile(work_ / "TEMP"), "LISTING\r\n");
  OpenForInput("TEMP", 1);
  Text item;
  ReadItem(1, item);
  EXPECT_EQ(item, Text("LISTING"));
}

TEST_F(RunCommandTest, ACommandLineOf125CharactersIsRefusedBeforeAnythingRuns) {
  // The script prints the length of its first argument.
  UseInterpreter("#!/bin/sh\nprintf '%s' \"${#1}\"\n");
  MoveCursor(1, 1);
  RunCommand(RepeatChar(kLongestCommandLine, 'X'));
  // 124 characters plus the three of "/C " make 127.
  EXPECT_EQ(Row(1), "127");
  EXPECT_EQ(test::ErrorFrom([] { RunCommand(RepeatChar(kLongestCommandLine + 1, 'X')); }), 5);
  // Only the accepted command suspended the display; the refused one was stopped before that step.
  EXPECT_EQ(display_->suspends, 1);
}

TEST_F(RunCommandTest, AnInterpreterThatCannotStartIsAnIllegalFunctionCall) {
  const struct {
    const char* what;
    std::string script;
    mode_t mode;
  } cases[] = {
      {"not executable", "#!/bin/sh\nprintf 'RAN'\n", 0644},
      {"not a program", "\177garbage\n", 0755},
  };
  for (const auto& c : cases) {
    UseInterpreter(c.script, c.mode);
    MoveCursor(7, 9);
    EXPECT_EQ(test::ErrorFrom([] { RunCommand("DIR A:"); }), 5) << c.what;
    EXPECT_EQ(Screen().row(), 7) << c.what;
    EXPECT_EQ(Screen().column(), 9) << c.what;
    // Compares the two counters with each other, so it holds whether or not the display was
    // suspended before the start failed.
    EXPECT_EQ(display_->suspends, display_->resumes) << c.what;
    EXPECT_FALSE(Screen().cursor_forced()) << c.what;
  }
  comspec_.emplace("COMSPEC", (tools_ / "missing").string());
  EXPECT_EQ(test::ErrorFrom([] { RunCommand("DIR A:"); }), 5);
}

TEST_F(RunCommandTest, OutputEndingOnTheLastRowGoesOnBelowTheWindow) {
  UseInterpreter("#!/bin/sh\nprintf 'AB'\n");
  Screen().SetPrintPosition(25, 1);
  RunCommand("DIR A:");
  // Row 25 lies below the scrolling window of rows 1 to 24: the text stays there while the
  // position returns to row 24, column 1.
  EXPECT_EQ(Row(25), "AB");
  EXPECT_EQ(Screen().row(), 24);
  EXPECT_EQ(Screen().column(), 1);
}

TEST_F(RunCommandTest, LinesAtTheWindowBottomScrollTheWindow) {
  UseInterpreter("#!/bin/sh\nprintf 'ONE\\r\\nTWO\\r\\n'\n");
  ScreenWrite("TOP", kNoLineEnd);
  MoveCursor(24, 1);
  RunCommand("DIR A:");
  // ONE is written on row 24 and moved up by both line feeds, TWO by the second only, which leaves
  // row 24 blank.
  EXPECT_EQ(Row(22), "ONE");
  EXPECT_EQ(Row(23), "TWO");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(1), "");  // TOP scrolled away
  EXPECT_EQ(Screen().row(), 24);
}

// Console output byte by byte, as the interpreter's writes reach the model.
TEST(ConsoleOutput, TakesBytesAsATerminalDoes) {
  // Backspace only moves left: in "AB\bC" the C overwrites the B, and the position ends at column
  // 3.
  const struct {
    const char* what;
    std::string bytes;
    std::string row1;
    std::string row2;
    int row;
    int column;
  } cases[] = {
      {"backspace", "AB\bC", "AC", "", 1, 3},
      {"backspace at column 1", "\bA", "A", "", 1, 2},
      {"tab", "A\tB", "A       B", "", 1, 10},
      {"LF keeps the column", "AB\nC", "AB", "  C", 2, 4},
      {"CR to column 1", "ABC\rX", "XBC", "", 1, 2},
      {"CR LF", "A\r\nB", "A", "B", 2, 2},
      {"wrap", std::string(80, 'x') + "Y", std::string(80, 'x'), "Y", 2, 2},
      {"control bytes are glyphs", "\x01\x1b", "\x01\x1b", "", 1, 3},
  };
  for (const auto& c : cases) {
    TextScreen screen(DisplayCapabilities{});
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    for (char byte : c.bytes) screen.PutConsoleByte(static_cast<std::uint8_t>(byte));
    std::string row1(screen.RowText(1));
    std::string row2(screen.RowText(2));
    // On a blank row the search returns npos, and npos + 1 is 0, so the whole string is erased.
    row1.erase(row1.find_last_not_of(' ') + 1);
    row2.erase(row2.find_last_not_of(' ') + 1);
    EXPECT_EQ(row1, c.row1) << c.what;
    EXPECT_EQ(row2, c.row2) << c.what;
    EXPECT_EQ(screen.row(), c.row) << c.what;
    EXPECT_EQ(screen.column(), c.column) << c.what;
  }
  TextScreen screen(DisplayCapabilities{});
  screen.PutConsoleByte(7);
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.column(), 1);
}

}  // namespace
}  // namespace quorvent
