/*
 * Makes the printer bytes of disk labels by driving the program's own label code and printer
 * channel. MakeDiskLabel checks the answers and fills a DiskLabel; PrintDiskLabels puts each
 * listing into a file in memory, reads it back into a table and prints a job from it.
 * StreamLabelBytes takes the same path with a sink in place of a printer, LabelBytes gathers that
 * stream in a string, and LinesAddedByAnswers compares two such strings. The channel is attached
 * and closed without a handle, so one run has to end before the next begins.
 */
#include "catalogue/labels/label_job.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "catalogue/labels/answers.h"
#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/dos_sort.h"
#include "labels/sheet.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "services/errors.h"
#include "services/files.h"
#include "services/listing_file.h"
#include "services/platform/printer_device.h"
#include "services/printer.h"
#include "services/text.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"

namespace catalogue {

namespace {

// Index in the listing table of the item that PrintDiskLabels hands to the label job as its
// summary line.
constexpr int kSummaryEntry = 2;

// The listing file of one label, held in memory: a file without a name, which the files service
// opens as it opens TEMP and which goes with the process however it ends, leaving nothing on the
// disk.
class ListingFile {
 public:
  explicit ListingFile(const std::string& bytes) : fd_(memfd_create("TEMP", MFD_CLOEXEC)) {
    if (!fd_.valid() || !process::WriteAll(fd_.get(), bytes))
      throw StoreError("cannot hold a listing: " + std::string(std::strerror(errno)));
  }

  /// The name the files service opens it by.
  std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

