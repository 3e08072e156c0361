/*
 * Runs the whole label job, from typed answers to printed bytes. The fixture resets the printer
 * state, attaches a recording printer and enters a temporary directory before it calls Init. A
 * test then writes TEMP, queues the three answers and a count, and calls PrintLabels; file and
 * keys must be in place before that call. Results are read from the recorded bytes, the screen
 * rows and globals such as ListingCount.
 */
#include "labels/dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "control/menu.h"
#include "labels/sheet.h"
#include "labels/worked_example.h"
#include "labels/worked_example_input.h"
#include "services/printer.h"
#include "services/screen.h"
#include "support/fake_console.h"
#include "support/recording_printer.h"
#include "support/run_program.h"

namespace quorvent {
namespace {

const std::string kWorkedExampleTemp = test::kWorkedExampleTemp;
const std::string kAnswers = test::kWorkedExampleAnswers;

// The job runs in a directory of its own, where it finds TEMP.
class DialogueTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ResetPrinterForTest();
    AttachPrinter(printer_);
    in_folder_ = std::make_unique<test::InFolder>(dir_.path());
    Init();
  }
  void TearDown() override { in_folder_.reset(); }

  void Temp(const std::string &bytes) { test::WriteFile(dir_ / "TEMP", bytes); }
  std::size_t Labels(const std::string &one_label) const {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = printer_.bytes.find(one_label, at)) != std::string::npos;
         at += one_label.size()) {
      ++count;
    }
    return count;
  }

  test::TempDir dir_;
  // Declared after dir_, so it would be destroyed before the directory even without the reset in
  // TearDown.
  std::unique_ptr<test::InFolder> in_folder_;
  test::RecordingPrinter printer_;
};

TEST_F(DialogueTest, WorkedExampleTwoIdenticalLabels) {
  Temp(kWorkedExampleTemp);
  keyboard_.Type(kAnswers + "2\r");
  PrintLabels();
  const std::vector<std::string> lines = test::Lines(printer_.bytes);
  // The job prints the system date, so the expected label is built with it and not with the fixed
  // default.
  const std::vector<std::string> label =
      test::WorkedExampleLines(std::string(SystemDate().bytes()));
  ASSERT_EQ(lines.size(), 2 * label.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With 44 lines to a label, index 44 wraps to 0, the start of the second copy.
    EXPECT_EQ(lines[i], label[i % label.size()]) << "line " << i + 1;
  }
  EXPECT_EQ(ListingCount, 0);
  EXPECT_EQ(PrinterWidth(), 45);
  EXPECT_EQ(Screen().At(1, 46).glyph, 0xC9);  // the panel again
}

TEST_F(DialogueTest, DialogueLayout) {
  Temp(kWorkedExampleTemp);
  keyboard_.Type(kAnswers + "1");  // the input ends inside the count: the run stops there
  EXPECT_EQ(test::ErrorFrom([] { PrintLabels(); }), 62);
  EXPECT_EQ(Row(8), "    NAME OF THIS DISK = ? ACCOUNTS DISK");
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(Row(10), "    FIRST LINE FOR COMMENTS = SPREADSHEETS AND LETTERS.");
  EXPECT_EQ(Row(11), "");
  EXPECT_EQ(Row(12), "    SECOND LINE FOR COMMENTS = KEEP IN THE FILE CABINET");
  EXPECT_EQ(Row(13), "");
  EXPECT_EQ(Row(14), "    NUMBER OF LABELS YOU WANT PRINTED = ? 1");
}

TEST_F(DialogueTest, CountsThatPrintNothing) {
  // The bare Return is an empty count. In all three cases not even the printer's setup codes go
  // out.
  for (const char *count : {"0\r", "-5\r", "\r"}) {
    Temp(kWorkedExampleTemp);
    keyboard_.Type(kAnswers + count);
    PrintLabels();
    EXPECT_TRUE(printer_.bytes.empty()) << count;
  }
}

TEST_F(DialogueTest, SecondJobAfterALongerListingPrintsNothingOfTheFirst) {
  std::string long_listing = kWorkedExampleTemp;
  // Nine items and 31 more make 40 entries. The next listing has nine, so anything left in entries
  // 9 to 39 could show up on its label.
  for (int i = 0; i < 31; ++i) long_listing += "OLDFILE" + std::to_string(i % 10) + " TXT  1\r\n";
  Temp(long_listing);
  keyboard_.Type(kAnswers + "1\r");
  PrintLabels();
  EXPECT_NE(printer_.bytes.find("OLDFILE"), std::string::npos);
  // The recorder keeps what it was given, so the first label must go before the second is
  // searched.
  printer_.bytes.clear();
  Temp(kWorkedExampleTemp);
  keyboard_.Type(kAnswers + "1\r");
  PrintLabels();
  EXPECT_EQ(printer_.bytes.find("OLDFILE"), std::string::npos);
  // Without this the test would also pass if the second job printed nothing at all.
  EXPECT_NE(printer_.bytes.find("REPORT   WK1   "), std::string::npos);
}

TEST_F(DialogueTest, ACommaInTheListingMovesLaterEntriesUp) {
  // A comma ends an item just as a line end does. The items are two empty ones, "4 File(s) 1",
  // "024 bytes free", A, B and LETTER1, numbered 0 to 6.
  Temp(
      "\r\n\r\n 4 File(s) 1,024 bytes free\r\nA\r\nB\r\nLETTER1  TXT      "
      "948\r\n");
  keyboard_.Type(kAnswers + "1\r");
  PrintLabels();
  // Entry 2 is "4 File(s) 1" and entry 3 "024 bytes free": entry 5 is B, not
  // LETTER1.
  EXPECT_NE(printer_.bytes.find(" 4 File(s)   " + std::string(SystemDate().bytes()) + "  \r\n"),
            std::string::npos);
  EXPECT_EQ(printer_.bytes.find("024 bytes free"), std::string::npos);
  // Entry 5 is one character long and is not padded to the 15 columns of a cell, so entry 6
  // follows it directly.
  EXPECT_NE(printer_.bytes.find("BLETTER1  TXT   "), std::string::npos);
}

TEST_F(DialogueTest, AListingLongerThanTheTablePrintsEntriesFiveToSixtySeven) {
  std::string listing;
  // Entries 0 to 4 are taken as the listing's head, so the cells start at F005. The label has room
  // for 21 rows of three, 63 cells, which end at F067.
  for (int line = 0; line < 250; ++line) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "F%03d     TXT        1\r\n", line);
    listing += entry;
  }
  Temp(listing);
  keyboard_.Type(kAnswers + "1\r");
  PrintLabels();
  const std::string &label = printer_.bytes;
  EXPECT_NE(label.find("F005     TXT   "), std::string::npos);
  EXPECT_NE(label.find("F067     TXT   "), std::string::npos);
  EXPECT_EQ(label.find("F068"), std::string::npos);
  EXPECT_EQ(label.find("F004"), std::string::npos);
  EXPECT_EQ(test::Lines(label).size(), 44u);
  EXPECT_EQ(ListingCount, 0);
}

TEST_F(DialogueTest, MissingListingFileIsFileNotFound) {
  // Removing a file that does not exist is no error, so the test needs no TEMP to start with.
  std::filesystem::remove(dir_ / "TEMP");
  keyboard_.Type(kAnswers + "1\r");
  EXPECT_EQ(test::ErrorFrom([] { PrintLabels(); }), 53);
  EXPECT_TRUE(printer_.bytes.empty());
}

}  // namespace
}  // namespace quorvent
