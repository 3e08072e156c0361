#pragma once
// One diskette label on the printer: the frame with the write hints, the disk name in bold, two
// comment lines, the summary with today's date, and up to 63 file names in three columns.
//
// The label is made from what it is given: the interactive label job passes its listing and
// answers, and so does the catalogue when it labels many disks in one run, so that both send
// the same bytes through the same printer channel.

#include "services/files.h"
#include "services/text.h"

namespace quorvent {

/// The answers to the label job's questions.
struct LabelAnswers {
  Text disk_name;
  Text comment_line1;
  Text comment_line2;
};

/// What a label prints: the listing as its job read it, the answers and the job's date.
struct LabelJob {
  /// Entries 0 to 200 of the listing file's items; entries past the last item read are empty.
  /// Belongs to the caller and must outlive the job.
  TextTable* listing = nullptr;
  /// Items read into `listing`; the first label lowers it to 67, as the file area never shows
  /// more.
  int listing_count = 0;
  Text summary_line;  ///< entry 2 of the listing
  LabelAnswers answers;
  Text today_date;  ///< MM-DD-YYYY
};

/// The printer width a label is made for.
inline constexpr int kLabelWidth = 45;

/// Sends one label of `job`; expects the printer at column 0 with width 45, and leaves it there.
void PrintLabelSheet(LabelJob& job);

/// The label job after its questions: sets the printer width to 45, sends `count` labels of
/// `job` (none for a count below 1) and hands the bytes to the printer.
void PrintLabelJob(LabelJob& job, int count);

/// Spaces that centre a text of `length` bytes on `centre`: centre - length / 2, halves
/// rounded to the even neighbour; negative when the text is too long to centre.
int CentredSpaces(int length, int centre);

}  // namespace quorvent
