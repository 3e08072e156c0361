// quorvent-preview: reads a printer stream and draws the paper a 9-pin printer would give, or
// puts its labels onto sheets of label stock.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/standard_output.h"
#include "preview/options.h"
#include "process/owned_fd.h"
#include "process/signals.h"
#include "services/outside_text.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/interpreter.h"
#include "sheets/label_templates.h"
#include "sheets/output_file.h"
#include "sheets/paper_layout.h"
#include "sheets/partial_files.h"
#include "sheets/render.h"

namespace {

using namespace quorvent::preview;
using namespace quorvent::sheets;

constexpr int kFailure = 1;

/// A note may name a file or quote a print command's words.
void Note(const std::string& text) {
  std::cerr << "quorvent-preview: " << quorvent::TerminalLines(text) << "\n";
}

int Fail(const std::string& text) {
  Note(text);
  return kFailure;
}

int ListTemplates(const DrawOptions& options) {
  std::string error;
  const auto catalogue = LoadTemplates(options.template_folder, error);
  if (!catalogue) return Fail(error);
  for (const TemplateProblem& problem : catalogue->problems)
    if (problem.name.empty()) Note("skipped " + problem.text);
  for (const LabelTemplate& label : catalogue->templates) {
    if (!options.list_all && !IsDisketteTemplate(label)) continue;
    std::printf("%-28s %-22s %4zu per sheet  %s\n", label.Name().c_str(),
                LabelSizeText(label).c_str(), label.cells.size(), label.paper_name.c_str());
  }
  // A reader that has seen enough (| head) is no failure.
  if (const int error = cli::Flush(); error != 0 && error != EPIPE) {
    return Fail(std::string("cannot write the list: ") + std::strerror(error));
  }
  return 0;
}

// Reads the stream from `fd` to its end, a block at a time, and hands it to the job.
std::optional<std::string> ReadStream(int fd, const std::string& name, DrawJob& job) {
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "cannot read " + name + ": " + std::strerror(errno);
    if (got == 0) return std::nullopt;
    if (auto error = job.Feed({block.data(), static_cast<std::size_t>(got)})) return error;
  }
}

// The input: the file named, or standard input; -1 with the reason when it cannot be read.
int OpenInput(const DrawOptions& options, std::string& error) {
  if (!options.input) return STDIN_FILENO;
  const int fd = open(options.input->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = "cannot read " + *options.input + ": " + std::strerror(errno);
  return fd;
}

int Draw(const DrawOptions& options) {
  if (options.output == "-" && isatty(STDOUT_FILENO))
    return Fail("standard output is a terminal: send it to a print command or a file, or give -o");
  DrawJob job(options, Note);
  if (auto error = job.Start()) return Fail(*error);
  std::optional<std::string> error;
  if (!options.alignment) {
    std::string why;
    const int fd = OpenInput(options, why);
    if (fd < 0) return Fail(why);
    // Standard input stays open; a file opened for the stream is closed with it.
    const process::OwnedFd opened(fd == STDIN_FILENO ? -1 : fd);
    error = ReadStream(fd, options.input ? *options.input : "standard input", job);
  }
  std::size_t pages = 0;
  if (!error) error = job.Finish(pages);
  if (error) return Fail(*error);
  for (const SmallerLabel& label : job.smaller_labels()) {
    Note("label " + std::to_string(label.label + 1) + " (sheet " + std::to_string(label.sheet + 1) +
         ", cell " + std::to_string(label.cell + 1) + ") is taller than its cell holds: drawn at " +
         std::to_string(label.percent) + "% of the others' size");
  }
  if (pages == 0) {
    // The program's closing reset comes as a print job of its own; drawing it would replace the
    // label just previewed with a blank sheet.
    const std::string output = options.print_command
                                   ? "the print command '" + *options.print_command + "'"
                               : options.output == "-" ? "standard output"
                                                       : options.output;
    Note("the stream prints nothing; " +
         (options.print_command ? output + " is not run" : output + " is left as it was"));
  }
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
  DrawOptions options;
  if (const auto done = ParseOptions(argc, argv, options)) return *done;
  if (options.list_templates) return ListTemplates(options);
  return Draw(options);
}
