/*
 * Turns disk records and the user's answers into printed labels. ReadAnswerRows parses the
 * answers, MakeDiskLabel checks and converts them for one disk, and PrintDiskLabels passes each
 * finished label through an in-memory listing file to the printer channel. That channel is shared
 * state: it is attached before the first job and closed after the last. LabelBytes takes the same
 * path with a device that collects the bytes in a string.
 */
#include "catalogue/label_job.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "catalogue/answers.h"
#include "catalogue/disk_reader.h"
#include "catalogue/disk_record.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"
#include "drives/dos_sort.h"
#include "labels/sheet.h"
#include "preview/draw_job.h"
#include "preview/options.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "services/errors.h"
#include "services/files.h"
#include "services/listing_file.h"
#include "services/platform/printer_device.h"
#include "services/printer.h"
#include "services/text.h"

namespace catalogue {

namespace {

constexpr int kLargestCount = 32767;
constexpr int kSummaryEntry = 2;

// Splits one CSV record off `text` from `at`: fields in double quotes may hold commas, quotes
// (doubled) and line ends. Gives false at the end of the text.
bool NextRecord(const std::string& text, std::size_t& at, std::vector<std::string>& fields,
                int& line) {
  fields.clear();
  if (at >= text.size()) return false;
  std::string field;
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      // Tested before the closing quote, so that "a""b" in quotes reads as a"b and the field goes
      // on.
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        // Line ends inside quotes stay in the field but still count, which keeps later line
        // numbers right.
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line end, and a lone CR ends the record too. `at` is left on the first
      // character of the next record.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      ++at;
      ++line;
      break;
    } else {
      field += c;
    }
  }
  // The text ran out inside quotes, so this is the last line reached, not the line where the quote
  // opened.
  if (quoted) throw StoreError("answers, line " + std::to_string(line) + ": a quote is not closed");
  // The last field has no comma after it, so it is added here. An empty line therefore gives one
  // empty field, by which ReadAnswerRows knows it.
  fields.push_back(field);
  return true;
}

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
  // Keep this object alive while the name is in use, as the path is gone once the descriptor
  // closes. Opening that path starts a new file position at 0, so a reader gets the listing from
  // its first byte although writing left this descriptor at the end.
  process::OwnedFd fd_;
};

// The printer destination of LabelBytes.
class MemoryDevice : public quorvent::PrinterDevice {
 public:
  explicit MemoryDevice(std::string& bytes) : bytes_(bytes) {}
  quorvent::WriteResult Write(std::span<const std::byte> bytes) override {
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {bytes.size(), true, {}};
  }
  void Close() override {}

 private:
  // Refers to the string inside MemoryPrinter, which must therefore outlive the devices it opens.
  std::string& bytes_;
};

class MemoryPrinter : public quorvent::PrinterDeviceFactory {
 public:
  std::unique_ptr<quorvent::PrinterDevice> Open(quorvent::DeviceReport&) override {
    return std::make_unique<MemoryDevice>(bytes);
  }
  std::string bytes;
};

std::optional<int> ParseCount(const std::string& text) {
  // Five digits give at most 99999, so the sum below cannot overflow an int. Leading zeros pass:
  // "007" is 7.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLargestCount) return std::nullopt;
  return value;
}

}  // namespace

quorvent::preview::LabelTemplate LabelSheetTemplate(const std::string& name,
                                                    const std::optional<std::string>& folder) {
  quorvent::preview::Options options;
  options.template_name = name;
  if (folder) options.template_folder = *folder;
  std::string error;
  // The notes FindSheet gives are dropped here; its error text becomes the exception's message.
  const auto sheet = quorvent::preview::FindSheet(
      options, [](const std::string&) {}, error);
  if (!sheet) throw StoreError(error);
  return *sheet;
}

