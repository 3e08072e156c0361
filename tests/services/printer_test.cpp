/*
 * Checks the byte stream and column count the printer functions produce, against a recording
 * device that can also be told to fail. Text goes through PrinterWrite and PrinterSpaces, which
 * break lines at the set width, and is held until a flush, a wait or a close hands it to the
 * device. The printer's state lives outside the fixture, so each test, and each case inside a
 * table, resets it, attaches a recorder and sets the width before printing. Later tests cover
 * failures, repeated copies, and print jobs that outlast a close.
 */
#include "services/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/screen.h"
#include "support/fake_console.h"
#include "support/recording_printer.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

class PrinterTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ResetPrinterForTest();
    AttachPrinter(printer_);
  }
  void TearDown() override { ResetPrinterForTest(); }

  // Every byte produced so far, as the device has it.
  const std::string& Sent() {
    // Held bytes reach the recorder only after a flush. Tests that read printer_.bytes directly
    // are asking what has been handed over so far.
    FlushPrinter();
    return printer_.bytes;
  }

  test::RecordingPrinter printer_;
};

std::string Times(int count, char byte = 'x') { return std::string(count, byte); }

// An item moves to a new line when the column is above 0 and column plus length exceeds the width.
// At width 45, 44 bytes fit at column 1 (45) but move at column 2 (46). Independently of that, a
// line breaks as soon as its last column is filled.
TEST_F(PrinterTest, LineRules) {
  const std::string nl = "\r\n";
  const struct {
    const char* name;
    std::function<void()> print;
    std::string bytes;
    int column;
  } cases[] = {
      {"fit rule at column 0: a long item is not moved, it breaks where the line fills",
       [] { PrinterWrite(Text(Times(46)), kNoLineEnd); }, Times(45) + nl + "x", 1},
      {"fit rule at column 1: 44 bytes still fit",
       [] {
         PrinterWrite("a", kNoLineEnd);
         PrinterWrite(Text(Times(44)), kNoLineEnd);
       },
       "a" + Times(44) + nl, 0},
      {"fit rule at column 2: 44 bytes start a new line",
       [] {
         PrinterWrite("ab", kNoLineEnd);
         PrinterWrite(Text(Times(44)), kNoLineEnd);
       },
       "ab" + nl + Times(44), 44},
      {"a line filled to 45 breaks at once", [] { PrinterWrite(Text(Times(45)), kNoLineEnd); },
       Times(45) + nl, 0},
      {"a line filled to 45 with a line end gives an empty line",
       [] { PrinterWrite(Text(Times(45)), kLineEnd); }, Times(45) + nl + nl, 0},
      {"three 15-byte cells make one line",
       [] {
         for (int i = 0; i < 3; ++i) PrinterWrite(Text(Times(15)), kNoLineEnd);
       },
       Times(45) + nl, 0},
      {"a two-byte code at column 44 needs two free columns",
       [] {
         PrinterWrite(Text(Times(44)), kNoLineEnd);
         // The item's length is 2, so 44 + 2 exceeds 45 and it moves. Only the F then counts,
         // which leaves column 1.
         PrinterWrite("\033F", kNoLineEnd);
       },
       Times(44) + nl + "\033F", 1},
      {"control bytes at column 44 neither count nor break",
       [] {
         // Each code is an item of length 1, and 44 + 1 still fits. As none of them takes up a
         // column, the line is never filled.
         PrinterWrite(Text(Times(44)), kNoLineEnd);
         for (const char* code : {"\x1b", "\x0e", "\x0f", "\x12", "\n", "\x01"}) {
           PrinterWrite(code, kNoLineEnd);
         }
       },
       Times(44) + "\x1b\x0e\x0f\x12\n\x01", 44},
      {"a CR inside an item goes out as CR LF", [] { PrinterWrite("ab\rcd", kNoLineEnd); },
       "ab\r\ncd", 2},
      {"an LF inside an item goes out alone", [] { PrinterWrite("ab\ncd", kNoLineEnd); }, "ab\ncd",
       4},
      {"BS takes a column back, never below 0", [] { PrinterWrite("\bab\b", kNoLineEnd); },
       "\bab\b", 1},
      {"negative, full-width and over-width space items",
       [] {
         PrinterSpaces(-3);
         // A count is taken modulo the width: 45 gives no spaces and 50 gives 5. A negative count
         // gives none.
         PrinterSpaces(45);
         PrinterSpaces(50);
         PrinterWrite("", kNoLineEnd);
       },
       "     ", 5},
      {"a space item may break inside its run",
       [] {
         PrinterWrite(Text(Times(40)), kNoLineEnd);
         // Spaces are not subject to the fit rule: five fill the line from column 40 and five go
         // to the next.
         PrinterSpaces(10);
       },
       Times(40) + "     " + nl + "     ", 5},
      {"the filler item sends nothing at any column",
       [] {
         PrinterWrite("", kNoLineEnd);
         PrinterWrite(Text(Times(44)), kNoLineEnd);
         PrinterWrite("", kNoLineEnd);
       },
       Times(44), 44},
      {"a column beyond a narrower width starts a new line even for the filler",
       [] {
         SetPrinterWidth(80);
         PrinterWrite(Text(Times(60)), kNoLineEnd);
         // The column stays 60 when the width shrinks, and 60 + 0 exceeds 45, so even an empty
         // item starts a new line.
         SetPrinterWidth(45);
         PrinterWrite("", kNoLineEnd);
       },
       Times(60) + nl, 0},
      {"width 255: no fit rule, no breaks",
       [] {
         SetPrinterWidth(255);
         PrinterWrite("ab", kNoLineEnd);
         // The column goes 2 + 254 = 256 and wraps to 0. The 300 spaces that follow are taken
         // modulo 255, which leaves 45.
         PrinterWrite(Text(Times(254)), kNoLineEnd);
         PrinterSpaces(300);
       },
       // The column is an 8-bit count: 256 wraps to 0.
       "ab" + Times(254) + Times(45, ' '), 45},
  };
  for (const auto& c : cases) {
    ResetPrinterForTest();
    // A fresh recorder for each case, so bytes, counters and failure settings do not carry over.
    // The width is set again because a reset printer has its default of 80.
    printer_ = test::RecordingPrinter{};
    AttachPrinter(printer_);
    SetPrinterWidth(45);
    c.print();
    EXPECT_EQ(Sent(), c.bytes) << c.name;
    EXPECT_EQ(PrinterColumn(), c.column) << c.name;
  }
}

