// How fast quorvent-preview draws a long label job, how large its PDF is and how much memory it
// takes: the sample diskette's label (the worked example) repeated N times, drawn on continuous
// paper and on Avery 5196 sheets, each as a whole process, start-up included.
//
//   preview_bench [--preview PATH] [--labels N] [--runs R] [--dir DIR]
//
// PATH defaults to the quorvent-preview beside this program (or in the folder above), N to
// 32767 (the largest job the program takes), DIR to a fresh folder under $TMPDIR (or /tmp),
// removed at the end unless it was given. Goals: at most 4 KB of PDF per label, at least 1000
// labels a second, and under 64 MB of peak memory.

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

}  // namespace

int main(int argc, char** argv) try {
  fs::path preview = ProgramBeside("quorvent-preview");
  long labels = 32767;
  int runs = 3;
  fs::path dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--preview") {
      preview = value;
    } else if (option == "--labels") {
      labels = std::stol(value);
    } else if (option == "--runs") {
      runs = std::stoi(value);
    } else if (option == "--dir") {
      dir = value;
    } else {
      throw std::runtime_error("unknown option " + option);
    }
  }
  if (labels < 1 || runs < 1) throw std::runtime_error("bad --labels or --runs");
  const bool own_dir = dir.empty();
  if (own_dir) dir = ScratchFolder("preview_bench");
  dir = fs::absolute(dir);
  const fs::path stream = dir / "labels.prn";
  {
    const std::vector<std::uint8_t> label = quorvent::sheets::testing::SampleLabelStream();
    const std::vector<std::uint8_t> reset = quorvent::sheets::testing::ResetSequence();
    std::ofstream out(stream, std::ios::binary | std::ios::trunc);
    for (long i = 0; i < labels; ++i)
      out.write(reinterpret_cast<const char*>(label.data()), static_cast<long>(label.size()));
    out.write(reinterpret_cast<const char*>(reset.data()), static_cast<long>(reset.size()));
    if (!out) throw std::runtime_error("cannot write " + stream.string());
  }
  std::printf("%ld labels of the sample label, %.1f MB of printer stream, %d runs each\n", labels,
              static_cast<double>(fs::file_size(stream)) / 1e6, runs);
  std::printf("%-22s %10s %10s %12s %12s %10s\n", "", "median s", "cpu s", "labels/s",
              "PDF B/label", "peak MB");
  bool met = true;
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {{"continuous paper", {}}, {"Avery 5196 sheets", {"--template", "Avery 5196"}}};
  for (const auto& c : cases) {
    const fs::path pdf = dir / "labels.pdf";
    std::vector<std::string> command = {preview.string(), "-o", pdf.string()};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(stream.string());
    std::vector<double> wall, cpu;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      const Timing timing = RunTimed(command);
      wall.push_back(timing.wall);
      cpu.push_back(timing.cpu);
      peak = std::max(peak, timing.peak_rss);
    }
    const double rate = static_cast<double>(labels) / Median(wall);
    const double per_label = static_cast<double>(fs::file_size(pdf)) / static_cast<double>(labels);
    const double megabytes = static_cast<double>(peak) / 1024;
    std::printf("%-22s %10.3f %10.3f %12.0f %12.0f %10.1f\n", c.name, Median(wall), Median(cpu),
                rate, per_label, megabytes);
    met = met && rate >= 1000 && per_label <= 4096 && megabytes < 64;
  }
  std::printf("goals (at most 4096 B/label, at least 1000 labels/s, under 64 MB): %s\n",
              met ? "met" : "missed");
  if (own_dir) fs::remove_all(dir);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "preview_bench: %s\n", e.what());
  return 1;
}
