/*
 * Drives one drawing from printer bytes to finished output. Start has to succeed before Feed,
 * Finish or smaller_labels, as they use the layout it creates. Feed passes bytes through the
 * interpreter to the layout, which gets TakePage as its way to hand pages back, and a writer
 * encodes them there. A null output_ after Start means one PNG a page, gathered in a partial
 * folder and renamed by NamePages; otherwise one writer serves the whole drawing and Finish
 * commits its output.
 */
#include "sheets/draw_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "sheets/interpreter.h"
#include "sheets/label_templates.h"
#include "sheets/output_file.h"
#include "sheets/partial_files.h"

namespace quorvent::sheets {

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The page number put into a name with "%d": the first "%d", every other byte as it is.
std::string PageFileName(const std::string& pattern, std::size_t page) {
  // The pattern must contain "%d", which PngPerPage tests: "a-%d-%d.png" with page 3 gives
  // "a-3-%d.png".
  const std::size_t at = pattern.find("%d");
  return pattern.substr(0, at) + std::to_string(page) + pattern.substr(at + 2);
}

}  // namespace

bool PngPerPage(const std::string& output) { return output.find("%d") != std::string::npos; }

std::optional<LabelTemplate> FindSheet(const DrawOptions& options, const NoteOut& note,
                                       std::string& error) {
  const auto catalogue = LoadTemplates(options.template_folder, error);
  if (!catalogue) return std::nullopt;
  // A problem without a name cannot be matched to the template asked for, so it goes out as a
  // note; a named one matters only when it is the one asked for, and then becomes the error.
  for (const TemplateProblem& problem : catalogue->problems)
    if (problem.name.empty()) note("skipped " + problem.text);
  const std::string& name = *options.template_name;
  const LabelTemplate* sheet = FindTemplate(*catalogue, name);
  if (sheet) return *sheet;
  if (const TemplateProblem* problem = FindProblem(*catalogue, name)) {
    error = "the label template " + problem->name + " cannot be used: " + problem->text;
  } else {
    error = "no label template named \"" + name +
            "\"; quorvent-preview --list-templates lists the diskette-label templates, "
            "--list-templates all every one";
  }
  return std::nullopt;
}

std::string CalibrationKeywords(const DrawOptions& options) {
  // Only the exact defaults count as no calibration: a scale of 0.999 alone still gives "offset
  // 0,0 mm, scale 0.999".
  if (options.offset_x_mm == 0 && options.offset_y_mm == 0 && options.scale == 1) return {};
  char text[160];
  std::snprintf(text, sizeof text, "printer calibration: offset %g,%g mm, scale %g",
                options.offset_x_mm, options.offset_y_mm, options.scale);
  return text;
}

DrawJob::DrawJob(const DrawOptions& options, NoteOut note)
    : options_(options), note_(std::move(note)) {}

DrawJob::~DrawJob() {
  // A job that did not finish leaves none of its pages.
  if (!pages_folder_.empty()) RemovePartial(pages_folder_);
}

std::optional<std::string> DrawJob::Start() {
  PageOut page_out = [this](const Page& page) { return TakePage(page); };
  if (options_.template_name) {
    if (auto error = StartSheets()) return error;
  } else {
    layout_ = MakeContinuousLayout(options_.paper, page_out);
  }
  // "%d" has its meaning only for PNG; a PDF with it in the name is one file. Leaving output_ null
  // is what sends TakePage and Finish down the path of one file a page.
  if (!PngPerPage(options_.output) || !options_.png)
    output_ = std::make_unique<OutputFile>(options_.output, options_.print_command);
  // The interpreter takes its line width and page length from the layout, so the layout has to
  // exist by now.
  printer_ = std::make_unique<EscpInterpreter>(layout_->geometry());
  return std::nullopt;
}

std::optional<std::string> DrawJob::StartSheets() {
  std::string error;
  const std::optional<LabelTemplate> sheet = FindSheet(options_, note_, error);
  if (!sheet) return error;
  // The option counts cells from 1: on a sheet of 10 labels, 10 is accepted and 11 refused.
  if (options_.first_cell > static_cast<int>(sheet->cells.size()))
    return "--first-cell " + std::to_string(options_.first_cell) + ": " + sheet->Name() + " has " +
           std::to_string(sheet->cells.size()) + " labels on a sheet";
  LabelSheets sheets;
  sheets.sheet = *sheet;
  sheets.pitch = options_.label_pitch;
  sheets.first_cell = options_.first_cell;
  sheets.outlines = options_.outlines;
  sheets.cells = options_.cells;
  // The options give millimetres and the sheet takes inches: 5.08 mm becomes 0.2.
  sheets.offset_x = options_.offset_x_mm / kMillimetresPerInch;
  sheets.offset_y = options_.offset_y_mm / kMillimetresPerInch;
  sheets.scale = options_.scale;
  layout_ = MakeSheetLayout(
      sheets, [this](const Page& page) { return TakePage(page); }, note_);
  // The alignment sheet is the whole drawing; the stream is not read.
  if (options_.alignment) pending_alignment_ = AlignmentSheet(sheets);
  return std::nullopt;
}

