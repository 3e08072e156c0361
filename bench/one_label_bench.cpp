// How long a whole run of the real program takes for one label printed to a spool file (start-up,
// the label job, the end), next to `true`: what a user waits for that is not the printing itself.
// The program gets its keys on standard input: key 3, the answers of the worked example, one
// label, ESC. Both are timed as whole processes, in turns, many times.
//
//   one_label_bench [--program PATH] [--runs R] [--dir DIR]
//
// PATH defaults to the quorvent beside this program (or in the folder above), DIR to a fresh
// folder under $TMPDIR (or /tmp), which is removed at the end unless it was given.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
using quorvent::bench::WorkFolder;
using quorvent::bench::WriteBytes;

}  // namespace

int main(int argc, char** argv) try {
  const auto options = ReadOptions(argc, argv, {"--program", "--runs", "--dir"});
  const fs::path program = TextOption(options, "--program", ProgramBeside("quorvent"));
  const int runs = static_cast<int>(NumberOption(options, "--runs", 30));
  if (runs < 1) throw std::runtime_error("bad --runs");
  const WorkFolder work(TextOption(options, "--dir"), "one_label_bench");
  const fs::path& dir = work.path();
  fs::current_path(dir);  // the program finds TEMP in its working directory
  WriteBytes(dir / "TEMP", quorvent::test::kWorkedExampleTemp);
  WriteBytes(dir / "keys", std::string("3") + quorvent::test::kWorkedExampleAnswers + "1\r\x1B");
  const fs::path spool = dir / "label.prn";
  setenv("QUORVENT_LPT1", spool.c_str(), 1);

  std::vector<double> program_wall, true_wall;
  for (int run = 0; run < runs; ++run) {
    fs::remove(spool);
    program_wall.push_back(RunTimed({program.string()}, dir / "keys").wall);
    true_wall.push_back(RunTimed({"/bin/true"}).wall);
  }
  if (!fs::exists(spool) || fs::file_size(spool) == 0) throw std::runtime_error("no label");

  std::printf("one label into a spool file, %d runs each\n", runs);
  // Start-up times on a shared machine wander with its load; the fastest run shows the cost
  // itself, the median what a user meets.
  const double program_min = *std::min_element(program_wall.begin(), program_wall.end());
  const double true_min = *std::min_element(true_wall.begin(), true_wall.end());
  std::printf("%-10s %12s %12s\n", "", "median ms", "min ms");
  std::printf("%-10s %12.2f %12.2f\n", "quorvent", Median(program_wall) * 1e3, program_min * 1e3);
  std::printf("%-10s %12.2f %12.2f\n", "true", Median(true_wall) * 1e3, true_min * 1e3);
  const double ratio = Median(program_wall) / Median(true_wall);
  std::printf("ratio (median) %.2f, (min) %.2f, goal at most 3: %s\n", ratio,
              program_min / true_min, ratio <= 3 ? "met" : "missed");
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "one_label_bench: %s\n", e.what());
  return 1;
}