std::vector<AnswerRow> ReadAnswerRows(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  int line = 1;
  if (!NextRecord(text, at, fields, line)) return {};
  std::map<std::string, std::size_t> column;
  // If the header repeats a name, the later column wins.
  for (std::size_t i = 0; i < fields.size(); ++i) column[fields[i]] = i;
  if (!column.contains("disk")) {
    throw StoreError(
        "answers: the first line must name the columns: disk,name,comment1,"
        "comment2,count");
  }
  std::vector<AnswerRow> rows;
  for (int record_line = line; NextRecord(text, at, fields, line); record_line = line) {
    if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    // A column missing from the header means no answer, which leaves the caller its own default. A
    // row too short for a column the header does name is an error.
    auto field = [&](const char* name) -> std::optional<std::string> {
      const auto found = column.find(name);
      if (found == column.end()) return std::nullopt;
      if (found->second >= fields.size()) {
        throw StoreError("answers, line " + std::to_string(record_line) + ": no " + name);
      }
      return fields[found->second];
    };
    // The header check above guarantees a disk column, so the first value is there to dereference.
    rows.push_back(
        {*field("disk"), field("name"), field("comment1"), field("comment2"), field("count")});
  }
  return rows;
}

std::string TempListing(const DiskRecord& disk) { return drives::SortLines(DirListing(disk)); }

std::string DefaultDiskName(const DiskRecord& disk) {
  const std::string label = LabelText(disk.root_label);
  if (!label.empty()) return label;
  const std::string& path = disk.member.empty() ? disk.image : disk.member;
  // Only the last extension goes: "set/disk1.img" gives "disk1", and "a.b.img" gives "a.b".
  return std::filesystem::path(path).stem().string();
}

// Nothing returned means success. On a refusal `label` may be partly filled, so use it only when
// no reason comes back.
std::optional<std::string> MakeDiskLabel(const DiskRecord& disk, std::int64_t id,
                                         const LabelAnswersText& answers, DiskLabel& label) {
  if (disk.failure) {
    return "it could not be read (" + disk.failure->message + ": " + disk.failure->reason +
           "), so its listing is not known";
  }
  // Each row ties an answer to the question whose rules it must meet and to the field it fills, so
  // the loop stops at the first refused answer and names it.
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
    // Dereferenced without a check: this relies on WhyRefused turning away text that has no code
    // page 437 form.
    text.target = *Utf8ToCp437(text.answer);
  }
  const std::optional<int> count = ParseCount(answers.count);
  if (!count) return "the number of labels \"" + answers.count + "\" is not from 1 to 32767";
  label.disk = id;
  label.place = DiskPlace(disk.image, disk.member);
  label.name_utf8 = answers.name;
  label.listing = TempListing(disk);
  label.count = *count;
  return std::nullopt;
}

void PrintDiskLabels(const std::vector<DiskLabel>& labels, const std::string& date,
                     quorvent::PrinterDeviceFactory& printer) {
  using namespace quorvent;
  // Attached once for the whole run, so the labels go out as one print job that ends after the
  // loop.
  AttachPrinter(printer);
  TextTable listing = CreateTextTable(0, kListingTableLast);
  for (const DiskLabel& label : labels) {
    // As key 3 reads TEMP: a fresh table, every item of the file.
    for (Text& entry : listing.entries) entry = Text();
    LabelJob job;
    job.listing = &listing;
    // Lives until the end of this turn, so its path stays valid while ReadListingFile opens it.
    const ListingFile file(label.listing);
    job.listing_count = ReadListingFile(Text(file.Name()), listing);
    // Taken only after the listing is read. Because the table was cleared first, a listing too
    // short to reach this entry leaves it empty rather than holding the previous disk's line.
    job.summary_line = listing[kSummaryEntry];
    job.answers = {Text(label.name), Text(label.comment1), Text(label.comment2)};
    job.today_date = Text(date);
    PrintLabelJob(job, label.count);
  }
  EndPrintJob();
  PrinterClose();
}

std::string LabelBytes(const std::vector<DiskLabel>& labels, const std::string& date) {
  MemoryPrinter memory;
  PrintDiskLabels(labels, date, memory);
  return memory.bytes;
}

}  // namespace catalogue
