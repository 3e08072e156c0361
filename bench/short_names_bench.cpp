// How the cost of a folder drive's listing grows with its count of files: the short names
// alone, and the whole read of the folder (directory, stat of every file, short names). Every
// file has a long name, so every one of them needs a made-up short name; a cost that grows as
// n log n shows a nearly flat figure per file. Prints figures; sets no limit.
//
// Usage: short_names_bench [largest count]   (30000 when not given)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "drives/short_names.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::vector<std::string> LongNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.push_back("quarterly report " + std::to_string(i) + ".text");
  return names;
}

// The best of three runs of `work`.
template <typename Work>
double BestOfThree(const Work& work) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    work();
    best = std::min(best, Milliseconds(Clock::now() - start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30000;
  std::vector<int> counts;
  for (int count = 1000; count < largest; count *= 3) counts.push_back(count);
  counts.push_back(largest);

  std::printf("%8s  %14s %14s  %14s %14s\n", "files", "names ms", "us per file", "folder ms",
              "us per file");
  const fs::path folder =
      fs::temp_directory_path() / ("short-names-bench-" + std::to_string(getpid()));
  for (int count : counts) {
    const std::vector<std::string> names = LongNames(count);
    const double naming = BestOfThree([&] { drives::AssignShortNames(names); });

    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& name : names) std::ofstream(folder / name) << "x";
    const std::unique_ptr<drives::Drive> drive = drives::MakeFolderDrive(folder.string());
    const double reading = BestOfThree([&] { drive->ReadRoot(); });

    std::printf("%8d  %14.1f %14.2f  %14.1f %14.2f\n", count, naming, 1000 * naming / count,
                reading, 1000 * reading / count);
  }
  fs::remove_all(folder);
  return 0;
}
