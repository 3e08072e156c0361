// The label job's dialogue: the listing file read into the label's table, four questions, then
// the labels.

#include "labels/dialogue.h"

#include <string>

#include "codes/error_numbers.h"
#include "labels/sheet.h"
#include "services/errors.h"
#include "services/line_input.h"
#include "services/listing_file.h"
#include "services/print_list.h"
#include "services/printer.h"
#include "services/screen.h"

namespace quorvent {
namespace {

constexpr int kSummaryEntry = 2;

// The job as the label code takes it, from the dialogue's variables.
LabelJob DialogueJob() {
  // The listing is handed over by address and the rest from the variables as they stand, so a job
  // is built only once the listing is read and the questions are answered.
  return LabelJob{&LabelListing, ListingCount, SummaryLine,
                  LabelAnswers{DiskName, CommentLine1, CommentLine2}, TodayDate};
}

}  // namespace

void PrintLabelSheet() {
  LabelJob job = DialogueJob();
  PrintLabelSheet(job);
  // The count the sheet leaves in the job goes back to the shared variable, where the next job
  // built starts from it.
  ListingCount = job.listing_count;
}

void PrintLabels() {
  TodayDate = SystemDate();
  // Emptied first, so that an entry the file does not fill holds nothing from an earlier listing.
  for (Text& entry : LabelListing.entries) entry = Text();
  {
    static const std::string no_listing = "The label reads the listing that key 1 or 2 leaves in " +
                                          std::string(kListingFile.bytes()) +
                                          " in the current folder: list a drive with 1 or 2 first.";
    // The hint lives only to the end of this block, so it covers the reading of the listing and
    // not the questions or the printing.
    const ReportHint hint(kFileNotFound, no_listing.c_str());
    ListingCount = ReadListingFile(kListingFile, LabelListing);
  }
  EraseScreen();
  SetPrinterWidth(kLabelWidth);
  // Taken after the read, since the entries were emptied above.
  AssignText(SummaryLine, LabelListing[kSummaryEntry]);
  MoveCursor(8, 5);
  PromptForValue("NAME OF THIS DISK = ", {&DiskName});
  ScreenWrite("", kLineEnd);
  PromptForLine("    FIRST LINE FOR COMMENTS = ", CommentLine1);
  ScreenWrite("", kLineEnd);
  PromptForLine("    SECOND LINE FOR COMMENTS = ", CommentLine2);
  ScreenWrite("", kLineEnd);
  PromptForValue("    NUMBER OF LABELS YOU WANT PRINTED = ", {&LabelCount});
  LabelJob job = DialogueJob();
  PrintLabelJob(job, LabelCount);
  // Unlike the single sheet, the count left in the job is dropped here and the shared one goes
  // back to zero.
  ListingCount = 0;
  EraseScreen();
  RedrawMenu();
}

}  // namespace quorvent
