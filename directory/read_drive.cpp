// Keys 1 and 2: the interpreter leaves the sorted listing of the drive in TEMP, and every item
// of it is shown on a line of its own beside the menu panel.

#include "directory/read_drive.h"

#include "services/files.h"
#include "services/listing_file.h"
#include "services/print_list.h"
#include "services/screen.h"
#include "services/text.h"

namespace quorvent {
namespace {

const Text ListingCommandA = "DIR A:\\*.*|SORT >TEMP";
const Text ListingCommandB = "DIR B:\\*.*|SORT >TEMP";
// Fewer items than this on drive A: nothing but the listing's header lines, a blank diskette.
constexpr int kBlankDiskItems = 5;

// Drive A's table, for the whole run.
TextTable& DriveListingA() {
  static TextTable table = CreateTextTable(0, kListingTableLast);
  return table;
}

// Every item of the listing file on its own line.
int ShowListing(TextTable& table) {
  return ReadListingFile(kListingFile, table,
                         [](const Text& item) { ScreenWrite(item, kLineEnd); });
}

}  // namespace

void ReadDriveA() {
  RunCommand(ListingCommandA);
  if (ShowListing(DriveListingA()) < kBlankDiskItems) {
    ScreenWrite("", kLineEnd);
    ScreenWrite(" DISK BLANK", kNoLineEnd);
  }
  RedrawMenu();
}

void ReadDriveB() {
  RunCommand(ListingCommandB);
  TextTable drive_listing = CreateTextTable(0, kListingTableLast);
  ShowListing(drive_listing);
  RedrawMenu();
  DiscardTextTable(drive_listing);
}

}  // namespace quorvent