// Long items are taken in runs of printable bytes; a control byte anywhere in them, inside an
// eight-byte word or in the short tail, must act exactly where it stands.
TEST_F(PrinterTest, ControlBytesAtEveryPlaceOfALongItem) {
  for (int at = 0; at < 50; ++at) {
    for (const char control : {'\r', '\x1B'}) {
      ResetPrinterForTest();
      printer_ = test::RecordingPrinter{};
      AttachPrinter(printer_);
      SetPrinterWidth(45);
      // The item starts at column 0, where the fit rule does not apply, so the model below needs
      // only the breaks at column 45.
      PrinterWrite(Text(Times(at, 'a') + control + Times(49 - at, 'b')), kNoLineEnd);
      std::string expected;
      int column = 0;
      for (int i = 0; i < 50; ++i) {
        // The control byte adds nothing to the column. With ESC, 49 letters are counted and the
        // column ends at 4; with CR at place 10, the 39 letters after it leave column 39.
        if (i == at) {
          expected += control == '\r' ? "\r\n" : "\x1B";
          if (control == '\r') column = 0;
          continue;
        }
        expected += i < at ? 'a' : 'b';
        if (++column == 45) {
          expected += "\r\n";
          column = 0;
        }
      }
      EXPECT_EQ(Sent(), expected) << "control " << int(control) << " at " << at;
      EXPECT_EQ(PrinterColumn(), column) << "control " << int(control) << " at " << at;
    }
  }
}

// Once the device is open, an item that stays within its line is copied a word at a time; one
// control byte anywhere in it, or a run past the line's end, must still act byte by byte.
TEST_F(PrinterTest, ItemsWithinALineOnAnOpenDevice) {
  // Lengths up to 46 go one byte past the line's end, so both sides of the limit at 45 are covered
  // with the control byte at each place.
  for (int length = 1; length <= 46; ++length) {
    for (int at = -1; at < length; ++at) {  // -1: no control byte
      for (const char control : {'\r', '\x1B'}) {
        ResetPrinterForTest();
        printer_ = test::RecordingPrinter{};
        AttachPrinter(printer_);
        SetPrinterWidth(45);
        PrinterWrite("", kLineEnd);  // opens the device
        std::string item = Times(length, 'a');
        if (at >= 0) item[at] = control;
        PrinterWrite(Text(item), kNoLineEnd);
        std::string expected = "\r\n";
        int column = 0;
        for (const char byte : item) {
          expected += byte == '\r' ? std::string("\r\n") : std::string(1, byte);
          if (byte == '\r') column = 0;
          // Only letters are counted; ESC passes through without taking a column.
          if (byte == 'a' && ++column == 45) {
            expected += "\r\n";
            column = 0;
          }
        }
        const std::string where = "length " + std::to_string(length) + " control " +
                                  std::to_string(int(control)) + " at " + std::to_string(at);
        EXPECT_EQ(Sent(), expected) << where;
        EXPECT_EQ(PrinterColumn(), column) << where;
      }
    }
  }
}

