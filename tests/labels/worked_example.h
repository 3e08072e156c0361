/*
 * Serves the label tests from two sides: SetUpWorkedExample puts the listing and texts into the
 * program's globals, and WorkedExampleLines gives the printer lines expected from them. Lines cuts
 * a recorded stream into the same form for comparison. Both sides must change together, since a
 * text of another length also moves the blanks that centre it.
 */
#pragma once
// The label of the worked example: a listing of nine items, the texts typed for
// it, and the 44 printer lines it gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/dialogue.h"

namespace quorvent::test {

// One column short of the printer width of 45, so a rule does not fill its line and cause an extra
// break.
inline const std::string kRule(44, '-');
inline const std::string kEsc = "\x1B";

inline std::vector<std::string> Lines(const std::string &stream) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = stream.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(stream.substr(start, end - start));
  }
  // Text after the last CR LF fails the test here but is left out of the result.
  EXPECT_EQ(start, stream.size()) << "the stream ends inside a line";
  return lines;
}

// The worked example: a listing of nine items and the texts typed for it.
inline void SetUpWorkedExample() {
  // Clears what an earlier test left. Entries 0 and 1 stay empty, like the two blank lines that
  // open the listing file.
  for (Text &entry : LabelListing.entries) entry = Text();
  LabelListing[2] = "4 File(s)    1024 bytes free";
  LabelListing[3] = "Directory of  A:\\";
  LabelListing[4] = "Volume in drive A has no label";
  LabelListing[5] = "LETTER1  TXT      948   6-14-93   9:12a";
  LabelListing[6] = "LETTER2  TXT      512   6-14-93   9:20a";
  LabelListing[7] = "NOTES    DOC      640   6-10-93   4:05p";
  LabelListing[8] = "REPORT   WK1      896   6-02-93  11:47a";
  ListingCount = 9;
  SummaryLine = LabelListing[2];
  DiskName = "ACCOUNTS DISK";
  CommentLine1 = "SPREADSHEETS AND LETTERS.";
  CommentLine2 = "KEEP IN THE FILE CABINET";
  // Fixed to the default date of WorkedExampleLines, so the label does not depend on the day of
  // the run.
  TodayDate = "12-22-2026";
}

inline std::vector<std::string> WorkedExampleLines(const std::string &date = "12-22-2026") {
  std::vector<std::string> lines = {
      kEsc + "3\x0E" + kEsc + "S\x01\x0F",
      kRule,
      "|  TORMIQUELVARNDASPH       WRITE ENABLE   |",
      "|" + std::string(42, ' ') + "|",
      "|  BY          <TAB POSITION>              |",
      "|" + std::string(42, ' ') + "|",
      "|  MURDOSTA                 WRITE PROTECT  |",
      kRule,
      "",
      "",
      "",
      "",
      kEsc + "T\x12" + kEsc + "E" + std::string(6, ' ') + "ACCOUNTS DISK" + kEsc + "F",
      kEsc + "3\x0F" + kEsc + "S\x01\x0F" + std::string(10, ' ') + "SPREADSHEETS AND LETTERS.",
      std::string(10, ' ') + "KEEP IN THE FILE CABINET",
      " 4 File(s)   " + date + "  1024 bytes free",
      kRule,
      "LETTER1  TXT   LETTER2  TXT   NOTES    DOC   ",
      "REPORT   WK1   " + std::string(30, ' '),
  };
  for (int line = 20; line <= 37; ++line) lines.push_back(std::string(45, ' '));
  lines.push_back(std::string(15, ' '));
  lines.push_back(kRule);
  for (int line = 40; line <= 44; ++line) lines.push_back("");
  return lines;
}

}  // namespace quorvent::test
