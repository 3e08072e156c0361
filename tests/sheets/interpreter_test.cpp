/*
 * Runs byte streams through EscpInterpreter and checks the two things it leaves behind: the print
 * state and the list of struck glyphs. Feed reads text and codes in order; a code changes the
 * state, and a character is struck with the state of that moment and then moves the head.
 * Positions are whole numbers, 1/120 inch across and 1/216 inch down. An unfinished code is kept
 * between calls of Feed, so a stream may be cut at any byte.
 */
#include "sheets/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvent::sheets {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each call starts a new printer in its power-on state, so nothing carries over from one case to
// the next.
EscpInterpreter Print(const std::string& stream, PaperGeometry paper = {}) {
  EscpInterpreter printer(paper);
  printer.Feed(Bytes(stream));
  return printer;
}

// Reads the glyph list alone, so spaces are missing from the result and positions have to be
// checked separately.
std::string PrintedText(const EscpInterpreter& printer) {
  std::string text;
  for (const PlacedGlyph& glyph : printer.glyphs()) text.push_back(static_cast<char>(glyph.code));
  return text;
}

// The power-on state with one change made, so that each case names only what it expects.
PrintState With(void (*change)(PrintState&)) {
  // The change is a plain function pointer, so the lambdas passed in must not capture anything.
  PrintState state;
  change(state);
  return state;
}

TEST(EscpInterpreter, EachCodeSetsItsPartOfThePrintState) {
  // Literals are split after \x1B where the next letter is a hex digit, since "\x1B3" would be
  // read as one longer escape. Streams that hold a NUL are built with an explicit length, or they
  // would end there.
  const struct {
    const char* name;
    std::string stream;
    PrintState expected;
  } cases[] = {
      {"ESC 3 n",
       "\x1B"
       "3\x0E",
       With([](PrintState& s) { s.line_spacing = 14; })},
      {"ESC 3 255",
       "\x1B"
       "3\xFF",
       With([](PrintState& s) { s.line_spacing = 255; })},
      {"ESC S 0", std::string("\x1BS\x00", 3),
       With([](PrintState& s) { s.script = Script::kSuperscript; })},
      {"ESC S '0'", "\x1BS0", With([](PrintState& s) { s.script = Script::kSuperscript; })},
      {"ESC S 1", "\x1BS\x01", With([](PrintState& s) { s.script = Script::kSubscript; })},
      {"ESC S '1'", "\x1BS1", With([](PrintState& s) { s.script = Script::kSubscript; })},
      {"ESC S 2 changes nothing", "\x1BS\x02", PrintState{}},
      {"ESC T", "\x1BS\x01\x1BT", PrintState{}},
      {"SI", "\x0F", With([](PrintState& s) { s.condensed = true; })},
      {"ESC SI", "\x1B\x0F", With([](PrintState& s) { s.condensed = true; })},
      {"DC2", "\x0F\x12", PrintState{}},
      {"ESC E",
       "\x1B"
       "E",
       With([](PrintState& s) { s.emphasized = true; })},
      {"ESC F",
       "\x1B"
       "E\x1B"
       "F",
       PrintState{}},
      {"ESC 0",
       "\x1B"
       "0",
       With([](PrintState& s) { s.line_spacing = 27; })},
      {"ESC A n",
       "\x1B"
       "A\x0C",
       With([](PrintState& s) { s.line_spacing = 36; })},
      {"CR", "AB\r", With([](PrintState& s) { s.x = 0; })},
      {"LF returns the head too", "AB\n", With([](PrintState& s) { s.y = 36; })},
      {"ESC J feeds in place", "AB\x1BJ\x05", With([](PrintState& s) {
         // Two characters of 12 leave x at 24, and the feed keeps it, unlike LF.
         s.x = 24;
         s.y = 5;
       })},
      {"text advances 12", "ABC", With([](PrintState& s) { s.x = 36; })},
      {"condensed text advances 7",
       "\x0F"
       "ABC",
       With([](PrintState& s) {
         // Three characters of 7 make 21.
         s.condensed = true;
         s.x = 21;
       })},
      {"emphasized wins over condensed",
       "\x0F\x1B"
       "EAB",
       With([](PrintState& s) {
         // Both flags stay set, but the advance is that of normal pitch: 2 x 12 = 24, not 14.
         s.condensed = true;
         s.emphasized = true;
         s.x = 24;
       })},
      {"script keeps the pitch",
       "\x1BS\x01"
       "AB",
       With([](PrintState& s) {
         s.script = Script::kSubscript;
         s.x = 24;
       })},
      {"HT to the next eighth column", "A\t", With([](PrintState& s) { s.x = 96; })},
      {"BS", "AB\b", With([](PrintState& s) { s.x = 12; })},
  };
  // The whole state is compared, so a code that also disturbs some other setting fails here.
  for (const auto& c : cases) EXPECT_EQ(Print(c.stream).state(), c.expected) << c.name;
}

