/*
 * Builds the label as text lines mixed with printer control codes, then joins them into one byte
 * stream with CR LF after each. The codes set modes that last across lines, so line order matters.
 * The closing reset is built apart from that stream.
 */
#include "sheets/sample_label.h"

namespace quorvent::sheets::testing {

namespace {

// Kept apart from what follows, since a hex escape takes in all hex digits after it: "\x1BE" would
// not be ESC then E.
const std::string kEsc = "\x1B";
const std::string kSi = "\x0F";
const std::string kDc2 = "\x12";

std::string Spaces(int n) { return std::string(n, ' '); }

}  // namespace

std::vector<std::string> SampleLabelLines() {
  const std::string rule(44, '-');
  const std::string bar_line = "|" + Spaces(42) + "|";
  const std::string entries[] = {
      "LETTER1  TXT      948   6-14-93   9:12a", "LETTER2  TXT      512   6-14-93   9:20a",
      "NOTES    DOC      640   6-10-93   4:05p", "REPORT   WK1      896   6-02-93  11:47a"};
  // Split around the date below: characters 0 to 9 go before it, and "1024 bytes free", from 13
  // on, after it.
  const std::string summary = "4 File(s)    1024 bytes free";
  std::vector<std::string> lines = {
      kEsc + "3\x0E" + kEsc + "S\x01" + kSi,
      rule,
      "|  TORMIQUELVARNDASPH       WRITE ENABLE   |",
      bar_line,
      "|  BY          <TAB POSITION>              |",
      bar_line,
      "|  MURDOSTA                 WRITE PROTECT  |",
      rule,
      "",
      "",
      "",
      "",
      kEsc + "T" + kDc2 + kEsc + "E" + Spaces(6) + "ACCOUNTS DISK" + kEsc + "F",
      kEsc + "3\x0F" + kEsc + "S\x01" + kSi + Spaces(10) + "SPREADSHEETS AND LETTERS.",
      Spaces(10) + "KEEP IN THE FILE CABINET",
      " " + summary.substr(0, 10) + Spaces(2) + kSampleDate + Spaces(2) + summary.substr(13, 32),
      rule,
      entries[0].substr(0, 15) + entries[1].substr(0, 15) + entries[2].substr(0, 15),
      entries[3].substr(0, 15) + Spaces(30),
  };
  // Counts label lines from 1: 19 are listed above, so these 18 end at 37.
  for (int line = 20; line <= 37; ++line) lines.push_back(Spaces(45));
  lines.push_back(Spaces(15));
  lines.push_back(rule);
  for (int line = 40; line <= 44; ++line) lines.push_back("");
  return lines;
}

std::vector<std::uint8_t> SampleLabelStream() {
  std::vector<std::uint8_t> stream;
  for (const std::string& line : SampleLabelLines()) {
    stream.insert(stream.end(), line.begin(), line.end());
    stream.push_back('\r');
    stream.push_back('\n');
  }
  return stream;
}

std::vector<std::uint8_t> ResetSequence() {
  return {0x1B, 'T', 0x12, 0x1B, 'E', 0x1B, '@', '\r', '\n'};
}

}  // namespace quorvent::sheets::testing
