// The label job's dialogue: the listing file read into the label's table, four questions, then
// the labels.

#include "labels/dialogue.h"

#include "control/menu.h"
#include "labels/sheet.h"
#include "services/errors.h"
#include "services/line_input.h"
#include "services/printer.h"
#include "services/screen.h"

namespace quorvent {
namespace {

const Text kListingFile = "TEMP";
constexpr int kkListingFileNumber = 1;
constexpr int kLabelWidth = 45;
constexpr int kSummaryEntry = 2;
constexpr int kLargestCount = 32767;

// Reads every item of the listing file. The table keeps the first 201; a label never prints an
// item past the 68th, so later ones are read into a scratch text and only counted.
void ReadLabelListing() {
  Text beyond_table;
  while (AtEndOfFile(kkListingFileNumber) == 0) {
    Text& entry = ListingCount <= kLabelListingLast ? LabelListing[ListingCount] : beyond_table;
    ReadItem(kkListingFileNumber, entry);
    if (ListingCount < kLargestCount) ++ListingCount;
  }
}

}  // namespace

void PrintLabels() {
  TodayDate = SystemDate();
  for (Text& entry : LabelListing.entries) entry = Text();
  ListingCount = 0;
  {
    const ReportHint hint(kFileNotFound,
                          "The label reads the listing that key 1 or 2 leaves in TEMP in the "
                          "current folder: list a drive with 1 or 2 first.");
    OpenForInput(kListingFile, kkListingFileNumber);
  }
  ReadLabelListing();
  CloseAllFiles();
  EraseScreen();
  SetPrinterWidth(kLabelWidth);
  AssignText(SummaryLine, LabelListing[kSummaryEntry]);
  MoveCursor(8, 5);
  PromptForValue("NAME OF THIS DISK = ", {&DiskName});
  ScreenWrite("", kLineEnd);
  PromptForLine("    FIRST LINE FOR COMMENTS = ", CommentLine1);
  ScreenWrite("", kLineEnd);
  PromptForLine("    SECOND LINE FOR COMMENTS = ", CommentLine2);
  ScreenWrite("", kLineEnd);
  PromptForValue("    NUMBER OF LABELS YOU WANT PRINTED = ", {&LabelCount});
  const int count = LabelCount;
  for (int label = 1; label <= count; ++label) PrintLabelSheet();
  FlushPrinter();
  ListingCount = 0;
  ClearScreen();
}

}  // namespace quorvent
