// How long the real program takes to print a label job of 32767 labels into a spool file, next
// to the write limit: dd copying the same bytes to the same place in 64 KiB writes. The program
// gets its keys on standard input: key 3, the answers of the worked example, the count, ESC. Both
// are timed as whole processes, start-up included, and run in turns so that both see the same state
// of the machine.
//
//   label_bench [--program PATH] [--labels N] [--runs R] [--dir DIR]
//
// PATH defaults to the quorvent beside this program (or in the folder above), DIR to a fresh
// folder under $TMPDIR (or /tmp), which is removed at the end unless it was given. On a busy
// machine run it under `taskset -c N,M`: both sides then run on the same cores.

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
using quorvent::bench::ReadBytes;
using quorvent::bench::ReadOptions;
using quorvent::bench::RunTimed;
using quorvent::bench::TextOption;
using quorvent::bench::Timing;
using quorvent::bench::WorkFolder;
using quorvent::bench::WriteBytes;

using quorvent::test::kWorkedExampleTemp;
const char* const kAnswers = quorvent::test::kWorkedExampleAnswers;
const std::string kResetSequence =
    "\x1BT\x12\x1B"
    "E\x1B@\r\n";
constexpr int kLinesPerLabel = 44;

// The spool file must be `labels` copies of one label of 44 lines, then the
// reset sequence.
void CheckSpool(const std::string& bytes, long labels) {
  std::size_t label_size = 0;
  for (int line = 0; line < kLinesPerLabel; ++line) {
    label_size = bytes.find("\r\n", label_size);
    if (label_size == std::string::npos) throw std::runtime_error("spool file too short");
    label_size += 2;
  }
  if (bytes.size() != labels * label_size + kResetSequence.size() ||
      bytes.compare(bytes.size() - kResetSequence.size(), kResetSequence.size(), kResetSequence) !=
          0) {
    throw std::runtime_error("spool file is not " + std::to_string(labels) +
                             " labels and the reset");
  }
  if (bytes.find("ACCOUNTS DISK") > label_size) throw std::runtime_error("not the worked example");
  for (long label = 1; label < labels; ++label) {
    if (bytes.compare(label * label_size, label_size, bytes, 0, label_size) != 0) {
      throw std::runtime_error("label " + std::to_string(label + 1) + " differs from the first");
    }
  }
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) try {
  const auto options = ReadOptions(argc, argv, {"--program", "--labels", "--runs", "--dir"});
  const fs::path program = TextOption(options, "--program", ProgramBeside("quorvent"));
  const long labels = NumberOption(options, "--labels", 32767);
  const int runs = static_cast<int>(NumberOption(options, "--runs", 7));
  if (labels < 1 || labels > 32767 || runs < 1) throw std::runtime_error("bad --labels or --runs");
  const WorkFolder work(TextOption(options, "--dir"), "label_bench");
  const fs::path& dir = work.path();
  fs::current_path(dir);  // the program finds TEMP in its working directory
  WriteBytes(dir / "TEMP", kWorkedExampleTemp);
  WriteBytes(dir / "keys", std::string("3") + kAnswers + std::to_string(labels) + "\r\x1B");
  const fs::path spool = dir / "label.prn";
  const fs::path copy_source = dir / "label.ref";
  setenv("QUORVENT_LPT1", spool.c_str(), 1);

  std::vector<double> program_wall, program_cpu, dd_wall, dd_cpu;
  for (int run = 0; run < runs; ++run) {
    fs::remove(spool);
    const Timing job = RunTimed({program.string()}, dir / "keys");
    program_wall.push_back(job.wall);
    program_cpu.push_back(job.cpu);
    if (run == 0) {
      CheckSpool(ReadBytes(spool), labels);
      fs::rename(spool, copy_source);
    }
    fs::remove(spool);
    const Timing copy = RunTimed(
        {"/bin/dd", "if=" + copy_source.string(), "of=" + spool.string(), "bs=64K", "status=none"});
    dd_wall.push_back(copy.wall);
    dd_cpu.push_back(copy.cpu);
  }
  if (ReadBytes(spool) != ReadBytes(copy_source)) throw std::runtime_error("dd copied wrong");

  const double megabytes = static_cast<double>(fs::file_size(copy_source)) / 1e6;
  std::printf("%ld labels, %.1f MB into %s, %d runs each\n", labels, megabytes, spool.c_str(),
              runs);
  std::printf("%-10s %12s %12s %12s\n", "", "median s", "min s", "cpu median s");
  std::printf("%-10s %12.4f %12.4f %12.4f\n", "quorvent", Median(program_wall), Min(program_wall),
              Median(program_cpu));
  std::printf("%-10s %12.4f %12.4f %12.4f\n", "dd", Median(dd_wall), Min(dd_wall), Median(dd_cpu));
  const double ratio = Median(program_wall) / Median(dd_wall);
  std::printf("ratio (median) %.2f, goal at most 1.5: %s\n", ratio,
              ratio <= 1.5 ? "met" : "missed");
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "label_bench: %s\n", e.what());
  return 1;
}
