#include "services/listing_file.h"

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
  // beyond the table go into a scratch text and are only counted.
  Text beyond_table;
  const int last = table.lower + static_cast<int>(table.entries.size()) - 1;
  int count = 0;
  while (AtEndOfFile(kListingFileNumber) == 0) {
    Text& entry = count <= last ? table[count] : beyond_table;
    ReadItem(kListingFileNumber, entry);
    if (seen) seen(entry);
    if (count < kLargestInteger) ++count;  // the count is an integer of the program
  }
  CloseAllFiles();
  return count;
}

void AttachMenuRedraw(void (*redraw)()) { attached_redraw = redraw; }

void RedrawMenu() {
  if (attached_redraw) attached_redraw();
}

}  // namespace quorvent
