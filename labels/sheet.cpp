// The label's byte stream. Most line breaks come from the printer channel's width of 45 and
// its fit rule, not from line ends: three 15-byte cells fill a printer line exactly.

#include "labels/sheet.h"

#include "labels/printer_codes.h"
#include "services/files.h"
#include "services/print_list.h"
#include "services/printer.h"

namespace quorvent {
namespace {

// Fixed texts of the label.
const Text kFrameRule = "--------------------------------------------";
const Text kFrameText1 = "|  TORMIQUELVARNDASPH       WRITE ENABLE   |";
const Text kFrameText2 = "|  BY          <TAB POSITION>              |";
const Text kFrameText3 = "|  MURDOSTA                 WRITE PROTECT  |";
const Text kBar = "|";
const Text kBlankCell = "               ";
// The empty filler item after a space item, and an empty line.
const Text kNothing;

// Layout.
constexpr int kFrameInterior = 42;
constexpr int kNameCentre = 13;
constexpr int kCommentCentre = 22;
constexpr int kSummaryHeadLength = 10;
constexpr int kSummaryTailStart = 14;
constexpr int kSummaryTailLength = 32;
constexpr int kSummaryGap = 2;
constexpr int kFirstFileEntry = 5;
// Blank cells stop here: entries 5 to 66 make 62 cells, 20 full lines of three and two cells of a
// 21st. A listing that reaches entry 67 fills that last line as well, so the file area takes 21
// lines either way.
constexpr int kLastCellPosition = 66;
constexpr int kListingCountCap = 67;
constexpr int kCellWidth = 15;
constexpr int kLinesAfterFrame = 4;
constexpr int kLinesAfterLabel = 5;

void EmptyLines(int count) {
  for (int i = 0; i < count; ++i) PrinterWrite(kNothing, kLineEnd);
}

// The two bars and the 42 spaces make 44 columns, as wide as the frame rule and one less than the
// printer width.
void FrameSide() {
  PrinterWrite(kBar, kNoLineEnd);
  PrinterSpaces(kFrameInterior);
  PrinterWrite(kNothing, kNoLineEnd);
  PrinterWrite(kBar, kLineEnd);
}

void Centred(const Text& text, int centre, LineEnd line_end) {
  PrinterSpaces(CentredSpaces(TextLength(text), centre));
  PrinterWrite(kNothing, kNoLineEnd);
  PrinterWrite(text, line_end);
}

}  // namespace

int CentredSpaces(int length, int centre) {
  const int twice = 2 * centre - length;
  if (twice % 2 == 0) return twice / 2;
  // `twice` is odd here, so taking 1 off makes the halving exact for negative values too. The true
  // half lies between `below` and `below + 1`, and the even one is taken: length 5 on centre 13
  // gives 10.5 and so 10, length 7 gives 9.5 and also 10.
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void PrintLabelSheet(LabelJob& job) {
  const LabelAnswers& answers = job.answers;
  PrinterWrite(kLineSpacingFrame, kNoLineEnd);
  PrinterWrite(kSubscriptCondensed, kNoLineEnd);
  PrinterWrite(kFrameRule, kLineEnd);
  PrinterWrite(kFrameText1, kLineEnd);
  FrameSide();
  PrinterWrite(kFrameText2, kLineEnd);
  FrameSide();
  PrinterWrite(kFrameText3, kLineEnd);
  PrinterWrite(kFrameRule, kLineEnd);
  EmptyLines(kLinesAfterFrame);

  // The frame left subscript and condensed type on, so both are cancelled before the name. The
  // name is sent without a line end so that bold is off again before its line ends.
  PrinterWrite(kCancelScript, kNoLineEnd);
  PrinterWrite(kCancelCondensed, kNoLineEnd);
  PrinterWrite(kEmphasized, kNoLineEnd);
  Centred(answers.disk_name, kNameCentre, kNoLineEnd);
  PrinterWrite(kCancelEmphasized, kLineEnd);

  PrinterWrite(kLineSpacingText, kNoLineEnd);
  PrinterWrite(kSubscriptCondensed, kNoLineEnd);
  Centred(answers.comment_line1, kCommentCentre, kLineEnd);
  Centred(answers.comment_line2, kCommentCentre, kLineEnd);

  PrinterWrite(Concat(" ", LeftPart(job.summary_line, kSummaryHeadLength)), kNoLineEnd);
  PrinterSpaces(kSummaryGap);
  PrinterWrite(kNothing, kNoLineEnd);
  PrinterWrite(job.today_date, kNoLineEnd);
  PrinterSpaces(kSummaryGap);
  PrinterWrite(kNothing, kNoLineEnd);
  PrinterWrite(MidPart(job.summary_line, kSummaryTailStart, kSummaryTailLength), kLineEnd);
  PrinterWrite(kFrameRule, kLineEnd);

  if (job.listing_count > kListingCountCap) job.listing_count = kListingCountCap;
  int position = kFirstFileEntry;
  // Below a count of 5 the listing pointer is not followed and the whole area is blank cells; from
  // 5 up it must be set.
  if (job.listing_count >= kFirstFileEntry) {
    TextTable& listing = *job.listing;
    for (int entry = kFirstFileEntry; entry <= job.listing_count; ++entry) {
      PrinterWrite(LeftPart(listing[entry], kCellWidth), kNoLineEnd);
    }
    position = job.listing_count + 1;
  }
  // Goes on after the last entry printed: a count of 10 prints entries 5 to 10 and then 56 blank
  // cells, while a count of 67 starts at 68 and adds none.
  for (; position <= kLastCellPosition; ++position) PrinterWrite(kBlankCell, kNoLineEnd);
  PrinterWrite(kFrameRule, kLineEnd);
  EmptyLines(kLinesAfterLabel);
}

void PrintLabelJob(LabelJob& job, int count) {
  SetPrinterWidth(kLabelWidth);
  // The sheet does not set the width itself, so that comes first. The job is held by reference, so
  // a count lowered by one copy stays lowered for the next.
  PrinterCopies(count, [&] { PrintLabelSheet(job); });
  FlushPrinter();
}

}  // namespace quorvent
