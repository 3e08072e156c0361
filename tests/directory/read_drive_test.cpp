#include "directory/read_drive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "control/menu.h"
#include "support/fake_console.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

namespace fs = std::filesystem;

// Stands in for the command interpreter: notes its argument, writes `message` (when there is
// one) to the screen and copies `listing` (when there is one) to TEMP, all in the current folder.
constexpr char kInterpreter[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$1\" >> commands\n"
    "if [ -f message ]; then cat message; fi\n"
    "if [ -f listing ]; then cat listing > TEMP; fi\n";

constexpr int kListingWidth = 45;

// The program at its menu in a folder of its own, with the stand-in as COMSPEC.
class ReadDriveTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    in_folder_ = std::make_unique<test::InFolder>(dir_.path());
    test::WriteFile(dir_ / "interpreter.sh", kInterpreter);
    fs::permissions(dir_ / "interpreter.sh", fs::perms::owner_all);
    comspec_ = std::make_unique<test::ScopedEnv>("COMSPEC", (dir_ / "interpreter.sh").string());
    Restart();
  }
  void TearDown() override {
    comspec_.reset();
    in_folder_.reset();
  }

  /// A fresh screen with the panel drawn, as at start.
  void Restart() {
    UseDisplay({});
    Init();
  }
  /// What the interpreter leaves in TEMP at its next run.
  void WillList(const std::string& bytes) { test::WriteFile(dir_ / "listing", bytes); }
  /// What the interpreter writes on the screen at its next run.
  void WillSay(const std::string& bytes) { test::WriteFile(dir_ / "message", bytes); }
  /// Key 1 or 2 as the command loop runs it.
  void Read(char drive) {
    MoveCursor(3, 1, 0);
    if (drive == 'A') {
      ReadDriveA();
    } else {
      ReadDriveB();
    }
  }
  /// The listing's side of a row: columns 1 to 45, trailing blanks removed.
  static std::string Left(int row) {
    std::string text = Row(row).substr(0, kListingWidth);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string Commands() const { return test::ReadFile(dir_ / "commands"); }

  test::TempDir dir_;
  std::unique_ptr<test::InFolder> in_folder_;
  std::unique_ptr<test::ScopedEnv> comspec_;
};

// ITEM001, ITEM002 ...
std::string Item(int number) {
  const std::string digits = std::to_string(number);
  return "ITEM" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// `count` lines ITEM001, ITEM002 ... each ended by CR LF.
std::string NumberedLines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += Item(i) + "\r\n";
  return lines;
}

TEST_F(ReadDriveTest, ItemsShowFromRowThreeTrimmedAndSplitAtCommas) {
  WillList(
      "\r\n"
      "        8 File(s)    1,453,568 bytes free\r\n"
      " Directory of  A:\\\r\n"
      "AUTOEXEC BAT       45   3-04-91   8:15a  \r\n"
      "\"QUOTED, KEPT\"\r\n");
  for (const char drive : {'A', 'B'}) {
    Restart();
    Read(drive);
    EXPECT_EQ(Left(3), "") << drive;
    EXPECT_EQ(Left(4), "8 File(s)    1") << drive;
    EXPECT_EQ(Left(5), "453") << drive;
    EXPECT_EQ(Left(6), "568 bytes free") << drive;
    EXPECT_EQ(Left(7), "Directory of  A:\\") << drive;
    EXPECT_EQ(Left(8), "AUTOEXEC BAT       45   3-04-91   8:15a") << drive;
    EXPECT_EQ(Left(9), "QUOTED, KEPT") << drive;
    EXPECT_EQ(Left(10), "") << drive;
  }
  // Each command line is handed over as written, behind "/C ".
  EXPECT_EQ(Commands(), "/C DIR A:\\*.*|SORT >TEMP\n/C DIR B:\\*.*|SORT >TEMP\n");
}

TEST_F(ReadDriveTest, BlankNoticeOnDriveAForFewerThanFiveItems) {
  const struct {
    char drive;
    int items;
    bool notice;
  } cases[] = {{'A', 0, true},  {'A', 4, true},  {'A', 5, false}, {'A', 12, false},
               {'B', 0, false}, {'B', 4, false}, {'B', 5, false}};
  for (const auto& c : cases) {
    Restart();
    WillList(NumberedLines(c.items));
    Read(c.drive);
    const std::string name = std::string(1, c.drive) + " with " + std::to_string(c.items);
    for (int i = 1; i <= c.items; ++i) EXPECT_EQ(Left(2 + i), Item(i)) << name;
    const int after = 3 + c.items;
    EXPECT_EQ(Left(after), "") << name;
    EXPECT_EQ(Left(after + 1), c.notice ? " DISK BLANK" : "") << name;
    EXPECT_EQ(Left(after + 2), "") << name;
    // The panel is back and the command loop's cursor position with it.
    EXPECT_EQ(Row(3).substr(kListingWidth),
              std::string("\xBA  VELMORANDITHOSK BY MURDOSTA") + std::string(2, ' ') + "\xBA")
        << name;
    EXPECT_EQ(Screen().row(), 21) << name;
    EXPECT_EQ(Screen().column(), 76) << name;
  }
}

