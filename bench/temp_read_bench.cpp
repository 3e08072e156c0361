// How long key 3 takes to read a very large listing file: the real program makes one label from
// a TEMP of (by default) 1 GB of DIR lines, next to `wc -l` reading the same file. Both are timed
// as whole processes, in turns, with the file in the page cache. The program's peak memory is
// shown beside its peak with the small listing of the worked example: reading must not grow with
// the file.
//
//   temp_read_bench [--program PATH] [--megabytes N] [--runs R] [--dir DIR]
//
// PATH defaults to the quorvent beside this program (or in the folder above), DIR to a fresh
// folder under $TMPDIR (or /tmp), which is removed at the end unless it was given. On a busy
// machine run it under `taskset -c N,M`: both sides then run on the same cores.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "labels/worked_example_input.h"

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

// The worked example's listing, then DIR lines up to `megabytes`.
void WriteLargeTemp(const fs::path& path, long megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << quorvent::test::kWorkedExampleTemp;
  std::string block;
  for (int i = 0; block.size() < (1 << 20); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%07d TXT     %6d   6-14-93   9:12a\r\n", i, i % 999999);
    block += line;
  }
  const long long wanted = megabytes * (1LL << 20);
  for (long long written = 0; written < wanted; written += static_cast<long long>(block.size())) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) try {
  const auto options = ReadOptions(argc, argv, {"--program", "--megabytes", "--runs", "--dir"});
  const fs::path program = TextOption(options, "--program", ProgramBeside("quorvent"));
  const long megabytes = NumberOption(options, "--megabytes", 1024);
  const int runs = static_cast<int>(NumberOption(options, "--runs", 7));
  if (megabytes < 1 || runs < 1) throw std::runtime_error("bad --megabytes or --runs");
  const WorkFolder work(TextOption(options, "--dir"), "temp_read_bench");
  const fs::path& dir = work.path();
  const fs::path small = dir / "small";
  const fs::path large = dir / "large";
  fs::create_directories(small);
  fs::create_directories(large);
  WriteBytes(small / "TEMP", quorvent::test::kWorkedExampleTemp);
  WriteLargeTemp(large / "TEMP", megabytes);
  const fs::path keys = dir / "keys";
  WriteBytes(keys, std::string("3") + quorvent::test::kWorkedExampleAnswers + "1\r\x1B");
  setenv("QUORVENT_LPT1", "label.prn", 1);

  // The program finds TEMP in its working directory.
  auto run_in = [&](const fs::path& folder) {
    fs::current_path(folder);
    fs::remove(folder / "label.prn");
    return RunTimed({program.string()}, keys);
  };
  const Timing small_run = run_in(small);
  std::vector<double> program_wall, wc_wall;
  long program_peak = 0;
  for (int run = 0; run < runs; ++run) {
    const Timing job = run_in(large);
    program_wall.push_back(job.wall);
    program_peak = std::max(program_peak, job.peak_rss);
    wc_wall.push_back(RunTimed({"/usr/bin/wc", "-l", (large / "TEMP").string()}).wall);
  }
  if (!fs::exists(large / "label.prn")) throw std::runtime_error("no label printed");

  std::printf("key 3 on a TEMP of %ld MB, %d runs each\n", megabytes, runs);
  std::printf("%-10s %12s\n", "", "median s");
  std::printf("%-10s %12.4f\n", "quorvent", Median(program_wall));
  std::printf("%-10s %12.4f\n", "wc -l", Median(wc_wall));
  const double ratio = Median(program_wall) / Median(wc_wall);
  std::printf("ratio (median) %.2f, goal at most 2: %s\n", ratio, ratio <= 2 ? "met" : "missed");
  std::printf("peak memory: %ld kB with this TEMP, %ld kB with the worked example's\n",
              program_peak, small_run.peak_rss);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "temp_read_bench: %s\n", e.what());
  return 1;
}