TEST(EscpInterpreter, ParameterAndDataBytesAreNeverPrinted) {
  // Every code's parameters are printable letters here, so a miscount would show up as text.
  const std::string stream = std::string(
                                 "\x1B"
                                 "3A") +
                             "\x1BSA" +
                             "\x1B"
                             "3B" +
                             "\x1B$AB" + "\x1BXABC" + std::string("\x1BK\x03\x00", 4) + "KKK" +
                             std::string("\x1B*\x01\x02\x00", 5) + "**" +
                             std::string("\x1B^\x00\x01\x00", 5) + "^^" +
                             std::string(
                                 "\x1B"
                                 "D\x08\x10\x00",
                                 5) +
                             "\x1B"
                             "CA" +
                             std::string(
                                 "\x1B"
                                 "C\x00"
                                 "A",
                                 4) +
                             "\x1B"
                             "E\x1B"
                             "F" +
                             "ok";
  // A code measured too short would leave letters or graphics bytes in front of "ok", and one
  // measured too long would swallow part of it.
  EXPECT_EQ(PrintedText(Print(stream)), "ok");
}

TEST(EscpInterpreter, ControlBytesPrintNothing) {
  std::string stream;
  // ESC is left out because it would take the byte after it as its code letter.
  for (int byte = 0; byte < 0x20; ++byte)
    if (byte != 0x1B) stream.push_back(static_cast<char>(byte));
  stream += "\x7F";
  EXPECT_TRUE(Print(stream).glyphs().empty());
}

TEST(EscpInterpreter, TextIsCodePage437AndBlanksStrikeNothing) {
  const EscpInterpreter printer = Print(
      "A \x82\xC4\xFF"
      "B");
  EXPECT_EQ(PrintedText(printer),
            "A\x82\xC4"
            "B");
  // The space and 0xFF strike nothing but still advance the head, so B is in the sixth cell, at 5
  // x 12 = 60.
  EXPECT_EQ(printer.glyphs().back().x, 5 * kNormalAdvance);
}

TEST(EscpInterpreter, PowerOnCodeResetsEveryModeButMovesNoPaper) {
  const EscpInterpreter printer = Print(
      "\x1B"
      "3\x0F\x1BS\x01\x0F\x1B"
      "E"
      "AB\r\n"
      "CD\x1B@");
  // Only the position differs from power-on: "CD" has moved the head by 24 and the one line feed
  // by 15.
  PrintState expected;
  expected.x = 2 * kNormalAdvance;
  expected.y = 15;
  EXPECT_EQ(printer.state(), expected);
  // Spacing 15 is set and then reset before the line feed, so the paper must move by the default
  // 36.
  EXPECT_EQ(Print("\x1B"
                  "3\x0F\x1B@\n")
                .state()
                .y,
            kDefaultLineSpacing);
}