TEST_F(ReadDriveTest, EveryReadOfDriveACountsFromNothing) {
  WillList(NumberedLines(10));
  Read('A');
  WillList("NEW0001\r\nNEW0002\r\nNEW0003\r\nNEW0004\r\n");
  Read('A');
  // The second listing overwrites the first from row 3; an empty line moves on without erasing,
  // so item 5 of the first listing stays and the notice lands over item 6.
  EXPECT_EQ(Left(3), "NEW0001");
  EXPECT_EQ(Left(6), "NEW0004");
  EXPECT_EQ(Left(7), Item(5));
  EXPECT_EQ(Left(8).substr(0, 11), " DISK BLANK");
  // Drive B between two reads of drive A leaves drive A's count alone, and the other way round.
  Restart();
  WillList(NumberedLines(20));
  Read('B');
  WillList(NumberedLines(2));
  Read('A');
  EXPECT_EQ(Left(6).substr(0, 11), " DISK BLANK");
}

TEST_F(ReadDriveTest, LongListingScrollsTheWholeWindowAndThePanelComesBack) {
  // 45 items of 45 characters from row 3 need six scrolls of the 42-row window.
  std::string listing;
  for (int i = 1; i <= 45; ++i) listing += Item(i) + std::string(kListingWidth - 7, '.') + "\r\n";
  WillList(listing);
  // Something in the panel's columns below the panel shows that the window scrolls at full width.
  MoveCursor(40, 60);
  ScreenWrite("MARK", kNoLineEnd);
  Read('A');
  for (int row = 1; row <= 41; ++row) {
    EXPECT_EQ(Row(row).substr(0, kListingWidth), Item(row + 4) + std::string(38, '.')) << row;
  }
  EXPECT_EQ(Left(42), "");
  // The redrawn panel is whole: frame, heading, captions and prompt in their fixed places.
  const std::string rule(31, '\xCD');
  EXPECT_EQ(Row(1).substr(kListingWidth), "\xC9" + rule + "\xBB");
  EXPECT_EQ(Row(22).substr(kListingWidth), "\xC8" + rule + "\xBC");
  for (int row = 2; row <= 21; ++row) {
    const std::string panel = Row(row).substr(kListingWidth);
    ASSERT_EQ(panel.size(), 33u) << row;
    EXPECT_EQ(panel.front(), '\xBA') << row;
    EXPECT_EQ(panel.back(), '\xBA') << row;
  }
  EXPECT_EQ(Row(3).substr(48, 27), "VELMORANDITHOSK BY MURDOSTA");
  EXPECT_EQ(Row(8).substr(48, 16), "[1] Read Drive A");
  EXPECT_EQ(Row(14).substr(48, 16), "[4] Clear Screen");
  EXPECT_EQ(Row(21).substr(48, 26), "or ESC key to end program:");
  // Below the panel its columns hold only the mark, moved up with the window.
  for (int row = 23; row <= 42; ++row) {
    const std::string text = Row(row);
    const std::string right = text.size() > kListingWidth ? text.substr(kListingWidth) : "";
    EXPECT_EQ(right, row == 34 ? std::string(14, ' ') + "MARK" : "") << row;
  }
}

TEST_F(ReadDriveTest, InterpreterMessagesComeFirstAndTheItemsFollowThem) {
  const struct {
    const char* message;
    const char* row3;
    const char* row4;
  } cases[] = {
      {"Not ready reading drive A\r\n", "Not ready reading drive A", "ONE"},
      {"Abort, Retry, Fail?", "Abort, Retry, Fail?ONE", "TWO"},
      {"", "ONE", "TWO"},
  };
  WillList("ONE\r\nTWO\r\n");
  for (const auto& c : cases) {
    Restart();
    WillSay(c.message);
    Read('B');
    EXPECT_EQ(Left(3), c.row3) << c.message;
    EXPECT_EQ(Left(4), c.row4) << c.message;
  }
}

TEST_F(ReadDriveTest, ItemsPastTheTableAreShownAsWell) {
  // The table holds 201 items; the rest of a long listing is shown all the same. The last 41
  // items stand on rows 1 to 41, in order, none left out.
  WillList(NumberedLines(250));
  for (const char drive : {'A', 'B'}) {
    Restart();
    Read(drive);
    for (int row = 1; row <= 41; ++row) EXPECT_EQ(Left(row), Item(209 + row)) << drive << row;
    // Reading again after an overlong listing starts at entry 0 without trouble.
    WillList(NumberedLines(3));
    Read(drive);
    EXPECT_EQ(Left(3), Item(1)) << drive;
    WillList(NumberedLines(250));
  }
}

TEST_F(ReadDriveTest, MissingListingFileOrInterpreterIsAnError) {
  EXPECT_EQ(test::ErrorFrom([&] { Read('A'); }), 53);
  EXPECT_EQ(test::ErrorFrom([&] { Read('B'); }), 53);
  EXPECT_FALSE(fs::exists(dir_ / "TEMP"));
  WillList(NumberedLines(5));
  setenv("COMSPEC", (dir_ / "no-such-interpreter").c_str(), 1);
  EXPECT_EQ(test::ErrorFrom([&] { Read('A'); }), 5);
  EXPECT_EQ(test::ErrorFrom([&] { Read('B'); }), 5);
}

}  // namespace
}  // namespace quorvent
