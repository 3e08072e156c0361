// Keys 1 and 2: the interpreter leaves the sorted listing of the drive in TEMP, and every item
// of it is shown on a line of its own beside the menu panel.

#include "directory/read_drive.h"

#include "control/menu.h"
#include "services/files.h"
#include "services/screen.h"

namespace quorvent {
namespace {

const Text ListingCommandA = "DIR A:\\*.*|SORT >TEMP";
const Text ListingCommandB = "DIR B:\\*.*|SORT >TEMP";
const Text kListingFile = "TEMP";
constexpr int kListingFileNumber = 1;
constexpr int kLastEntry = 200;
// Fewer items than this on drive A: nothing but the listing's header lines, a blank diskette.
constexpr int kBlankDiskItems = 5;

int ListingCount = 0;

// Drive A's table, for the whole run.
TextTable& DriveListingA() {
  static TextTable table = CreateTextTable(0, kLastEntry);
  return table;
}

// Reads every item of the listing file into `table` and shows each on its own line. The table
// holds the first 201 items; later ones are shown all the same and kept in a scratch text.
void ShowListing(TextTable& table) {
  Text beyond_table;
  ListingCount = 0;
  while (AtEndOfFile(kListingFileNumber) == 0) {
    Text& entry = ListingCount <= kLastEntry ? table[ListingCount] : beyond_table;
    ReadItem(kListingFileNumber, entry);
    ScreenWrite(entry, kLineEnd);
    if (ListingCount < 32767) ++ListingCount;
  }
}

}  // namespace

void ReadDriveA() {
  RunCommand(ListingCommandA);
  OpenForInput(kListingFile, kListingFileNumber);
  ShowListing(DriveListingA());
  CloseAllFiles();
  if (ListingCount < kBlankDiskItems) {
    ScreenWrite("", kLineEnd);
    ScreenWrite(" DISK BLANK", kNoLineEnd);
  }
  MenuPanel();
}

void ReadDriveB() {
  RunCommand(ListingCommandB);
  TextTable drive_listing = CreateTextTable(0, kLastEntry);
  OpenForInput(kListingFile, kListingFileNumber);
  ShowListing(drive_listing);
  CloseAllFiles();
  MenuPanel();
  DiscardTextTable(drive_listing);
}

}  // namespace quorvent
