/*
 * Checks how MeasureEscCode finds the end of a printer code from the bytes after its ESC. It
 * splits the code into a header, which counts the letter and its parameters, and the data bytes
 * that the header announces. No result means that the parameters have not all arrived, so the
 * caller has to come back with more bytes.
 */
#include "sheets/esc_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvent::sheets {
namespace {

// Copies by the string's length, so NUL bytes inside a code survive, provided the string was
// itself built with a length.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Counts come low byte first, so 00 01 is 256. The data size can depend on the mode: three columns
// take 3 bytes in mode 1 of ESC *, but 9 in mode 0x27. ESC & takes 12 bytes a character, so 0x41
// to 0x42 gives 24 and a reversed range gives none.
TEST(EscCodes, MeasuresFixedAndVariableCodes) {
  const struct {
    std::string after_esc;
    std::size_t header;
    std::size_t data;
  } cases[] = {
      {"@", 1, 0},
      {"E", 1, 0},
      {"T", 1, 0},
      {std::string("3\x0E"), 2, 0},
      {std::string("S\x01"), 2, 0},
      {"SA", 2, 0},
      {"$AB", 3, 0},
      {"XABC", 4, 0},
      {std::string("C\x42"), 2, 0},
      {std::string("C\x00\x0B", 3), 3, 0},
      {std::string("K\x05\x00", 3), 3, 5},
      {std::string("L\x00\x01", 3), 3, 256},
      {std::string("*\x01\x03\x00", 4), 4, 3},
      {std::string("*\x27\x03\x00", 4), 4, 9},
      {std::string("^\x00\x04\x00", 4), 4, 8},
      {std::string("&\x00\x41\x42", 4), 4, 24},
      {std::string("&\x00\x42\x41", 4), 4, 0},
      {std::string("(U\x01\x00", 4), 4, 1},
      {std::string("D\x08\x10\x00", 4), 4, 0},
      {std::string("B\x00", 2), 2, 0},
      {std::string("b\x01\x05\x00", 4), 4, 0},
      // A letter the table does not know takes no parameters.
      {"~", 1, 0},
  };
  for (const auto& c : cases) {
    const auto extent = MeasureEscCode(Bytes(c.after_esc));
    ASSERT_TRUE(extent.has_value()) << "ESC " << c.after_esc;
    EXPECT_EQ(extent->header, c.header) << "ESC " << c.after_esc;
    EXPECT_EQ(extent->data, c.data) << "ESC " << c.after_esc;
  }
}

// The data itself may be absent, but a header must be whole: ESC K with one count byte still
// waits, and so does a tab list without its NUL.
TEST(EscCodes, WaitsForMissingParameters) {
  const std::string incomplete[] = {"",
                                    "3",
                                    "$A",
                                    "XAB",
                                    "C",
                                    std::string("C\x00", 2),
                                    std::string("K\x05"),
                                    std::string("*\x01\x03"),
                                    std::string("D\x08\x10")};
  for (const std::string& bytes : incomplete)
    EXPECT_FALSE(MeasureEscCode(Bytes(bytes)).has_value()) << "ESC " << bytes;
}

TEST(EscCodes, TabListsStopAtTheirLargestCount) {
  // 32 horizontal stops without a NUL end the list; the next byte is text again.
  std::vector<std::uint8_t> bytes = {'D'};
  for (int stop = 1; stop <= 40; ++stop) bytes.push_back(static_cast<std::uint8_t>(stop));
  const auto extent = MeasureEscCode(bytes);
  ASSERT_TRUE(extent.has_value());
  // The letter and 32 stops; the last 8 of the 40 bytes lie outside the code.
  EXPECT_EQ(extent->header, 33u);
}

}  // namespace
}  // namespace quorvent::sheets
