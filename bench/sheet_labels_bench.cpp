// How much memory and time a labels run onto label sheets takes as it grows: the catalogue's
// labels command drawing 1,000 and 65,534 labels of Avery 5196 into a PDF, as a whole process,
// its peak RSS and labels a second. Memory must stay flat: the job is streamed page by page.
//
//   sheet_labels_bench [--program PATH] [--labels N,M,...] [--disks D] [--runs R] [--dir DIR]
//
// PATH defaults to the quorvent-catalogue beside this program (or in the folder above). The
// labels are spread over D diskettes (default 2; at least one per 32,767 labels, the most one
// answer asks for), each holding 70 files so that every label prints a full file area. DIR
// defaults to a fresh folder under $TMPDIR (or /tmp), removed at the end unless it was given.
// Needs mkfs.fat and mcopy.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
using quorvent::bench::Median;
using quorvent::bench::NumberOption;
using quorvent::bench::ProgramBeside;
using quorvent::bench::ReadOptions;
using quorvent::bench::RunTimed;
using quorvent::bench::TextOption;
using quorvent::bench::Timing;
using quorvent::bench::WorkFolder;
using quorvent::bench::WriteBytes;

constexpr long kMostLabelsAJob = 32767;

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Diskettes of 70 files each, recorded in the catalogue.
void MakeCatalogue(const fs::path& work, const fs::path& program, long disks) {
  Shell("cd '" + work.string() +
        "' && rm -rf disks && mkdir disks && : >f && for i in $(seq 70); "
        "do echo $i >f$i.txt; done");
  for (long disk = 1; disk <= disks; ++disk) {
    const std::string image = "disks/d" + std::to_string(disk) + ".img";
    Shell("cd '" + work.string() + "' && mkfs.fat -C " + image + " 1440 -n BENCH" +
          std::to_string(disk) + " >/dev/null && mcopy -i " + image + " f*.txt ::");
  }
  RunTimed({program.string(), "--catalogue", (work / "c.sqlite").string(), "scan",
            (work / "disks").string()});
}

std::vector<long> Sizes(const std::string& text) {
  std::vector<long> sizes;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stol(item));
  return sizes;
}

// The answers that ask for `labels` labels over `disks` disks, in rows of at most 32,767.
std::string Answers(long labels, long disks) {
  std::string text = "disk,count\n";
  for (long disk = 1; disk <= disks && labels > 0; ++disk) {
    const long share = std::min(kMostLabelsAJob, (labels + disks - disk) / (disks - disk + 1));
    text += std::to_string(disk) + "," + std::to_string(share) + "\n";
    labels -= share;
  }
  if (labels > 0) throw std::runtime_error("too few disks for so many labels");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto options =
        ReadOptions(argc, argv, {"--program", "--labels", "--disks", "--runs", "--dir"});
    const fs::path program = TextOption(options, "--program", ProgramBeside("quorvent-catalogue"));
    const std::vector<long> sizes = Sizes(TextOption(options, "--labels", "1000,65534"));
    const long biggest = *std::max_element(sizes.begin(), sizes.end());
    const long disks = std::max(NumberOption(options, "--disks", 2),
                                (biggest + kMostLabelsAJob - 1) / kMostLabelsAJob);
    const long runs = std::max(1L, NumberOption(options, "--runs", 3));
    WorkFolder work(TextOption(options, "--dir"), "sheet-labels-bench");
    MakeCatalogue(work.path(), program, disks);
    std::printf("%10s %12s %12s %10s   (%ld disks of 70 files, Avery 5196, PDF, median of %ld)\n",
                "labels", "peak RSS MB", "labels/s", "seconds", disks, runs);
    for (const long labels : sizes) {
      WriteBytes(work.path() / "answers.csv", Answers(labels, disks));
      std::vector<double> walls, peaks;
      for (long run = 0; run < runs; ++run) {
        const Timing timing =
            RunTimed({program.string(), "--catalogue", (work.path() / "c.sqlite").string(),
                      "labels", "--answers", (work.path() / "answers.csv").string(), "--template",
                      "Avery 5196", "--dry-run", "-o", (work.path() / "sheets.pdf").string()});
        walls.push_back(timing.wall);
        peaks.push_back(static_cast<double>(timing.peak_rss) / 1024);
      }
      const double wall = Median(walls);
      std::printf("%10ld %12.1f %12.0f %10.2f\n", labels, Median(peaks),
                  static_cast<double>(labels) / wall, wall);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sheet_labels_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