TEST(EscpInterpreter, CharactersLandOnExactPrinterUnits) {
  // Column 43 in condensed starts 43 x 7/120 inch from the margin.
  const EscpInterpreter condensed = Print("\x0F" + std::string(43, '.') + "X");
  // Positions are compared as integers: 43 x 7 = 301.
  EXPECT_EQ(condensed.glyphs().back().x, 43 * 7);
  const EscpInterpreter normal = Print(std::string(43, '.') + "X");
  EXPECT_EQ(normal.glyphs().back().x, 43 * 12);
  // A hundred lines at 15/216 inch, with nothing lost to rounding.
  std::string lines =
      "\x1B"
      "3\x0F";
  for (int line = 0; line < 100; ++line) lines += "\r\n";
  // Each CR LF pair feeds the paper once, so 100 lines of 15 make exactly 1500.
  EXPECT_EQ(Print(lines + "X").glyphs().back().y, 1500);
}

TEST(EscpInterpreter, GlyphsCarryTheModeTheyWereStruckIn) {
  const EscpInterpreter printer = Print(
      "\x1BS\x01\x0F"
      "a\x1BT\x12\x1B"
      "Eb\x1B"
      "F\x1BS0c");
  // Stops the test here if a glyph is missing, as the lines below index the list.
  ASSERT_EQ(printer.glyphs().size(), 3u);
  EXPECT_EQ(printer.glyphs()[0], (PlacedGlyph{0, 0, 'a', true, false, Script::kSubscript}));
  // The condensed 'a' moved the head by 7 and the normal-pitch 'b' moves it by 12, which puts 'c'
  // at 19. Glyphs already struck keep their mode when the state changes later.
  EXPECT_EQ(printer.glyphs()[1], (PlacedGlyph{7, 0, 'b', false, true, Script::kNone}));
  EXPECT_EQ(printer.glyphs()[2], (PlacedGlyph{19, 0, 'c', false, false, Script::kSuperscript}));
}

TEST(EscpInterpreter, AFullLineBreaksAndFormFeedGoesToTheNextPage) {
  PaperGeometry paper;
  paper.line_width = 36;  // three normal characters
  paper.page_length = 100;
  paper.top_of_form = 10;
  const EscpInterpreter printer = Print("ABCD\fE", paper);
  ASSERT_EQ(printer.glyphs().size(), 5u);
  EXPECT_EQ(printer.glyphs()[3].x, 0);
  // D does not fit in the 36 units, so it goes to the start of the next line, at 10 + 36 = 46.
  EXPECT_EQ(printer.glyphs()[3].y, 10 + kDefaultLineSpacing);
  EXPECT_EQ(printer.glyphs()[4].x, 0);
  // A form feed goes to the next page's top of form, 100 + 10, not a page length down from the
  // current line at 46.
  EXPECT_EQ(printer.glyphs()[4].y, 110);
  // The head starts at the top of form, so two feeds go from 10 to 110 to 210.
  EXPECT_EQ(Print("\f\f", paper).state().y, 210);
}

TEST(EscpInterpreter, ACodeSplitAcrossFeedsIsFinished) {
  const std::string stream = std::string("\x1BK\x04\x00", 4) + "DATA" +
                             "\x1B"
                             "3\x0F" +
                             "Hi";
  // The cuts run from before the first byte to after the last, so they include an empty feed on
  // either side, a split count and split graphics data.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EscpInterpreter printer;
    printer.Feed(Bytes(stream.substr(0, cut)));
    printer.Feed(Bytes(stream.substr(cut)));
    EXPECT_EQ(PrintedText(printer), "Hi") << "cut at " << cut;
    EXPECT_EQ(printer.state().line_spacing, 15) << "cut at " << cut;
  }
}

TEST(EscpInterpreter, ACodeCutOffAtTheEndPrintsNothing) {
  // The count is 0xFFFF, or 65535 bytes, so "text" is taken as the first four bytes of graphics.
  EXPECT_TRUE(Print(std::string("\x1BK\xFF\xFF", 4) + "text").glyphs().empty());
  EXPECT_TRUE(Print("\x1B").glyphs().empty());
}

}  // namespace
}  // namespace quorvent::sheets
