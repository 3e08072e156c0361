#pragma once
// The labels of a labels run, made as the program's label job makes them: each disk's listing
// as "DIR A:\*.*|SORT >TEMP" leaves it, read back item by item, and the answers and date, through
// the same label code and printer channel, so the bytes are those key 1 then key 3 would print.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/disk_record.h"
#include "collection/store.h"
#include "sheets/label_templates.h"

namespace quorvent {
class PrinterDeviceFactory;
}

namespace catalogue {

/// The label-sheet template `name` from `folder` (else the installed templates), as its
/// templates name it; a StoreError says why there is none.
quorvent::sheets::LabelTemplate LabelSheetTemplate(const std::string& name,
                                                   const std::optional<std::string>& folder);

/// The four answers of a disk's label, in UTF-8 as the user gave them.
struct LabelAnswersText {
  std::string name;
  std::string comment1;
  std::string comment2;
  std::string count = "1";
};

/// A disk's label ready to print: the listing as TEMP would hold it, its answers in code page
/// 437 and its count.
struct DiskLabel {
  std::int64_t disk = 0;
  std::string place;      ///< for messages
  std::string name_utf8;  ///< for the records
  std::string listing;    ///< the TEMP bytes
  std::string name, comment1, comment2;
  int count = 1;
};

/// The TEMP bytes key 1 leaves for `disk`: its sorted DIR listing.
std::string TempListing(const DiskRecord& disk);

/// The disk name a label gets without an answer: the volume label, else the image's (or
/// member's) file name without its extension.
std::string DefaultDiskName(const DiskRecord& disk);

/// Checks and converts `answers` for `disk`; the reason when the dialogue would refuse one.
std::optional<std::string> MakeDiskLabel(const DiskRecord& disk, std::int64_t id,
                                         const LabelAnswersText& answers, DiskLabel& label);

/// The TEMP bytes of a label, made as it is printed, so that a run of many disks never holds
/// all their listings; unset, each label's own `listing`.
using ListingOf = std::function<std::string(const DiskLabel&)>;

/// Sends the labels, one job after the other, with `date` (MM-DD-YYYY) through the printer
/// channel to `printer`, and ends the print job. A printer failure is thrown as RaisedError.
void PrintDiskLabels(const std::vector<DiskLabel>& labels, const std::string& date,
                     quorvent::PrinterDeviceFactory& printer, const ListingOf& listing_of = {});

/// How many printer lines longer than with empty answers the answers of `label` make it: a disk
/// name of 43 bytes or more, a first comment of 41 or more, a second of 45 or more fill their
/// lines; 0 for most labels.
int LinesAddedByAnswers(const DiskLabel& label);

/// Where a label is to be printed, for the warning about a longer one.
enum class LabelStock { kSheets, kContinuous, kEither };

/// The warning for `label`, which its answers make `lines` printer lines longer: on a sheet it is
/// drawn smaller; on continuous stock every label printed after it lands lower.
std::string LongerLabelWarning(const DiskLabel& label, int lines, LabelStock stock);

/// Takes the next piece of a label job; false stops the job.
using LabelSink = std::function<bool(std::string_view)>;

/// Hands the bytes PrintDiskLabels would send to `sink` as the printer channel sends them, so
/// that a job of any length is never held whole. False when the sink stopped it.
bool StreamLabelBytes(const std::vector<DiskLabel>& labels, const std::string& date,
                      const LabelSink& sink, const ListingOf& listing_of = {});

/// The bytes PrintDiskLabels would send, kept in memory, for the labels drawn on sheets.
std::string LabelBytes(const std::vector<DiskLabel>& labels, const std::string& date);

}  // namespace catalogue