TEST_F(PrinterTest, FitRuleAndFilledLinesOnAnOpenDevice) {
  SetPrinterWidth(45);
  PrinterWrite("ab", kNoLineEnd);
  PrinterWrite(Text(Times(43)), kNoLineEnd);  // fills the line exactly
  EXPECT_EQ(PrinterColumn(), 0);
  PrinterWrite("ab", kNoLineEnd);
  // 2 + 44 exceeds 45, so the item moves first, then ends its line at column 44.
  PrinterWrite(Text(Times(44)), kLineEnd);  // moves, then ends its line
  PrinterWrite("", kNoLineEnd);
  PrinterWrite(Text(Times(45)), kLineEnd);  // fills its line, then an empty one
  EXPECT_EQ(Sent(), "ab" + Times(43) + "\r\nab\r\n" + Times(44) + "\r\n" + Times(45) + "\r\n\r\n");
  EXPECT_EQ(PrinterColumn(), 0);
}

TEST_F(PrinterTest, WidthIsCheckedAndOpensNothing) {
  EXPECT_EQ(PrinterWidth(), 80);
  PrinterWrite("ab", kNoLineEnd);
  PrinterClose();
  // The accepted widths are 1 to 255; 0 and 256 lie just outside. A refused width raises error 5.
  for (int bad : {0, 256, -1, 32767}) {
    EXPECT_EQ(ErrorFrom([&] { SetPrinterWidth(bad); }), 5) << bad;
  }
  SetPrinterWidth(45);
  EXPECT_EQ(PrinterWidth(), 45);
  EXPECT_EQ(PrinterColumn(), 2);
  // The device was closed before the width calls, so a count of 1 shows that none of them opened
  // it again.
  EXPECT_EQ(printer_.opens, 1);
}

TEST_F(PrinterTest, ColumnSurvivesCloseAndTheStreamContinues) {
  SetPrinterWidth(45);
  PrinterWrite("ab", kNoLineEnd);
  PrinterClose();
  EXPECT_EQ(printer_.closes, 1);
  EXPECT_EQ(PrinterColumn(), 2);
  PrinterWrite(Text(Times(44)), kNoLineEnd);  // at column 2 it must move
  PrinterClose();
  EXPECT_EQ(printer_.bytes, "ab\r\n" + Times(44));
  EXPECT_EQ(printer_.opens, 2);
  PrinterClose();  // closed already: nothing happens
  EXPECT_EQ(printer_.closes, 2);
}

TEST_F(PrinterTest, BytesWaitForTheEndOfTheStatementThenGoInBlocks) {
  PrinterWrite("ab", kNoLineEnd);
  EXPECT_EQ(printer_.bytes, "");
  BeforeWait();  // every wait hands the statement so far over
  EXPECT_EQ(printer_.bytes, "ab");

  SetPrinterWidth(45);
  PrinterWrite("", kLineEnd);
  for (int i = 0; i < 20000; ++i) PrinterWrite(Text(Times(15)), kNoLineEnd);
  FlushPrinter();
  // The parts are "ab", its CR LF, 300000 bytes of cells, and a CR LF after every third cell:
  // 20000 / 3 is 6666, so 13332 bytes. The last two cells do not fill their line. The total is
  // 313336.
  EXPECT_EQ(printer_.bytes.size(), 2u + 2 + 20000 * 15 + 20000 / 3 * 2);
  EXPECT_LT(printer_.writes, 50) << "bytes must go in blocks";
}

TEST_F(PrinterTest, MissingPrinterFailsAtTheFirstByte) {
  printer_.open_error = ENOENT;
  SetPrinterWidth(45);
  // At column 0 an empty item and 45 spaces both come to no bytes, so a missing printer goes
  // unnoticed until the "a".
  PrinterWrite("", kNoLineEnd);
  PrinterSpaces(45);
  EXPECT_EQ(printer_.opens, 0);
  EXPECT_EQ(ErrorFrom([] { PrinterWrite("a", kNoLineEnd); }), 68);
  EXPECT_EQ(PrinterColumn(), 0);
  EXPECT_EQ(printer_.opens, 1);
  printer_.open_error.reset();
  PrinterWrite("a", kNoLineEnd);  // the next byte tries again
  EXPECT_EQ(Sent(), "a");
}

