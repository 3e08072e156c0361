#pragma once
// One drawing of a printer stream, step by step: the paper (continuous, or a template's sheets
// with the printer's calibration), the pages as the stream's bytes come, and the output once
// complete. quorvent-preview reads the stream from a file or a pipe; the catalogue's labels
// command hands it the labels it made, in the same process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheets/draw_options.h"
#include "sheets/interpreter.h"
#include "sheets/output_file.h"
#include "sheets/paper_layout.h"
#include "sheets/render.h"

namespace quorvent::sheets {

/// The template `options` name, from its folder; the error says why there is none. Notes go to
/// `note` (files of the folder that could not be read).
std::optional<LabelTemplate> FindSheet(const DrawOptions& options, const NoteOut& note,
                                       std::string& error);

/// The calibration of `options` as the PDF's metadata states it; empty when there is none.
std::string CalibrationKeywords(const DrawOptions& options);

class DrawJob {
 public:
  /// Gives nothing until Start; `note` takes the notes for the user.
  DrawJob(const DrawOptions& options, NoteOut note);
  ~DrawJob();
  DrawJob(const DrawJob&) = delete;
  DrawJob& operator=(const DrawJob&) = delete;

  /// Chooses the paper and the output; the error says why the job cannot be drawn.
  std::optional<std::string> Start();
  /// The next bytes of the stream, in any split.
  std::optional<std::string> Feed(std::span<const std::uint8_t> bytes);
  /// Draws what is still held and completes the output. A stream that printed nothing leaves
  /// the output as it was; `pages` says how many were drawn.
  std::optional<std::string> Finish(std::size_t& pages);
  /// The labels drawn smaller than the others so that all their ink stays in their cells.
  const std::vector<SmallerLabel>& smaller_labels() const;

 private:
  std::optional<std::string> TakePage(const Page& page);
  std::optional<std::string> StartSheets();
  std::unique_ptr<PageWriter> MakeWriter(OutputFile& output);
  std::string CannotWrite(const OutputFile& output, const std::string& why) const;
  std::optional<std::string> NamePages();

  DrawOptions options_;
  NoteOut note_;
  std::unique_ptr<PaperLayout> layout_;
  std::unique_ptr<EscpInterpreter> printer_;
  std::unique_ptr<OutputFile> output_;
  std::unique_ptr<PageWriter> writer_;
  std::size_t pages_ = 0;
  std::optional<Page> pending_alignment_;  // the alignment sheet, drawn at Finish
  std::string pages_folder_;               // where one PNG a page is written until all are drawn
};

/// Whether `output` names one PNG file a page: a name with "%d" in it.
bool PngPerPage(const std::string& output);

}  // namespace quorvent::sheets