std::unique_ptr<PageWriter> DrawJob::MakeWriter(OutputFile& output) {
  // The sink keeps a reference, so `output` has to outlive the writer. TakePage declares its file
  // before the writer, and the class declares output_ before writer_, so the writer is destroyed
  // first in both cases.
  auto sink = [&output](const unsigned char* data, std::size_t size) {
    return output.Write(data, size);
  };
  if (options_.png) return MakePngWriter(layout_->page_size(), options_.dpi, sink);
  return MakePdfWriter(layout_->page_size(), sink, CalibrationKeywords(options_),
                       options_.text_layer);
}

std::string DrawJob::CannotWrite(const OutputFile& output, const std::string& why) const {
  return "cannot write " + output.name() + ": " + why;
}

std::optional<std::string> DrawJob::TakePage(const Page& page) {
  // Counted before any work, so the first page is number 1 in the file names and in NamePages'
  // loop; a page that then fails is counted too.
  ++pages_;
  if (!output_) {
    // One PNG a page: each is complete, under its own name in the job's partial folder, before
    // the next is drawn; all take their names at the end.
    if (pages_folder_.empty() && !CreatePartialFolder(options_.output, pages_folder_)) {
      // An empty name keeps the destructor from removing a folder that was not made.
      pages_folder_.clear();
      return "cannot write " + options_.output + ": " + std::strerror(errno);
    }
    const std::string name =
        std::filesystem::path(PageFileName(options_.output, pages_)).filename().string();
    OutputFile file(pages_folder_ + "/" + name);
    const std::unique_ptr<PageWriter> writer = MakeWriter(file);
    std::optional<std::string> error = writer->WritePage(page);
    // The writer finishes before the file is committed, and the first failure skips the later
    // steps. The message gives the page's final name, not the partial one.
    if (!error) error = writer->Finish();
    if (!error) error = file.Commit();
    if (error) return "cannot write " + PageFileName(options_.output, pages_) + ": " + *error;
    return std::nullopt;
  }
  if (options_.png) {
    if (auto refusal = CheckPictureSize(pages_, layout_->page_size(), options_.dpi)) return refusal;
  }
  // Made with the first page, so writer_ stays null when nothing is printed.
  if (!writer_) writer_ = MakeWriter(*output_);
  if (auto error = writer_->WritePage(page)) return CannotWrite(*output_, *error);
  return std::nullopt;
}

std::optional<std::string> DrawJob::Feed(std::span<const std::uint8_t> bytes) {
  if (pending_alignment_) return std::nullopt;
  printer_->Feed(bytes);
  // Run starts index into this batch of glyphs, so both go to the layout together and are cleared
  // together, once Take has read them.
  auto error = layout_->Take(printer_->glyphs(), printer_->run_starts());
  printer_->ClearPrinted();
  return error;
}

// Finish calls this only when every page was written without error, so a drawing that fails midway
// has touched none of the target names.
std::optional<std::string> DrawJob::NamePages() {
  for (std::size_t page = 1; page <= pages_; ++page) {
    const std::string target = PageFileName(options_.output, page);
    const std::string name = std::filesystem::path(target).filename().string();
    if (std::rename((pages_folder_ + "/" + name).c_str(), target.c_str()) != 0)
      return "cannot write " + target + ": " + std::strerror(errno);
  }
  RemovePartial(pages_folder_);
  pages_folder_.clear();
  return std::nullopt;
}

const std::vector<SmallerLabel>& DrawJob::smaller_labels() const {
  return layout_->smaller_labels();
}

std::optional<std::string> DrawJob::Finish(std::size_t& pages) {
  std::optional<std::string> error;
  if (pending_alignment_) {
    error = TakePage(*pending_alignment_);
  } else {
    error = layout_->Finish();
  }
  pages = pages_;
  // With no pages there is neither a writer_ nor a pages_folder_, so this return has to come
  // before either is used. After an error nothing is committed.
  if (error || pages_ == 0) return error;
  if (!output_) return NamePages();
  if (auto failed = writer_->Finish()) return CannotWrite(*output_, *failed);
  if (auto failed = output_->Commit()) return CannotWrite(*output_, *failed);
  return std::nullopt;
}

}  // namespace quorvent::sheets