TEST_F(PrinterTest, FailureAtByteNLeavesExactlyNBytes) {
  const struct {
    DeviceReport report;
    int expected;
  } cases[] = {
      {{.error = ENOSPC}, 27},     {{.error = EIO, .lp_status = 0x90}, 25},
      {{.no_progress = true}, 24}, {{.error = EPIPE}, 68},
      {{.error = EINVAL}, 57},
  };
  for (const auto& c : cases) {
    ResetPrinterForTest();
    printer_ = test::RecordingPrinter{};
    AttachPrinter(printer_);
    printer_.fail_at = 10000;
    printer_.fail_report = c.report;
    SetPrinterWidth(45);
    int error = 0;
    // Bytes are handed over in blocks, so the error comes from a later call than the one that
    // wrote the failing byte. 6000 cells are 90000 bytes, far past byte 10000.
    for (int i = 0; i < 6000 && error == 0; ++i) {
      error = ErrorFrom([] { PrinterWrite("abcdefghijklmno", kNoLineEnd); });
    }
    EXPECT_EQ(error, c.expected);
    // Lines of 47 bytes (45 and CR LF): byte 10000 is the 37th of its line.
    EXPECT_EQ(printer_.bytes.size(), 10000u);
    // 10000 is 212 lines of 47 bytes plus 36, so the failing byte, number 10000 counted from 0, is
    // the 37th of its line and is itself counted.
    EXPECT_EQ(PrinterColumn(), 37) << "counted up to the failing byte";
    // The device would accept bytes again from here, so an unchanged size shows that what was
    // still held has been dropped.
    printer_.fail_at.reset();
    FlushPrinter();
    PrinterClose();
    EXPECT_EQ(printer_.bytes.size(), 10000u) << "nothing after the failing byte";
  }
}

// What the device got from `copies` copies of `compose` at width 45, failing at byte `fail_at`
// if given: through PrinterCopies, or composing each copy in turn.
struct CopiesResult {
  std::string bytes;
  int column = 0;
  int error = 0;
  int composed = 0;
  bool operator==(const CopiesResult&) const = default;
};

// Found by the test library when a comparison fails; it gives sizes, because the byte strings can
// run to millions of characters.
void PrintTo(const CopiesResult& result, std::ostream* out) {
  *out << result.bytes.size() << " bytes, column " << result.column << ", error " << result.error
       << ", " << result.composed << " composed";
}

TEST_F(PrinterTest, CopiesAreTheBytesOfComposingEveryCopy) {
  int calls = 0;
  const auto label = [] {
    PrinterWrite("|  NAME", kLineEnd);
    for (int i = 0; i < 7; ++i) PrinterWrite(Text(Times(15, 'f')), kNoLineEnd);
    PrinterSpaces(3);
    PrinterWrite("", kNoLineEnd);
    PrinterWrite("end", kLineEnd);
  };
  const struct {
    const char* what;
    std::function<void()> compose;
    // Repeating needs two copies in a row that are alike. A label is composed twice; when only the
    // first copy differs, the third confirms the second, so three are composed. A copy ending
    // inside a line leaves the next one at another column and is never repeated.
    bool repeated;  // later copies are not composed again
    int composed;   // copies composed when they are
  } cases[] = {
      {"a label", label, true, 2},
      {"a copy that ends inside a line", [] { PrinterWrite("abcdefg", kNoLineEnd); }, false, 0},
      {"a first copy unlike the next",
       [&] { PrinterWrite(calls == 1 ? "first" : "next", kLineEnd); }, true, 3},
      {"copies that cross the blocks handed over",
       [] {
         // Each 15000-byte item has 333 breaks and a line end, 15668 bytes in all, so a copy is
         // 47004 bytes and is still repeated. The four 32767-byte items further down make 136900
         // bytes, which is too much.
         for (int i = 0; i < 3; ++i) PrinterWrite(Text(Times(15000)), kLineEnd);
       },
       true, 2},
      {"a copy larger than a repeat may be",
       [] {
         for (int i = 0; i < 4; ++i) PrinterWrite(Text(Times(32767)), kLineEnd);
       },
       false, 0},
  };
  const auto run = [&](const std::function<void()>& compose, int copies, bool through_copies,
                       std::optional<std::size_t> fail_at) {
    ResetPrinterForTest();
    printer_ = test::RecordingPrinter{};
    AttachPrinter(printer_);
    printer_.fail_at = fail_at;
    printer_.fail_report = {.error = ENOSPC};
    SetPrinterWidth(45);
    calls = 0;
    const auto counted = [&] {
      // Counted before composing, so that `calls` is 1 during the first copy, which the
      // "first"/"next" case relies on.
      ++calls;
      compose();
    };
    CopiesResult result;
    result.error = ErrorFrom([&] {
      if (through_copies) {
        PrinterCopies(copies, counted);
      } else {
        for (int copy = 0; copy < copies; ++copy) counted();
      }
      // Flushed inside ErrorFrom, since a failure in the last block shows only when that block is
      // handed over.
      FlushPrinter();
    });
    result.bytes = printer_.bytes;
    result.column = PrinterColumn();
    result.composed = calls;
    return result;
  };
  for (const auto& c : cases) {
    for (const int copies : {0, 1, 2, 3, 300}) {
      // With 47004-byte copies, byte 100001 falls in the third, which is repeated and not
      // composed; the column and error must still match those of composing it.
      for (const std::optional<std::size_t> fail_at : {std::optional<std::size_t>(), {100001}}) {
        CopiesResult expected = run(c.compose, copies, false, fail_at);
        const CopiesResult got = run(c.compose, copies, true, fail_at);
        // A failed job stops where the device fails, however many copies were composed by then.
        if (c.repeated) expected.composed = got.error ? got.composed : std::min(copies, c.composed);
        EXPECT_EQ(got, expected) << c.what << ", " << copies << " copies";
      }
    }
  }
}

