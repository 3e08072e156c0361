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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "preview/sample_label.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Timing {
  double wall = 0;    // seconds
  double cpu = 0;     // user and system seconds
  long peak_rss = 0;  // kilobytes
};

Timing Run(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4");
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) try {
  const fs::path own_folder = fs::read_symlink("/proc/self/exe").parent_path();
  fs::path preview = own_folder / "quorvent-preview";
  if (!fs::exists(preview)) preview = own_folder.parent_path() / "quorvent-preview";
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
  if (own_dir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/preview_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  dir = fs::absolute(dir);
  const fs::path stream = dir / "labels.prn";
  {
    const std::vector<std::uint8_t> label = quorvent::preview::testing::SampleLabelStream();
    const std::vector<std::uint8_t> reset = quorvent::preview::testing::ResetSequence();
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
      const Timing timing = Run(command);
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