 private:
  // Opening the /proc name gives a fresh file position, so reading starts at the first byte
  // although writing left this descriptor at the end. The object must live until the reading is
  // done, since the name leads to the file only while the descriptor is open.
  process::OwnedFd fd_;
};

// The printer destination of StreamLabelBytes: each piece of the job goes to the sink as the
// printer channel sends it; a sink that gives false is a printer that failed.
class StreamDevice : public quorvent::PrinterDevice {
 public:
  explicit StreamDevice(const LabelSink& sink) : sink_(sink) {}
  quorvent::WriteResult Write(std::span<const std::byte> bytes) override {
    // On false the result reports no bytes written and EIO, which is how a sink that stops looks
    // like a failed device to the channel.
    if (!sink_({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
      return {0, false, {.error = EIO}};
    return {bytes.size(), true, {}};
  }
  void Close() override {}

 private:
  // Only a reference: the sink belongs to the caller of StreamLabelBytes and must outlive the
  // device.
  const LabelSink& sink_;
};

// Every device it opens writes to the same sink, so if the channel opens the printer again the
// bytes carry on in one stream.
class StreamPrinter : public quorvent::PrinterDeviceFactory {
 public:
  explicit StreamPrinter(const LabelSink& sink) : sink_(sink) {}
  std::unique_ptr<quorvent::PrinterDevice> Open(quorvent::DeviceReport&) override {
    return std::make_unique<StreamDevice>(sink_);
  }

 private:
  const LabelSink& sink_;
};

}  // namespace

std::string TempListing(const DiskRecord& disk) { return drives::SortLines(DirListing(disk)); }

std::string DefaultDiskName(const DiskRecord& disk) {
  const std::string label = LabelText(disk.root_label);
  if (!label.empty()) return label;
  const std::string& path = disk.member.empty() ? disk.image : disk.member;
  // Only the last extension goes: "games/disk.01.img" gives "disk.01".
  return std::filesystem::path(path).stem().string();
}

std::optional<std::string> MakeDiskLabel(const DiskRecord& disk, std::int64_t id,
                                         const LabelAnswersText& answers, DiskLabel& label) {
  // Tested before the answers, so for an unreadable disk its failure is the reason told, whatever
  // the answers are.
  if (disk.failure) {
    return "it could not be read (" + disk.failure->message + ": " + disk.failure->reason +
           "), so its listing is not known";
  }
  // Each target is a reference into `label`, so the loop fills the label as it goes. After a
  // refusal the label may be half filled and must not be used.
  const struct {
    const char* what;
    const std::string& answer;
    Question question;
    std::string& target;
  } texts[] = {{"the disk name", answers.name, Question::kDiskName, label.name},
               {"the first comment", answers.comment1, Question::kComment, label.comment1},
               {"the second comment", answers.comment2, Question::kComment, label.comment2}};
  for (const auto& text : texts) {
    if (auto why = WhyRefused(text.question, text.answer)) {
      return std::string(text.what) + " \"" + text.answer + "\" is refused: " + *why;
    }
    // Dereferenced without a test, so WhyRefused has to turn away every answer that Utf8ToCp437
    // cannot convert.
    text.target = *Utf8ToCp437(text.answer);
  }
  std::string why;
  const std::optional<int> count = LabelCount(answers.count, why);
  if (!count) return "the number of labels \"" + answers.count + "\" is refused: " + why;
  label.disk = id;
  label.place = DiskPlace(disk.image, disk.member);
  label.name_utf8 = answers.name;
  label.listing = TempListing(disk);
  label.count = *count;
  return std::nullopt;
}

void PrintDiskLabels(const std::vector<DiskLabel>& labels, const std::string& date,
                     quorvent::PrinterDeviceFactory& printer, const ListingOf& listing_of) {
  using namespace quorvent;
  AttachPrinter(printer);
  // One table serves all the labels and is cleared for each, so a short listing does not keep
  // items of a longer one before it.
  TextTable listing = CreateTextTable(0, kListingTableLast);
  for (const DiskLabel& label : labels) {
    // As key 3 reads TEMP: a fresh table, every item of the file.
    for (Text& entry : listing.entries) entry = Text();
    LabelJob job;
    job.listing = &listing;
    // An unset function means that the label carries its own listing. The file lasts to the end of
    // this turn of the loop, past the reading on the next line.
    const ListingFile file(listing_of ? listing_of(label) : label.listing);
    job.listing_count = ReadListingFile(Text(file.Name()), listing);
    job.summary_line = listing[kSummaryEntry];
    job.answers = {Text(label.name), Text(label.comment1), Text(label.comment2)};
    job.today_date = Text(date);
    PrintLabelJob(job, label.count);
  }
  // Called once after the last label, so all the labels go out as one print job. An exception
  // skips both closing calls, which is why StreamLabelBytes closes the printer itself.
  EndPrintJob();
  PrinterClose();
}

bool StreamLabelBytes(const std::vector<DiskLabel>& labels, const std::string& date,
                      const LabelSink& sink, const ListingOf& listing_of) {
  StreamPrinter printer(sink);
  try {
    PrintDiskLabels(labels, date, printer, listing_of);
  } catch (const quorvent::RaisedError&) {
    // Only the sink fails here; the channel lets go of the stream it was writing.
    quorvent::PrinterClose();
    return false;
  }
  return true;
}

std::string LabelBytes(const std::vector<DiskLabel>& labels, const std::string& date) {
  std::string bytes;
  // The sink never stops the job, so the result needs no test. No listing function is passed, so
  // each label must still hold its own listing.
  StreamLabelBytes(labels, date, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  return bytes;
}

namespace {

// Answers shorter than these never fill their lines (the comments' centring spaces aside).
constexpr std::size_t kShortestLongName = 40, kShortestLongComment1 = 40,
                      kShortestLongComment2 = 44;

int LineEnds(const DiskLabel& label) {
  DiskLabel one = label;
  // One copy is enough to measure, and the fixed date is the same in both runs that are compared,
  // so it cancels out.
  one.count = 1;
  const std::string bytes = LabelBytes({one}, "01-01-2000");
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

int LinesAddedByAnswers(const DiskLabel& label) {
  // A cheap way out that spares two trial prints. The limits lie at or below the lengths the
  // warning names, so they may let through a label that adds no line: a name of 41 bytes is
  // measured although the warning speaks of 43.
  if (label.name.size() < kShortestLongName && label.comment1.size() < kShortestLongComment1 &&
      label.comment2.size() < kShortestLongComment2)
    return 0;
  // The copy keeps the listing, so a difference in line ends comes from the answers alone: 31
  // against 30 gives 1.
  DiskLabel plain = label;
  plain.name.clear();
  plain.comment1.clear();
  plain.comment2.clear();
  return std::max(0, LineEnds(label) - LineEnds(plain));
}

std::string LongerLabelWarning(const DiskLabel& label, int lines, LabelStock stock) {
  const std::string count = std::to_string(lines) + " printer line" + (lines == 1 ? "" : "s");
  std::string text = "warning: disk " + std::to_string(label.disk) + " (" + label.place +
                     "): its answers make its label " + count +
                     " longer than the others (a first comment of 41 bytes or more, a second of "
                     "45 or more or a disk name of 43 or more fills its line)";
  if (stock != LabelStock::kContinuous)
    text += "; on a label sheet it is drawn smaller where it does not fit its cell";
  // kEither passes this test and the one above, so its warning tells both outcomes and ties this
  // one to --printer.
  if (stock != LabelStock::kSheets) {
    text += std::string(stock == LabelStock::kEither ? "; with --printer," : ";") +
            " on continuous label stock every label printed after it lands " + count + " lower";
  }
  return text;
}

}  // namespace catalogue