TEST_F(PrinterTest, FailedCloseIsReportedAndTheDeviceIsGone) {
  PrinterWrite("ab", kNoLineEnd);
  printer_.close_report = DeviceReport{.command_failed = true};
  // The bytes were delivered, but the command's failure comes out of the close as error 68. The
  // device counts as closed all the same, so the next write opens it a second time.
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 68);
  EXPECT_EQ(printer_.bytes, "ab");
  printer_.close_report.reset();
  PrinterWrite("c", kNoLineEnd);
  EXPECT_EQ(printer_.opens, 2);

  // "c" is still held, so failing at the current size makes it the first byte refused, and the
  // close that hands it over reports 27.
  printer_.fail_at = printer_.bytes.size();
  printer_.fail_report = {.error = ENOSPC};
  EXPECT_EQ(ErrorFrom([] { PrinterClose(); }), 27);
  EXPECT_EQ(printer_.closes, 2) << "a failing last block still closes the device";
}

// A print system gets one job from the first byte to the menu's key wait: the files' close does
// not cut it, a wait elsewhere (a question) does not end it, and the column goes on.
TEST_F(PrinterTest, PrintJobEndsAtTheMenusKeyWaitOnly) {
  // With a device that makes jobs, PrinterClose and BeforeWait leave the job open, so both writes
  // land in one job; ReadKey ends it. The column runs on to 9, the length of "label one".
  printer_.makes_jobs = true;
  SetPrinterWidth(45);
  PrinterWrite("label", kNoLineEnd);
  PrinterClose();
  PrinterWrite(" one", kNoLineEnd);
  BeforeWait();
  EXPECT_EQ(printer_.opens, 1);
  EXPECT_TRUE(printer_.jobs.empty());
  // One key for each of the two ReadKey calls below.
  keyboard_.Type("43");
  ReadKey();
  EXPECT_EQ(printer_.jobs, std::vector<std::string>{"label one"});
  EXPECT_EQ(PrinterColumn(), 9);
  ReadKey();  // nothing printed since: no empty job
  PrinterWrite("", kLineEnd);
  EndPrintJob();
  EXPECT_EQ(printer_.jobs, (std::vector<std::string>{"label one", "\r\n"}));
  EXPECT_EQ(printer_.opens, 2);
}

TEST_F(PrinterTest, AbandonedJobIsNeitherClosedNorHandedItsLastBytes) {
  printer_.makes_jobs = true;
  PrinterWrite("half", kNoLineEnd);
  FlushPrinter();
  // "half" has already been flushed to the device; these bytes are still held, and abandoning the
  // job must drop them.
  PrinterWrite(" a label", kNoLineEnd);
  AbandonPrintJob();
  EXPECT_EQ(printer_.abandons, 1);
  EXPECT_EQ(printer_.closes, 0);
  EXPECT_EQ(printer_.bytes, "half");
  AbandonPrintJob();
  EXPECT_EQ(printer_.abandons, 1) << "no job open";
  PrinterWrite("x", kNoLineEnd);
  // The open device now counts as one without jobs, so abandoning has to leave it alone and the
  // count stays at 1.
  printer_.makes_jobs = false;
  AbandonPrintJob();
  EXPECT_EQ(printer_.abandons, 1) << "a device without jobs is left to the files' close";
}

}  // namespace
}  // namespace quorvent
