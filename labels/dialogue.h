#pragma once
// Key 3: the label job. Reads the listing file, asks for the label's texts and the number of
// labels, and prints them.

#include <vector>

#include "labels/sheet.h"
#include "services/files.h"
#include "services/listing_file.h"
#include "services/text.h"

namespace quorvent {

/// Entries of the label job's listing: 0 to 200.
inline constexpr int kLabelListingLast = kListingTableLast;

// The label job's program-wide state; every job sets each of them before it uses it.
inline Text TodayDate;
inline TextTable LabelListing{0, std::vector<Text>(kLabelListingLast + 1)};
inline int ListingCount = 0;  ///< items read into LabelListing in this job; 0 between jobs
inline Text SummaryLine;
inline Text DiskName;
inline Text CommentLine1;
inline Text CommentLine2;
inline int LabelCount = 0;

void PrintLabels();

/// One label of the job held in the variables above; lowers ListingCount to 67 as the label
/// does.
void PrintLabelSheet();

}  // namespace quorvent
