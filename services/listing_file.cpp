#include "services/listing_file.h"

#include <algorithm>
#include <vector>

#include "services/files.h"
#include "services/integer.h"

namespace quorvent {
namespace {

constexpr int kListingFileNumber = 1;

void (*attached_redraw)() = nullptr;

}  // namespace

int ReadListingFile(const Text& name, TextTable& table, const ListingItemSeen& seen) {
  OpenForInput(name, kListingFileNumber);
  // A label never prints an item past the 68th and the screen scrolls past the rest, so items
  // beyond the table go into a scratch text, or when nobody sees them are only counted.
  Text beyond_table;
  const int last = table.lower + static_cast<int>(table.entries.size()) - 1;
  long long count = 0;
  while ((seen || count <= last) && AtEndOfFile(kListingFileNumber) == 0) {
    Text& entry = count <= last ? table[static_cast<int>(count)] : beyond_table;
    ReadItem(kListingFileNumber, entry);
    if (seen) seen(entry);
    ++count;
  }
  if (!seen) count += SkipItems(kListingFileNumber);
  CloseAllFiles();
  // The count is an integer of the program.
  return static_cast<int>(std::min<long long>(count, kLargestInteger));
}

void AttachMenuRedraw(void (*redraw)()) { attached_redraw = redraw; }

void RedrawMenu() {
  if (attached_redraw) attached_redraw();
}

}  // namespace quorvent
