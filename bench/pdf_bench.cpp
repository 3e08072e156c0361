// What a label costs in the preview's PDF, in bytes and in time: the sample diskette's label
// drawn in this process, on continuous paper and on Avery 5196 sheets, with the searchable text
// layer and without it, in turns. It prints the fixed cost of a sheet PDF (what one label's PDF
// holds beyond what each further copy adds), the bytes a label of a 12-label sheet PDF takes, the
// labels a second of each kind and the ratio the text layer costs, and checks that pdftotext
// still finds the label's lines as phrases.
//
//   pdf_bench [--labels N] [--runs R] [--dir DIR]
//
// N (default 2000) labels are drawn in each timed run. On a busy machine run it under
// `taskset -c N,M`, so that both kinds run on the same cores.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/sample_label.h"

namespace {

namespace fs = std::filesystem;
using quorvent::bench::Median;
using quorvent::bench::NumberOption;
using quorvent::bench::ReadBytes;
using quorvent::bench::ReadOptions;
using quorvent::bench::TextOption;
using quorvent::bench::WorkFolder;
using quorvent::sheets::DrawJob;
using quorvent::sheets::DrawOptions;

// `labels` copies of the sample label and the closing reset.
std::vector<std::uint8_t> LabelStream(long labels) {
  const std::vector<std::uint8_t> label = quorvent::sheets::testing::SampleLabelStream();
  std::vector<std::uint8_t> stream;
  for (long i = 0; i < labels; ++i) stream.insert(stream.end(), label.begin(), label.end());
  const std::vector<std::uint8_t> reset = quorvent::sheets::testing::ResetSequence();
  stream.insert(stream.end(), reset.begin(), reset.end());
  return stream;
}

// Draws `stream` into `pdf`; gives the seconds it took.
double Draw(const std::vector<std::uint8_t>& stream, const fs::path& pdf, bool sheets,
            bool text_layer) {
  DrawOptions options;
  options.output = pdf.string();
  options.text_layer = text_layer;
  if (sheets) options.template_name = "Avery 5196";
  const auto start = std::chrono::steady_clock::now();
  DrawJob job(options, [](const std::string&) {});
  std::size_t pages = 0;
  std::optional<std::string> error = job.Start();
  if (!error) error = job.Feed(stream);
  if (!error) error = job.Finish(pages);
  if (error) throw std::runtime_error(*error);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What pdftotext makes of `pdf`, its lines joined by spaces.
std::string PdfText(const fs::path& pdf, const fs::path& text) {
  const std::string command = "pdftotext '" + pdf.string() + "' '" + text.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pdftotext failed");
  return ReadBytes(text);
}

}  // namespace

int main(int argc, char** argv) try {
  const auto options = ReadOptions(argc, argv, {"--labels", "--runs", "--dir"});
  const long labels = NumberOption(options, "--labels", 2000);
  const int runs = static_cast<int>(NumberOption(options, "--runs", 7));
  if (labels < 1 || runs < 1) throw std::runtime_error("bad --labels or --runs");
  const WorkFolder work(TextOption(options, "--dir"), "pdf_bench");
  const fs::path pdf = work.path() / "labels.pdf";

  // Kept apart in the folder (with --dir), to be looked at.
  const fs::path one_pdf = work.path() / "one-label.pdf";
  const fs::path twelve_pdf = work.path() / "twelve-labels.pdf";
  Draw(LabelStream(1), one_pdf, true, true);
  const auto one = static_cast<double>(fs::file_size(one_pdf));
  Draw(LabelStream(12), twelve_pdf, true, true);
  const auto twelve = static_cast<double>(fs::file_size(twelve_pdf));
  const double per_copy = (twelve - one) / 11;
  const std::string text = PdfText(twelve_pdf, work.path() / "labels.txt");
  bool found = true;
  for (const char* phrase : {"ACCOUNTS DISK", "SPREADSHEETS AND LETTERS.",
                             "KEEP IN THE FILE CABINET", "LETTER1", "WRITE PROTECT"}) {
    if (text.find(phrase) == std::string::npos) {
      std::printf("pdftotext does not find \"%s\"\n", phrase);
      found = false;
    }
  }
  std::printf(
      "Avery 5196 sheet PDF: fixed cost %.0f B (goal under 15000), %.0f B a label of 12 "
      "(goal under 4096), %.0f B each further copy; phrases %s\n",
      one - per_copy, twelve / 12, per_copy, found ? "found" : "MISSING");

  const std::vector<std::uint8_t> stream = LabelStream(labels);
  std::printf("%ld labels a run, %d runs each, in turns\n", labels, runs);
  std::printf("%-20s %14s %14s %8s\n", "", "labels/s text", "labels/s dots", "ratio");
  for (const bool sheets : {false, true}) {
    std::vector<double> with, without;
    for (int run = 0; run < runs; ++run) {
      with.push_back(Draw(stream, pdf, sheets, true));
      without.push_back(Draw(stream, pdf, sheets, false));
    }
    const double ratio = Median(with) / Median(without);
    std::printf("%-20s %14.0f %14.0f %8.2f (goal at most 1.2: %s)\n",
                sheets ? "Avery 5196 sheets" : "continuous paper",
                static_cast<double>(labels) / Median(with),
                static_cast<double>(labels) / Median(without), ratio,
                ratio <= 1.2 ? "met" : "missed");
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "pdf_bench: %s\n", e.what());
  return 1;
}
