#include "catalogue/labels/label_printing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/arguments.h"
#include "catalogue/labels/label_cells.h"
#include "catalogue/labels/label_choice.h"
#include "catalogue/labels/label_job.h"
#include "catalogue/labels/label_records.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/errors.h"
#include "services/outside_text.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"
#include "sheets/partial_files.h"

namespace catalogue {
namespace {

// A printer failure in the program's words: its number and message, then where the bytes were
// going and what the print system said.
std::string PrinterFailure(const quorvent::RaisedError& error) {
  std::string text = "printer: " + std::string(quorvent::ErrorMessage(error.number)) + " (error " +
                     std::to_string(error.number) + ")";
  std::string note = quorvent::PrinterFailureNote();
  while (!note.empty() && note.back() == '\n') note.pop_back();
  if (!note.empty()) text += "\n" + note;
  return text;
}

// Whether --printer names a plain file (or one to be made): a spool file, which a job is added
// to. Devices, pipes, links, print commands and queues keep their own ways.
bool IsSpoolFile(const std::string& destination) {
  if (destination.starts_with('|') || destination.starts_with("cups:") ||
      destination.starts_with("/dev/"))
    return false;
  struct stat info;
  if (lstat(destination.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

bool WritableFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// Sends the labels to `destination`: standard output for "-"; a spool file gets the job added
// to a copy of it beside it, renamed onto it once the job is complete, so that a job that fails
// or is ended by a signal leaves the file as it was.
void SendLabels(const std::string& destination, const std::vector<DiskLabel>& labels,
                const LabelDate& date, const ListingOf& listing_of) {
  std::string target = destination, origin = "--printer";
  std::optional<std::string> partial;
  if (destination == "-") {
    if (isatty(STDOUT_FILENO))
      throw UsageError("--printer -: standard output is a terminal; send it to a file or a pipe");
    target = "/dev/stdout";
    origin = "--printer -";
  } else if (IsSpoolFile(destination) && !WritableFolderOf(destination)) {
    // A spool file in a folder this user may not add to can only be added to in place.
    std::fprintf(stderr,
                 "quorvent-catalogue: %s is in a folder that cannot be written: the job is added "
                 "to it as it is sent\n",
                 quorvent::TerminalText(destination).c_str());
  } else if (IsSpoolFile(destination)) {
    std::string error;
    partial = quorvent::sheets::StartReplacing(destination, error);
    if (!partial) throw StoreError(error);
    target = *partial;
    origin = "--printer " + destination;
  }
  const auto factory =
      quorvent::MakeLinuxPrinterFactory(target, quorvent::kPrinterNoProgressLimit, origin);
  try {
    PrintDiskLabels(labels, date.printed, *factory, listing_of);
  } catch (const quorvent::RaisedError& error) {
    if (partial) quorvent::sheets::RemovePartial(*partial);
    throw StoreError(PrinterFailure(error));
  }
  if (!partial) return;
  if (auto failed = quorvent::sheets::CompletePartial(*partial, destination))
    throw StoreError("cannot write " + destination + ": " + *failed);
}

}  // namespace

void PrintOnPrinter(Store& store, const std::string& destination,
                    const std::vector<DiskLabel>& labels, const LabelDate& date, bool dry_run) {
  SendLabels(destination, labels, date, ListingsOf(store));
  if (dry_run) return;
  std::vector<PlacedLabel> placed;
  for (const DiskLabel& label : labels) {
    for (int copy = 0; copy < label.count; ++copy)
      placed.push_back({label.disk, label.name_utf8, std::nullopt});
  }
  Transaction transaction(store.db());
  RecordLabels(store, "", date.recorded, placed);
  transaction.Commit();
}

}  // namespace catalogue
