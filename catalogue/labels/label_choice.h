#pragma once
// What a labels run chose: the date on its labels, the disks (named, found, tagged, kept at a
// place, not yet labelled, or every one), the rows of an answers file for them, and each
// disk's label, checked before anything prints.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/labels/answers_file.h"
#include "catalogue/labels/label_job.h"
#include "collection/store.h"

namespace catalogue {

/// The date printed on the labels: YYYY-MM-DD given, else today; as the label prints it
/// (MM-DD-YYYY) and as the records keep it.
struct LabelDate {
  std::string printed;
  std::string recorded;
};

/// The date of --date (`given`: YYYY-MM-DD from 1980), else today's. Throws UsageError for a
/// date that is no day of the calendar.
LabelDate DateOf(const std::optional<std::string>& given);

/// What the command line chose: disks named, a search, the disks without a label, or every disk.
struct Selection {
  std::optional<std::string> reprint, find, tag, location;
  bool not_labelled = false;
  std::vector<std::string> named;
};

/// Takes the choice of disks from the command line. Throws UsageError for --reprint with
/// another choice.
Selection TakeSelection(Arguments& arguments);

/// Each label's listing, made from its disk's record as it is printed.
ListingOf ListingsOf(Store& store);

/// One label job of the run: a disk, and the row of the answers file that asks for it, if one
/// does.
struct LabelRequest {
  DiskSummary disk;
  const AnswerRow* row = nullptr;
};

/// Every refusal of the answers file at once, each with its place, before anything is printed:
/// a disk the catalogue does not know (or names ambiguously), an answer the dialogue would not
/// take, a count it would not take.
std::vector<DiskSummary> CheckAnswerRows(Store& store, const std::vector<AnswerRow>& rows,
                                         const std::string& file);

/// The jobs of the run. Without another choice, each row of the answers file is a job, in the
/// file's order; with one, each disk chosen is labelled with its rows (or its note), and a row
/// for a disk not chosen is told, not silently dropped.
std::vector<LabelRequest> ChooseJobs(Store& store, const Selection& selection,
                                     const std::vector<AnswerRow>& rows,
                                     const std::vector<DiskSummary>& row_disks);

/// The labels of `disks`, every answer checked before anything prints; a disk refused is told
/// with the reason and counted in `refused`.
std::vector<DiskLabel> CheckedLabels(Store& store, const std::vector<LabelRequest>& jobs,
                                     LabelStock stock, int& refused);

}  // namespace catalogue
