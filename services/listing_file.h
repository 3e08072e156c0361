#pragma once
// The listing file that the interpreter leaves for the directory and label commands, read back
// item by item into a listing table. The directory commands show each item as it comes; the
// label job and the catalogue's labels take the table as it stands at the end.

#include <functional>

#include "services/files.h"
#include "services/text.h"

namespace quorvent {

/// The file the listing commands redirect the sorted listing into, in the current folder.
inline const Text kListingFile = "TEMP";
/// Entries of a listing table: 0 to 200.
inline constexpr int kListingTableLast = 200;

/// Called with each item of the listing file as it is read.
using ListingItemSeen = std::function<void(const Text& item)>;

/// Opens the listing file `name` as file 1, reads every item into `table` from entry 0 on and
/// closes all files. Items past the table are read and counted but not kept; `seen`, if given,
/// sees every item. Gives the number of items read, at most 32767.
int ReadListingFile(const Text& name, TextTable& table, const ListingItemSeen& seen = {});

/// Where a finished command gives the screen back to the menu. Commands below the menu call
/// RedrawMenu; the menu attaches its panel at set-up. Without one attached it draws nothing.
void AttachMenuRedraw(void (*redraw)());
void RedrawMenu();

}  // namespace quorvent
