// How fast quorvent-preview writes one PNG a page, and how much memory it takes, against poppler's
// pdftocairo -png of the preview's own PDF of the same job: the sample label repeated N times on
// Avery 5196 sheets (9 a page) at D dpi, each as a whole process, start-up included.
//
//   png_pages_bench [--preview PATH] [--labels N] [--dpi D] [--runs R]
//
// PATH defaults to the quorvent-preview beside this program, N to 180 (20 pages), D to 300 and
// R to 3. Goals: at least as many pages a second as pdftocairo, and under 64 MB of peak memory.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sheets/sample_label.h"

namespace {

namespace fs = std::filesystem;
using quorvent::bench::Median;
using quorvent::bench::ProgramBeside;
using quorvent::bench::RunTimed;
using quorvent::bench::ScratchFolder;
using quorvent::bench::Timing;

struct Figures {
  double seconds = 0;
  double megabytes = 0;
};

// The median time of `runs` runs of `command` and the highest peak memory.
Figures Time(const std::vector<std::string>& command, int runs) {
  std::vector<double> wall;
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    const Timing timing = RunTimed(command);
    wall.push_back(timing.wall);
    peak = std::max(peak, timing.peak_rss);
  }
  return {Median(wall), static_cast<double>(peak) / 1024};
}

}  // namespace

int main(int argc, char** argv) try {
  fs::path preview = ProgramBeside("quorvent-preview");
  long labels = 180;
  int dpi = 300, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--preview") {
      preview = argv[i + 1];
    } else if (option == "--labels") {
      labels = std::stol(argv[i + 1]);
    } else if (option == "--dpi") {
      dpi = std::stoi(argv[i + 1]);
    } else if (option == "--runs") {
      runs = std::stoi(argv[i + 1]);
    } else {
      throw std::runtime_error("unknown option " + option);
    }
  }
  if (labels < 1 || runs < 1 || dpi < 30) throw std::runtime_error("bad --labels, --dpi or --runs");
  const fs::path dir = ScratchFolder("png_pages_bench");
  const fs::path stream = dir / "labels.prn";
  {
    const std::vector<std::uint8_t> label = quorvent::sheets::testing::SampleLabelStream();
    std::ofstream out(stream, std::ios::binary | std::ios::trunc);
    for (long i = 0; i < labels; ++i)
      out.write(reinterpret_cast<const char*>(label.data()), static_cast<long>(label.size()));
    if (!out) throw std::runtime_error("cannot write " + stream.string());
  }
  const long pages = (labels + 8) / 9;
  const std::string sheets = "Avery 5196";
  const Figures own = Time({preview.string(), "--template", sheets, "--dpi", std::to_string(dpi),
                            "-o", (dir / "page-%d.png").string(), stream.string()},
                           runs);
  const fs::path pdf = dir / "labels.pdf";
  RunTimed({preview.string(), "--template", sheets, "-o", pdf.string(), stream.string()});
  const Figures poppler = Time({"/usr/bin/pdftocairo", "-png", "-r", std::to_string(dpi),
                                pdf.string(), (dir / "ref").string()},
                               runs);
  std::printf("%ld labels on %s: %ld pages at %d dpi, %d runs each\n", labels, sheets.c_str(),
              pages, dpi, runs);
  std::printf("%-34s %10s %10s %10s\n", "", "median s", "pages/s", "peak MB");
  const auto row = [pages](const char* name, const Figures& figures) {
    std::printf("%-34s %10.3f %10.2f %10.1f\n", name, figures.seconds,
                static_cast<double>(pages) / figures.seconds, figures.megabytes);
  };
  row("quorvent-preview -o page-%d.png", own);
  row("pdftocairo -png of the preview's PDF", poppler);
  const bool met = own.seconds <= poppler.seconds && own.megabytes < 64;
  std::printf("goals (at least as fast as pdftocairo, under 64 MB): %s\n", met ? "met" : "missed");
  fs::remove_all(dir);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "png_pages_bench: %s\n", e.what());
  return 1;
}
