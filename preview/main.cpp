// quorvent-preview: reads a printer stream and draws the paper a 9-pin printer would give, or
// puts its labels onto sheets of label stock.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preview/interpreter.h"
#include "preview/options.h"
#include "preview/output_file.h"
#include "preview/paper_layout.h"
#include "preview/render.h"
#include "process/signals.h"

namespace {

using namespace quorvent::preview;

constexpr int kFailure = 1;

void Note(const std::string& text) { std::cerr << "quorvent-preview: " << text << "\n"; }

int Fail(const std::string& text) {
  Note(text);
  return kFailure;
}

std::optional<TemplateCatalogue> Catalogue(const Options& options, std::string& error) {
  auto catalogue = LoadTemplates(options.template_folder, error);
  if (!catalogue) return std::nullopt;
  for (const TemplateProblem& problem : catalogue->problems)
    if (problem.name.empty()) Note("skipped " + problem.text);
  return catalogue;
}

int ListTemplates(const Options& options) {
  std::string error;
  const auto catalogue = Catalogue(options, error);
  if (!catalogue) return Fail(error);
  for (const LabelTemplate& label : catalogue->templates) {
    if (!options.list_all && !IsDisketteTemplate(label)) continue;
    std::printf("%-28s %-22s %4zu per sheet  %s\n", label.Name().c_str(),
                LabelSizeText(label).c_str(), label.cells.size(), label.paper_name.c_str());
  }
  if (std::fflush(stdout) != 0) {
    // A reader that has seen enough (| head) is no failure.
    if (errno == EPIPE) return 0;
    return Fail(std::string("cannot write the list: ") + std::strerror(errno));
  }
  return 0;
}

// Reads the stream from `fd` to its end, a block at a time, and hands the glyphs on.
std::optional<std::string> ReadStream(int fd, const std::string& name, EscpInterpreter& printer,
                                      PaperLayout& layout) {
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "cannot read " + name + ": " + std::strerror(errno);
    if (got == 0) return std::nullopt;
    printer.Feed(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(got)));
    auto error = layout.Take(printer.glyphs(), printer.run_starts());
    printer.ClearPrinted();
    if (error) return error;
  }
}

int Draw(const Options& options) {
  if (options.output == "-" && isatty(STDOUT_FILENO))
    return Fail("standard output is a terminal: send it to a print command or a file, or give -o");
  std::unique_ptr<PaperLayout> layout;
  std::unique_ptr<PageWriter> writer;
  OutputFile output(options.output, options.print_command);
  std::size_t pages = 0;
  auto cannot_write = [&](const std::string& why) {
    return "cannot write " + output.name() + ": " + why;
  };
  PageOut page_out = [&](const Page& page) -> std::optional<std::string> {
    if (options.png) {
      if (auto refusal = CheckPictureSize(pages + 1, layout->page_size(), options.dpi))
        return refusal;
    }
    if (!writer) {
      auto sink = [&output](const unsigned char* data, std::size_t size) {
        return output.Write(data, size);
      };
      writer = options.png ? MakePngWriter(layout->page_size(), options.dpi, sink)
                           : MakePdfWriter(layout->page_size(), sink);
    }
    ++pages;
    if (auto error = writer->WritePage(page)) return cannot_write(*error);
    return std::nullopt;
  };
  if (options.template_name) {
    std::string error;
    const auto catalogue = Catalogue(options, error);
    if (!catalogue) return Fail(error);
    const LabelTemplate* sheet = FindTemplate(*catalogue, *options.template_name);
    if (const TemplateProblem* problem = FindProblem(*catalogue, *options.template_name);
        !sheet && problem)
      return Fail("the label template " + problem->name + " cannot be used: " + problem->text);
    if (!sheet)
      return Fail("no label template named \"" + *options.template_name +
                  "\"; --list-templates lists the diskette-label templates, --list-templates "
                  "all every one");
    if (options.first_cell > static_cast<int>(sheet->cells.size()))
      return Fail("--first-cell " + std::to_string(options.first_cell) + ": " + sheet->Name() +
                  " has " + std::to_string(sheet->cells.size()) + " labels on a sheet");
    layout = MakeSheetLayout({*sheet, options.label_pitch, options.first_cell, options.outlines},
                             page_out, Note);
  } else {
    layout = MakeContinuousLayout(options.paper, page_out);
  }

  const std::string input_name = options.input ? *options.input : "standard input";
  int fd = STDIN_FILENO;
  if (options.input) {
    fd = open(options.input->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot read " + input_name + ": " + std::strerror(errno));
  }
  EscpInterpreter printer(layout->geometry());
  std::optional<std::string> error = ReadStream(fd, input_name, printer, *layout);
  if (fd != STDIN_FILENO) close(fd);
  if (!error) error = layout->Finish();
  if (error) return Fail(*error);
  if (pages == 0) {
    // The program's closing reset comes as a print job of its own; drawing it would replace the
    // label just previewed with a blank sheet.
    Note("the stream prints nothing; " + (options.print_command
                                              ? output.name() + " is not run"
                                              : output.name() + " is left as it was"));
    return 0;
  }
  if (auto failed = writer->Finish()) return Fail(cannot_write(*failed));
  if (auto failed = output.Commit()) return Fail(cannot_write(*failed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What a signal does to the run, the one place that says it: SIGTERM, SIGHUP, SIGQUIT and
  // SIGINT end the print command's whole group, remove an unfinished output file and end with
  // 128 + the signal; SIGTSTP stops the preview and its command together.
  process::StartSignalThread({.end_steps = [](int) { RemoveUnfinishedOutput(); }});
  // A print command that stops reading must not end the preview without a word.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const auto done = ParseOptions(argc, argv, options)) return *done;
  if (options.list_templates) return ListTemplates(options);
  return Draw(options);
}
